// The responsive preview: a frame laid out at a viewport width, in a store of its own.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kovra/document-model/layout-breakpoints.hpp"
#include "kovra/document-model/components.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {
namespace {

// Builds a small separate document holding one page and one frame subtree as it looks at a given
// viewport width. The rules yield at most one breakpoint; its variant switches are made on a fork
// of the document, the subtree is collected again from there, and its nodes are copied parents
// first with the breakpoint's layout, visibility and text sizes put in. The layout solver then
// runs on the copy and its operations are applied there. The source document is read through const
// references, and a request that fails a check gives an empty result.
constexpr int MAX_LEVELS = 96;

// The subtree parents first; false past 96 levels or 2048 nodes.
bool collectSubtree(const KovraDocument& doc, std::string_view rootId, std::vector<const Node*>& subtree) {
  subtree.clear();
  bool tooLarge = false;
  doc.walk(rootId, [&](const Node& node, int depth) {
    // Depth 96 itself is accepted. The size is tested before the push, so the list holds at most
    // RESPONSIVE_MAX_NODES entries; once the flag is set, each later call also returns false and
    // adds nothing.
    if (depth > MAX_LEVELS || subtree.size() >= static_cast<std::size_t>(RESPONSIVE_MAX_NODES)) tooLarge = true;
    if (tooLarge) return false;
    subtree.push_back(&node);
    return true;
  });
  return !tooLarge;
}

// The links are dropped because the copy goes into another store: insertOp receives the parent id
// as its own argument, and the children follow as inserts of their own.
Node copyWithoutLinks(const Node& node) {
  Node copy = node;
  copy.parent.reset();
  copy.children.clear();
  return copy;
}

// A section shows as a frame without clipping whose height hugs.
Node sectionAsFrame(const Node& section) {
  Record init;
  section.fields.forEach([&](std::string_view key, const Value& value) { init.set(key, value); });
  // Keeping the section's id lets the children's parent ids still resolve when they are inserted
  // under this frame.
  Node frame = createNode(section.id, NodeType::frame, Value(std::move(init)));
  frame.set(Field::clipsContent, false);
  frame.set(Field::layoutChild, withMember(frame.get(Field::layoutChild), "heightMode", "hug"));
  return frame;
}


// Switches an instance to a variant the way the editor does, one axis value at a time
// (each adopts the matching member's values, sizes follow), then re-materialises it.
// Returns false, leaving the store as it was, when the switch does not resolve.
bool switchVariant(KovraDocument& store, const std::string& instanceId, const Node& variant) {
  try {
    for (const auto& entry : variant.get(Field::variantValues).asRecord()) {
      // Computed against the store as the previous axis left it, so the operations must be applied
      // before the next round.
      std::vector<Operation> ops = setInstanceProperty(store, instanceId, entry.name(), entry.value);
      if (!ops.empty()) store.apply(std::move(ops), "Responsive preview", "derived");
    }
    std::vector<Operation> content = materializeInstance(store, instanceId);
    if (!content.empty()) store.apply(std::move(content), "Responsive preview", "derived");
    return true;
  } catch (const KovraError&) {
    return false;
  }
}

// The instances of the subtree the rule switches to another member of their own set.
std::vector<std::pair<std::string, const Node*>> variantSwitches(const KovraDocument& doc, const Value& rule,
                                                                   const std::vector<const Node*>& subtree) {
  std::vector<std::pair<std::string, const Node*>> switches;
  for (const Node* node : subtree) {
    if (node->type != NodeType::instance) continue;
    Value variantId = breakpointInstanceVariant(rule, node->id);
    if (!variantId.isString()) continue;
    const Node* variant = doc.get(variantId.asString());
    std::string setId = variantSetOf(doc, node->text(Field::componentId));
    // The target must exist, must not be the set itself and must belong to the same set as the
    // instance's own component.
    if (!variant || setId.empty() || variant->id == setId || variantSetOf(doc, variant->id) != setId) continue;
    if (effectiveComponent(doc, *node) == variant) continue;
    switches.emplace_back(node->id, variant);
  }
  return switches;
}

}  // namespace

bool canSetBreakpointTextSize(const Node& text) {
  if (text.type != NodeType::text || text.get(Field::frozen).isRecord() || text.flag(Field::truncate) ||
      !text.get(Field::maxLines).isNullish()) {
    return false;
  }
  for (const Value& run : text.get(Field::runs).asList()) {
    // A run with its own size or token would not follow a size set on the node's style, so one
    // such run rules the whole text out.
    if (!run["style"]["fontSize"].isUndefined() || !run["style"]["tokenId"].isNullish()) return false;
  }
  return true;
}

Value breakpointInstanceVariant(const Value& rule, std::string_view instanceId) {
  for (const Value& entry : rule["instanceVariants"].asList()) {
    if (entry["id"].asString() == instanceId) return entry["variantId"];
  }
  return Value::null();
}

std::vector<std::string> breakpointVariantOptions(const KovraDocument& doc, std::string_view instanceId) {
  std::vector<std::string> ids;
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return ids;
  std::string setId = variantSetOf(doc, instance->text(Field::componentId));
  if (setId.empty()) return ids;
  for (const Node* member : variantsOf(doc, setId)) ids.push_back(member->id);
  return ids;
}

Value selectBreakpoint(const Value& rules, double viewportWidth) {
  Value selected = Value::null();
  for (const Value& rule : rules.asList()) {
    // The last match wins, so rules listed from wide to narrow yield the narrowest that fits: with
    // 1200, 800 and 400, a width of 700 matches the first two and returns 800. A viewport wider
    // than every rule returns null.
    if (rule["maxWidth"].asNumber() >= viewportWidth) selected = rule;
  }
  return selected;
}

std::optional<KovraDocument> projectResponsiveFrame(const KovraDocument& doc, std::string_view rootId,
                                                    double viewportWidth, const SolveLayoutOptions& options,
                                                    const Value& proposedRules) {
  const Node* root = doc.get(rootId);
  // Proposed rules replace the frame's own and also admit components and sections as roots.
  bool proposed = !proposedRules.isNullish();
  if (!root || !(root->type == NodeType::frame ||
                 (proposed && (root->type == NodeType::component || root->type == NodeType::section)))) {
    return std::nullopt;
  }
  const Node* page = doc.pageOf(rootId);
  if (!page || !doc.isComplete()) return std::nullopt;
  if (!std::isfinite(viewportWidth) || viewportWidth < 1 || viewportWidth > RESPONSIVE_MAX_WIDTH) return std::nullopt;
  Value rules = proposed ? readBreakpointRules(proposedRules) : frameBreakpoints(*root);
  if (rules.size() == 0) return std::nullopt;
  Value rule = selectBreakpoint(rules, viewportWidth);

  // The subtree, parents first, within the limits.
  std::vector<const Node*> subtree;
  if (!collectSubtree(doc, rootId, subtree)) return std::nullopt;

  // Variant switches happen on a draft of the whole document (the instances' components
  // may live anywhere); the copy is then taken from the draft.
  std::optional<KovraDocument> draft;
  std::vector<std::pair<std::string, const Node*>> switches = variantSwitches(doc, rule, subtree);
  if (!switches.empty()) {
    // The fork must outlive the copying below, since root, page and subtree are pointed into it.
    // The variant pointers still refer to the original document, so changing the fork leaves them
    // valid.
    draft = doc.forkForReplayValidation();
    for (const auto& [instanceId, variant] : switches) switchVariant(*draft, instanceId, *variant);
    const KovraDocument& source = *draft;
    root = &source.expect(rootId);
    page = source.pageOf(rootId);
    if (!collectSubtree(source, rootId, subtree)) return std::nullopt;
  }

  KovraDocument copy(doc.meta.toValue());
  std::vector<Operation> ops;
  // Page, then top, then descendants: each later insert names a parent that an earlier one has
  // added.
  ops.push_back(KovraDocument::insertOp(copyWithoutLinks(*page), std::nullopt));
  Node top = root->type == NodeType::section ? sectionAsFrame(*root) : copyWithoutLinks(*root);
  top.parent.reset();
  top.children.clear();
  top.set(Field::x, 0);
  top.set(Field::y, 0);
  // A frame narrower than the viewport keeps its width: 1440 at viewport 390 becomes 390, while
  // 320 stays 320. The bounds are applied last and can change that result.
  top.set(Field::width, clampToBounds(top.get(Field::layoutChild), LayoutAxis::x,
                                      std::min(root->number(Field::width), viewportWidth)));
  if (rule.isRecord()) {
    Record layout = top.get(Field::layout).isRecord() ? top.get(Field::layout).asRecord() : defaultAutoLayout().asRecord();
    layout.set("mode", rule["mode"]);
    if (rule["columns"].isNumber()) {
      layout.set("columns", rule["columns"]);
      // Zero leaves the row count to the number of children and lets the solver size rows by
      // content.
      layout.set("gridRows", 0);
    }
    if (rule["gap"].isNumber()) layout.set("gap", rule["gap"]);
    if (rule["gapCross"].isNumber()) layout.set("gapCross", rule["gapCross"]);
    if (rule["padding"].isNumber()) {
      for (const char* side : {"paddingTop", "paddingRight", "paddingBottom", "paddingLeft"}) layout.set(side, rule["padding"]);
    }
    top.set(Field::layout, Value(std::move(layout)));
  }
  ops.push_back(KovraDocument::insertOp(std::move(top), page->id));

  IdSet hidden;
  for (const Value& id : rule["hiddenLayerIds"].asList()) hidden.insert(std::string(id.asString()));
  std::unordered_map<std::string, double> textSizes;
  for (const Value& entry : rule["textSizes"].asList()) textSizes[std::string(entry["id"].asString())] = entry["size"].asNumber();
  for (std::size_t i = 1; i < subtree.size(); ++i) {
    const Node& node = *subtree[i];
    Node next = copyWithoutLinks(node);
    // Hidden nodes are still inserted so their descendants find a parent; the solver skips
    // invisible children, which closes the gap they would leave.
    if (hidden.count(node.id)) next.set(Field::visible, false);
    auto size = textSizes.find(node.id);
    if (size != textSizes.end() && canSetBreakpointTextSize(node)) {
      Value style = withMember(node.get(Field::style), "fontSize", size->second);
      next.set(Field::style, withMember(style, "tokenId", Value::null()));
    }
    ops.push_back(KovraDocument::insertOp(std::move(next), *node.parent));
  }
  // The nodes must be in the store first, because solveLayout reads them from it and returns
  // operations without applying them.
  copy.apply(std::move(ops), "Responsive preview", "derived");
  std::vector<Operation> solved = solveLayout(copy, rootId, options);
  if (!solved.empty()) copy.apply(std::move(solved), "Responsive preview", "derived");
  return copy;
}

}  // namespace kovra
