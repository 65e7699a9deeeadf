#pragma once
// Structural edits: builders that read the store and return operations for the caller to
// commit. A layer that changes parent keeps its place on screen; copies get fresh,
// consistent ids (including instance-derived ones) and fresh task and decision records.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/geometry.hpp"

namespace kovra {

/// A refused subset reorder; `code` is "invalid-order" or "operation-limit".
class ReorderError : public KovraError {
 public:
  ReorderError(std::string errorCode, const std::string& message) : KovraError(message), code(std::move(errorCode)) {}
  std::string code;
};

/// The x, y and rotation sets that keep `id` in place under a parent with that world transform.
std::vector<Operation> keepPlaceOpsIn(const KovraDocument& doc, std::string_view id, const Matrix& parentWorld);
std::vector<Operation> keepPlaceOps(const KovraDocument& doc, std::string_view id, std::string_view parentId);
/// The ids that have no other listed id among their ancestors, in the given order.
std::vector<std::string> topLevelOnly(const KovraDocument& doc, const std::vector<std::string>& ids);

/// Moves the layers under newParentId from index on (default: after its last child).
std::vector<Operation> reparent(const KovraDocument& doc, const std::vector<std::string>& ids,
                                std::string_view newParentId, std::int64_t index = -1);

struct GroupResult {
  std::vector<Operation> ops;
  std::string groupId;
};
GroupResult groupNodes(KovraDocument& doc, const std::vector<std::string>& ids, std::string name = "Group");
std::vector<Operation> ungroupNodes(const KovraDocument& doc, const std::vector<std::string>& ids);

struct DuplicateResult {
  std::vector<Operation> ops;
  std::vector<std::string> newIds;
};
DuplicateResult duplicateNodes(KovraDocument& doc, const std::vector<std::string>& ids, double dx = 16, double dy = 16);

/// The deep bounds of the node's parent, nothing when the parent is a page.
std::optional<Rectangle> containerBounds(const KovraDocument& doc, std::string_view id);
bool canAlign(const KovraDocument& doc, const std::vector<std::string>& ids);
/// edge: "left", "right", "center-h", "top", "bottom", "center-v".
std::vector<Operation> alignNodes(const KovraDocument& doc, const std::vector<std::string>& ids, std::string_view edge);
/// axis: "horizontal" or "vertical"; needs three nodes.
std::vector<Operation> distributeNodes(const KovraDocument& doc, const std::vector<std::string>& ids,
                                       std::string_view axis);

struct FrameResult {
  std::vector<Operation> ops;
  std::string frameId;
};
/// direction: an auto-layout mode ("horizontal", "vertical", ...) or "none".
FrameResult wrapInAutoLayout(KovraDocument& doc, const std::vector<std::string>& ids, std::string_view direction,
                             double gap = 16, double padding = 16);
FrameResult wrapInSection(KovraDocument& doc, const std::vector<std::string>& ids, double padding = 40,
                          const Value& fills = Value(List{}));

/// action: "front", "back", "forward", "backward".
std::vector<Operation> reorder(const KovraDocument& doc, const std::vector<std::string>& ids, std::string_view action);
struct ReorderOptions {
  /// Called every 256 slots and whenever 8 ms have passed: the caller's chance to let the
  /// interface run. It must not change the store behind the builder's back...
  std::function<void()> yield;
  /// ...which isCurrent is asked after every yield; false fails with "stale".
  std::function<bool()> isCurrent;
  std::size_t maxSiblings = 100000;
};
/// Redistributes the listed children over the slots they occupy, in the given order.
std::vector<Operation> reorderSubset(const KovraDocument& doc, std::string_view parentId,
                                     const std::vector<std::string>& orderedIds, const ReorderOptions& options = {});

struct MarqueeOptions {
  bool deep = false;
  bool requireFullyInside = false;
};
std::vector<std::string> nodesInRect(const KovraDocument& doc, std::string_view pageId, const Rectangle& area,
                                     MarqueeOptions options = {});

}  // namespace kovra
