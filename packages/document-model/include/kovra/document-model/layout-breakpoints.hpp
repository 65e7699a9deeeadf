#pragma once
// Responsive breakpoints of auto-layout frames: up to 8 rules stored in the frame's
// `pluginData` under RESPONSIVE_LAYOUT_KEY, each applying at viewport widths up to its
// `maxWidth`: {maxWidth, mode, columns, gap, gapCross, padding, hiddenLayerIds,
// textSizes, instanceVariants}, every field but the first two optional.
//
// A stored list that breaks any rule counts as no breakpoints at all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/layout.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

inline constexpr std::string_view RESPONSIVE_LAYOUT_KEY = "kovra.responsive-layout.v1";
inline constexpr int RESPONSIVE_MAX_RULES = 8;
inline constexpr int RESPONSIVE_MIN_WIDTH = 240;
inline constexpr int RESPONSIVE_MAX_WIDTH = 4096;
inline constexpr int RESPONSIVE_MAX_NODES = 2048;
inline constexpr int RESPONSIVE_MAX_FONT_SIZE = 1000;

/// True when value is a list of at most 8 rules that each follow the field rules, with
/// distinct `maxWidth`s.
bool validBreakpointRules(const Value& rules);

/// Valid rules sorted by maxWidth, widest first; an empty list for an invalid list.
Value readBreakpointRules(const Value& rules);
/// The node's stored rules read that way.
Value frameBreakpoints(const Node& node);

struct BreakpointChange {
  std::string mode;                // "horizontal", "vertical", "grid" or "wrap"
  std::optional<double> columns;   // required for "grid"
};

/// The outcome of adding or changing the rule at one width.
struct BreakpointPlan {
  std::string status;  // "refused", "unchanged" or "ready"
  std::string reason;  // when refused: "invalid-breakpoint" or "breakpoint-limit"
  std::optional<Operation> op;  // when ready: the set of the frame's pluginData
  Value before;                 // the rules before and after, widest first
  Value after;
};

/// Plans the rule at an integer width 240..4096: an existing rule at that width keeps its
/// other fields (dropping columns, and gapCross unless the new mode is grid or wrap); a new
/// one is refused as a ninth rule. A width, mode or columns that do not validate, or an
/// invalid stored list, is refused as "invalid-breakpoint".
BreakpointPlan planFrameBreakpoint(const Node& frame, double width, const BreakpointChange& change);

/// True for a text whose size a rule may set: not frozen, truncated or line-limited, and
/// with no run that sets a font size or a style token.
bool canSetBreakpointTextSize(const Node& node);
/// The variant a rule lists for an instance, or null.
Value breakpointInstanceVariant(const Value& rule, std::string_view instanceId);
/// The ids of the members of the instance's variant set a rule may switch it to (empty for
/// an instance of a component that is not in a set).
std::vector<std::string> breakpointVariantOptions(const KovraDocument& doc, std::string_view instanceId);

/// The rule that applies at a viewport width: the one with the smallest maxWidth not below
/// it (rules widest first), or null when none covers the viewport.
Value selectBreakpoint(const Value& rules, double viewportWidth);

/// A separate store holding a laid-out copy of rootId as it shows at viewportWidth: the
/// copy (a section becomes a frame without clipping whose height hugs) sits at 0, 0 on a
/// copy of its page, min(its width, viewport) wide, with the selected rule's mode,
/// columns (gridRows reset), gaps and padding, hidden layers and text sizes applied.
/// proposedRules, when given, replace the stored ones. Nothing when the root is not a
/// frame (or, with proposed rules, a component or section), the document is still
/// loading, there are no valid rules, the viewport is not 1..4096, or the subtree is
/// deeper than 96 levels or larger than 2048 nodes. Listed instance variants switch an
/// instance to that member of its own set (sizes follow, content re-materialised) on a
/// draft of the document. The document is never changed.
std::optional<KovraDocument> projectResponsiveFrame(const KovraDocument& doc, std::string_view rootId,
                                                    double viewportWidth, const SolveLayoutOptions& options = {},
                                                    const Value& proposedRules = Value());

}  // namespace kovra
