// Incremental layout: which nodes a batch changed, which roots that calls for, and the
// intrinsic sizes kept between solves.

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "kovra/document-model/layout.hpp"
#include "kovra/document-model/layout-constraints.hpp"

namespace kovra {
namespace {

// Bounds the climb through auto-layout parents in layoutRootsFor; a longer chain yields the
// ancestor reached at the limit.
constexpr int MAX_ROOT_LEVELS = 200;
// Text fitting writes a size only when it changes by more than this.
constexpr double TEXT_FIT_TOLERANCE = 0.1;

// Counts ancestors, so a node without a parent has depth 0.
std::size_t depthOf(const KovraDocument& doc, const Node& node) {
  std::size_t depth = 0;
  for (const Node* p = doc.parentOf(node.id); p; p = doc.parentOf(p->id)) ++depth;
  return depth;
}

}  // namespace

// The pointer leads into the cache itself and must not be used after forget has erased that entry.
const LayoutSize* LayoutCache::find(std::string_view id) const {
  auto it = sizes_.find(id);
  return it == sizes_.end() ? nullptr : &it->second;
}

// The node's entry and its parent's go (the parent may have read the node's current
// size without caching it); above that an entry can only depend on the change through a
// cached child, so the walk stops at the first ancestor that had no entry.
void LayoutCache::forget(const KovraDocument& doc, std::string_view id) {
  if (sizes_.empty()) return;
  auto drop = [&](std::string_view key) {
    auto it = sizes_.find(key);
    if (it == sizes_.end()) return false;
    sizes_.erase(it);
    return true;
  };
  // The result is ignored on purpose: the parent's entry has to go even when the node itself had
  // none.
  drop(id);
  const Node* node = doc.get(id);
  // If doc no longer holds the node there is no parent to climb from, and only the node's own
  // entry is dropped. The parent it left has to be forgotten by its own id, which
  // layoutDirtyFromTransaction supplies from the inverse.
  for (const Node* p = node ? doc.parentOf(node->id) : nullptr; p; p = doc.parentOf(p->id)) {
    if (!drop(p->id)) break;
  }
}

// Lists the keys that leave layout alone, so a key it does not know counts as affecting layout.
// Strokes are not listed because layoutInsets can add their weight to the padding.
bool affectsLayout(std::string_view key) noexcept {
  static constexpr std::array<std::string_view, 6> INERT{"fills", "opacity", "effects",
                                                          "cornerRadius", "blendMode", "name"};
  return std::find(INERT.begin(), INERT.end(), key) == INERT.end();
}

// Expects doc to hold the result of the transaction already, since an inserted node is looked up
// there. Ids that doc lacks are ignored.
LayoutDirty layoutDirtyFromTransaction(const KovraDocument& doc, const Transaction& transaction) {
  LayoutDirty dirty;
  // Keeps texts a subset of nodes: a changed text is both refitted and used to find layout roots.
  auto add = [&](const std::optional<std::string>& id) {
    const Node* node = id ? doc.get(*id) : nullptr;
    if (!node) return;
    dirty.nodes.insert(*id);
    if (node->type == NodeType::text) dirty.texts.insert(*id);
  };
  for (const Operation& op : transaction.ops) {
    switch (op.t) {
      case OpKind::insert:
      case OpKind::move:
        add(op.id);
        add(op.parent);
        break;
      case OpKind::set:
        if (!affectsLayout(op.keyName())) break;
        // Moving a node leaves its own content size as it was, but its parent may have to place it
        // again, so only the parent is marked.
        if (op.keyName() == "x" || op.keyName() == "y") {
          if (const Node* parent = doc.parentOf(op.id)) dirty.nodes.insert(parent->id);
        } else {
          add(op.id);
        }
        break;
      // The node is gone from doc. Its former parent is picked up from the inverse, where the
      // removal appears as an insert.
      case OpKind::remove:
        break;
    }
  }
  // The places moved and removed nodes left: the inverse puts them back there.
  for (const Operation& op : transaction.inverse) {
    if (op.t == OpKind::insert || op.t == OpKind::move) add(op.parent);
  }
  return dirty;
}

// Climbs from each dirty node through an unbroken run of auto-layout parents and keeps the
// topmost. If A contains B, B contains a text and both are auto layout, a change to the text
// yields A; if A is a plain frame it yields B. A node that is no container and has no auto-layout
// parent yields nothing.
std::vector<std::string> layoutRootsFor(const KovraDocument& doc, const IdSet& dirty) {
  std::unordered_set<const Node*> roots;
  for (const std::string& id : dirty) {
    const Node* node = doc.get(id);
    if (!node) continue;
    const Node* top = isAutoLayoutContainer(*node) ? node : nullptr;
    int level = 0;
    for (const Node* p = doc.parentOf(node->id); p && isAutoLayoutContainer(*p) && level < MAX_ROOT_LEVELS;
         p = doc.parentOf(p->id), ++level) {
      top = p;
    }
    if (top) roots.insert(top);
  }
  // The climb stops at a plain frame, so one root can still lie below another further up. Such
  // inner roots are dropped by checking the whole ancestor chain, and no returned root contains
  // another.
  std::vector<std::pair<std::size_t, const Node*>> outermost;
  for (const Node* root : roots) {
    bool covered = false;
    for (const Node* p = doc.parentOf(root->id); p && !covered; p = doc.parentOf(p->id)) covered = roots.count(p) > 0;
    if (!covered) outermost.emplace_back(depthOf(doc, *root), root);
  }
  // The set is keyed by pointer and has no stable order. Sorting by depth and then id makes the
  // result the same from run to run.
  std::sort(outermost.begin(), outermost.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->id < b.second->id;
  });
  std::vector<std::string> ids;
  for (const auto& [depth, root] : outermost) ids.push_back(root->id);
  return ids;
}

// Resizes free-standing texts whose autoResize is width or height. Ids are sorted first so that
// the operations come out in a stable order.
std::vector<Operation> fitTextOps(const KovraDocument& doc, const IdSet& texts, const MeasureText& measureText) {
  std::vector<std::string> ordered(texts.begin(), texts.end());
  std::sort(ordered.begin(), ordered.end());
  std::vector<Operation> ops;
  for (const std::string& id : ordered) {
    const Node* text = doc.get(id);
    if (!text || text->type != NodeType::text) continue;
    const Node* parent = doc.parentOf(id);
    std::string_view resize = text->text(Field::autoResize);
    // Inside an auto-layout parent the solve decides a text's size, so fitting it here as well
    // would give two answers.
    if ((parent && isAutoLayoutContainer(*parent)) || (resize != "width" && resize != "height")) continue;
    double width = text->number(Field::width), height = text->number(Field::height);
    LayoutSize size{width, height};
    const Value& frozen = text->get(Field::frozen);
    // A recorded size takes precedence over measuring. A number missing from it falls back to the
    // stored value, and width is taken only in width mode.
    if (frozen.isRecord()) {
      if (resize == "width") size.width = frozen["width"].numberOr(width);
      size.height = frozen["height"].numberOr(height);
    } else if (resize == "width") {
      size = measureText ? measureText(*text, std::nullopt) : estimateTextSize(*text, std::nullopt);
    } else {
      // In height mode the stored width is the wrapping limit and stays as it is; only the
      // measured height is used.
      size.height = (measureText ? measureText(*text, width) : estimateTextSize(*text, width)).height;
    }
    if (std::abs(size.width - width) > TEXT_FIT_TOLERANCE) {
      ops.push_back(Operation::set(id, "width", Value(roundLayoutValue(size.width))));
    }
    if (std::abs(size.height - height) > TEXT_FIT_TOLERANCE) {
      ops.push_back(Operation::set(id, "height", Value(roundLayoutValue(size.height))));
    }
  }
  return ops;
}

// Returns the text fits, then the solved layout, then scaled paths for vectors resized by either.
// The operations are collected, not applied to doc.
std::vector<Operation> solveDirtyLayouts(const KovraDocument& doc, const LayoutDirty& dirty, LayoutCache& cache,
                                         MeasureText measureText) {
  // Has to run before measureText is moved into the options below.
  std::vector<Operation> ops = fitTextOps(doc, dirty.texts, measureText);
  // Changed nodes leave the cache before the solve, which would otherwise be able to read sizes
  // from before the change.
  for (const std::string& id : dirty.nodes) cache.forget(doc, id);
  SolveLayoutOptions options;
  options.measureText = std::move(measureText);
  options.cache = &cache;
  options.dirty = &dirty.nodes;
  for (Operation& op : solveLayouts(doc, layoutRootsFor(doc, dirty.nodes), options)) ops.push_back(std::move(op));
  // Vectors the layout resized keep their drawing in step with their box.
  for (Operation& op : scaleVectorPathOps(doc, ops)) ops.push_back(std::move(op));
  return ops;
}

// Collects the topmost visible auto-layout containers of one page, or of each page in page order
// when pageId is empty. Containers nested in a collected one are not listed.
std::vector<std::string> pageLayoutRoots(const KovraDocument& doc, std::string_view pageId) {
  std::vector<std::string> roots;
  auto collect = [&](const std::string& page) {
    doc.walk(page, [&](const Node& node, int) {
      if (!node.get(Field::visible).boolOr(true)) return false;
      if (!isAutoLayoutContainer(node)) return true;
      roots.push_back(node.id);
      return false;
    });
  };
  if (!pageId.empty()) {
    collect(std::string(pageId));
  } else {
    for (const std::string& page : doc.pageOrder()) collect(page);
  }
  return roots;
}

}  // namespace kovra
