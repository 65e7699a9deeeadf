#pragma once
// Auto layout: the solver that places and sizes the children of frames, components and
// instances whose `layout.mode` is not "none".
//
// `solveLayout` reads the store and returns `set` operations for `x`, `y`, `width` and
// `height`; it never writes to the store. Every written value is bounded by the node's own
// min/max (sizes) and rounded to 2 decimals (half up); an operation is emitted only when
// the value differs from the stored one by more than 0.001. Operations come out grouped
// by node, in the order the nodes were first touched.
//
// The solver does not fail on odd input: missing children are skipped, non-positive
// spaces count as 0 and an empty container keeps its size.
//
// Incremental solving. An editor keeps one `LayoutCache` per document and, after every
// committed batch, calls `layoutDirtyFromTransaction` and then `solveDirtyLayouts`.
// The cache keeps the intrinsic sizes measured by earlier solves; the dirty set names the
// nodes whose own layout inputs changed. Only the outermost auto-layout roots above dirty
// nodes are solved, and inside them only the containers on the path to a dirty node and
// the children whose size the solve changes are laid out again; a subtree that is neither
// is taken as laid out by the previous solve (the caller applied its operations). The
// cost of a solve after one leaf changes therefore grows with the depth of the leaf and
// the size of the sibling lists on its path, never with unrelated subtrees. The cache
// stays true only when every batch goes through this step (undo, redo and remote batches
// included); clear it when the document is replaced.

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

/// Written positions and sizes are rounded to hundredths (half up) and written only when
/// they differ from the stored value by more than this.
inline constexpr double LAYOUT_WRITE_TOLERANCE = 0.001;
inline double roundLayoutValue(double value) { return std::floor(value * 100 + 0.5) / 100; }

enum class LayoutAxis : std::uint8_t { x, y };

struct LayoutSize {
  double width = 0;
  double height = 0;
};

struct LayoutInsets {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
};

/// The content size of a text node; availableWidth is empty for unbounded width.
using MeasureText = std::function<LayoutSize(const Node& node, std::optional<double> availableWidth)>;

/// Intrinsic sizes kept across solves, keyed by node id. Entries describe the store as the
/// last solve left it (once its operations are applied); `forget` must be called for every
/// node that changes otherwise (layoutDirtyFromTransaction's ids do that).
class LayoutCache {
 public:
  const LayoutSize* find(std::string_view id) const;
  void store(const std::string& id, LayoutSize size) { sizes_[id] = size; }
  /// Drops the entries of the node and of every ancestor.
  void forget(const KovraDocument& doc, std::string_view id);
  void clear() { sizes_.clear(); }
  std::size_t size() const noexcept { return sizes_.size(); }

 private:
  // Looked up by string_view: ids are usually longer than the short-string buffer.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
  };
  std::unordered_map<std::string, LayoutSize, IdHash, std::equal_to<>> sizes_;
};

struct SolveLayoutOptions {
  /// Text measurement; without it the built-in estimate (`estimateTextSize`) is used.
  MeasureText measureText;
  /// Intrinsic sizes from earlier solves; the solve reads and refreshes it.
  LayoutCache* cache = nullptr;
  /// When set, only subtrees holding one of these nodes, or whose size the solve changes,
  /// are laid out again (see the header comment).
  const IdSet* dirty = nullptr;
};

/// Lays out the subtree of rootId and returns the set operations of every change.
std::vector<Operation> solveLayout(const KovraDocument& doc, std::string_view rootId,
                                   const SolveLayoutOptions& options = {});
/// Solves several roots in one pass (roots must not contain one another), in the order given.
std::vector<Operation> solveLayouts(const KovraDocument& doc, const std::vector<std::string>& rootIds,
                                    const SolveLayoutOptions& options = {});

/// The four paddings, plus the visible inside (×1) and centre (×0.5) stroke side weights
/// when `strokesTakeSpace` is on.
LayoutInsets layoutInsets(const Node& node);
/// Lowers size to the finite max of the axis, then raises it to the finite min (min wins).
double clampToBounds(const Value& layoutChild, LayoutAxis axis, double size);

struct WrapItem {
  double main = 0;
  double cross = 0;
};
struct WrapLine {
  std::vector<std::size_t> items;  // indexes into the input
  double length = 0;               // sum of main lengths plus gaps
  double cross = 0;                // largest cross size
};
/// Breaks items into lines: an item starts a new line when adding it (after a gap) would
/// make the line longer than available + 0.001.
std::vector<WrapLine> wrapColumns(const std::vector<WrapItem>& sizes, double available, double gap);

struct FillItem {
  double grow = 0;  // weights below 1 count as 1
  double min = 0;   // finite bounds, or ±infinity
  double max = 0;
};
/// Shares space among fill items by weight, freezing the items their bounds clip.
std::vector<double> fillShares(const std::vector<FillItem>& items, double space);

/// The built-in text size estimate (no fonts): 0.52 em per character, paragraphs at line
/// feeds, optional cap-height trimming.
LayoutSize estimateTextSize(const Node& text, std::optional<double> availableWidth);

/// True for a frame, component or instance whose layout mode is not "none".
bool isAutoLayoutContainer(const Node& node);

/// A text child with autoResize "width" hugs both axes, "height" hugs vertically, unless
/// the stored mode on that axis is "fill". Other nodes use their stored modes.
std::string_view effectiveSizingMode(const Node& node, LayoutAxis axis);

// ---- incremental solving ----

/// The layout inputs one committed batch changed, following the editor's rule: an insert
/// touches the new node and its parent, a move the node and its new and old parents, a
/// remove the old parent, a set the node (for x and y its parent); sets of fills, opacity,
/// effects, cornerRadius, blendMode and name change nothing.
struct LayoutDirty {
  IdSet nodes;
  IdSet texts;  // text nodes among them, and moved texts, for fitting
};
/// Reads the batch's operations and inverse (for the parents a move or remove left).
LayoutDirty layoutDirtyFromTransaction(const KovraDocument& doc, const Transaction& transaction);
/// The same for the Change a store subscriber receives.
inline LayoutDirty layoutDirtyFromChange(const KovraDocument& doc, const Change& change) {
  return layoutDirtyFromTransaction(doc, change.transaction());
}
/// True for keys whose change can alter a layout.
bool affectsLayout(std::string_view key) noexcept;

/// The outermost auto-layout roots above the dirty nodes (up to 200 levels), shallowest first.
std::vector<std::string> layoutRootsFor(const KovraDocument& doc, const IdSet& dirty);

/// Fits texts that are not inside an auto-layout parent and do not have autoResize "none"
/// to their measured (or frozen) size; a size is written only when it changes by more
/// than 0.1. Texts inside auto layout are sized by the solver instead.
std::vector<Operation> fitTextOps(const KovraDocument& doc, const IdSet& texts, const MeasureText& measureText = {});

/// Fits the dirty texts, forgets the dirty nodes in the cache, then solves their outermost
/// roots incrementally; returns both sets of operations and the path rescaling of every
/// vector they resize.
std::vector<Operation> solveDirtyLayouts(const KovraDocument& doc, const LayoutDirty& dirty, LayoutCache& cache,
                                         MeasureText measureText = {});

/// Every outermost auto-layout root of a page (or of every page when pageId is empty).
std::vector<std::string> pageLayoutRoots(const KovraDocument& doc, std::string_view pageId = {});

}  // namespace kovra
