/*
 * Answers queries about one page of a document from caches that are brought up to date on demand.
 * Store notifications reach State::onChange, which marks what changed; the geometry queries call
 * revalidate first, and those on draw items then ensure the list they read. Subtree bounds need a
 * further settleSubtree, after revalidate, because revalidation is what marks ancestors stale.
 * Pointers to draw items therefore hold only until a later change leads to a rebuild.
 */
#include "scene-state.hpp"

#include <algorithm>

namespace kovra {

// Setting one of these keys skips the geometry rebuild, so a key may be listed only if it affects
// no bounds, inherited opacity, mask or clip. Opacity is absent because rebuildSubtree multiplies
// it into descendants.
bool isAppearanceKey(std::string_view key) noexcept {
  static constexpr std::string_view KEYS[] = {"fills",    "strokes",   "effects",   "name",      "cornerRadius",
                                              "blendMode", "locked",   "task",      "decisions", "overrides",
                                              "bindings",  "tokenBindings"};
  return std::find(std::begin(KEYS), std::end(KEYS), key) != std::end(KEYS);
}

SceneGraph::SceneGraph(KovraDocument& doc, std::optional<std::string> pageId) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.doc = &doc;
  if (pageId) {
    s.page.pageId = *pageId;
  } else if (!doc.pageOrder().empty()) {
    s.page.pageId = doc.pageOrder().front();
  }
  s.damage.all = true;
  // The callback holds a bare pointer to the state, so the subscription has to end before the
  // state is destroyed.
  s.unsubscribe = doc.subscribe([state = state_.get()](const Change& change) { state->onChange(change); });
}

SceneGraph::~SceneGraph() {
  if (state_->unsubscribe) state_->unsubscribe();
}

// Leaves an empty page whose flags all say up to date, so later queries find nothing and do not
// rebuild. The page id is kept, and unsubscribe is nulled so that the destructor does not call it
// again.
void SceneGraph::dispose() {
  State& s = *state_;
  if (s.unsubscribe) s.unsubscribe();
  s.unsubscribe = nullptr;
  s.disposed = true;
  s.cachedPage.reset();
  std::string pageId = s.page.pageId;
  s.page = PageGeometry{};
  s.page.pageId = std::move(pageId);
  s.page.allDirty = false;
  s.page.drawListValid = true;
  s.page.structuralListValid = true;
}

const std::string& SceneGraph::pageId() const noexcept { return state_->page.pageId; }

const KovraDocument& SceneGraph::document() const noexcept { return *state_->doc; }

void SceneGraph::setPage(std::string_view pageId) {
  State& s = *state_;
  if (s.disposed || pageId == s.page.pageId) return;
  std::unique_ptr<PageGeometry> incoming;
  // There is one cache slot, so the wanted page is taken out before the outgoing one is put in.
  // Going from A to B and back to A without an edit reuses A's geometry; onChange empties the slot
  // on any change, since a page in it is not updated.
  if (s.cachedPage && s.cachedPage->pageId == pageId) incoming = std::move(s.cachedPage);
  const Node* outgoing = s.doc->get(s.page.pageId);
  if (s.page.complete() && outgoing && outgoing->isPage() && s.page.nodes.size() <= MAX_CACHED_PAGE_ENTRIES) {
    s.cachedPage = std::make_unique<PageGeometry>(std::move(s.page));
  }
  if (incoming) {
    s.page = std::move(*incoming);
  } else {
    s.page = PageGeometry{};
    s.page.pageId = std::string(pageId);
  }
  s.damage.rects.clear();
  s.damage.all = true;
}

std::optional<Matrix> SceneGraph::worldTransform(std::string_view id) {
  state_->revalidate();
  const NodeGeometry* geometry = state_->geometryOf(id);
  if (!geometry) return std::nullopt;
  return geometry->world;
}

std::optional<Rectangle> SceneGraph::boundsOf(std::string_view id) {
  state_->revalidate();
  const NodeGeometry* geometry = state_->geometryOf(id);
  // Pages have geometry but no own bounds and so give nothing here.
  if (!geometry || !geometry->hasOwn) return std::nullopt;
  return geometry->own;
}

std::optional<Rectangle> SceneGraph::subtreeBoundsOf(std::string_view id) {
  state_->revalidate();
  state_->settleSubtree(id);
  const NodeGeometry* geometry = state_->geometryOf(id);
  if (!geometry || !geometry->hasSubtree) return std::nullopt;
  return geometry->subtree;
}

double SceneGraph::opacityOf(std::string_view id) {
  state_->revalidate();
  const NodeGeometry* geometry = state_->geometryOf(id);
  return geometry ? geometry->opacity : 1;
}

std::vector<std::string> SceneGraph::clipChainOf(std::string_view id) {
  state_->revalidate();
  const NodeGeometry* geometry = state_->geometryOf(id);
  return geometry ? geometry->clipChain : std::vector<std::string>{};
}

// A group counts with all its contents, any other node with its own box, so a child that sticks
// out of a frame does not widen the result. Unknown ids are skipped; if no id yields a box the
// result is empty.
std::optional<Rectangle> SceneGraph::unionBounds(const std::vector<std::string>& ids) {
  State& s = *state_;
  s.revalidate();
  std::optional<Rectangle> out;
  for (const auto& id : ids) {
    const Node* node = s.doc->get(id);
    bool group = node && node->type == NodeType::group;
    if (group) s.settleSubtree(id);
    const NodeGeometry* geometry = s.geometryOf(id);
    if (!geometry) continue;
    const Rectangle* rect = nullptr;
    if (group && geometry->hasSubtree) {
      rect = &geometry->subtree;
    } else if (geometry->hasOwn) {
      rect = &geometry->own;
    }
    if (rect) out = out ? unionRect(*out, *rect) : *rect;
  }
  return out;
}

const std::vector<DrawItem>& SceneGraph::getDrawList() {
  state_->revalidate();
  state_->ensureDrawList();
  return state_->page.drawList;
}

DrawItems SceneGraph::getVisibleDrawList(const Rectangle& rect) {
  state_->revalidate();
  state_->ensureDrawList();
  return state_->visibleItems(rect);
}

DrawItems SceneGraph::getStructuralDrawList(const Rectangle& rect) {
  State& s = *state_;
  s.revalidate();
  s.ensureStructuralList();
  DrawItems out;
  // Hidden nodes are missing from the spatial index, so this list is scanned item by item.
  for (const DrawItem& item : s.page.structuralList) {
    if (rectIntersects(*item.bounds, rect)) out.push_back(&item);
  }
  return out;
}

int SceneGraph::drawIndexOf(std::string_view id) {
  state_->revalidate();
  state_->ensureDrawList();
  const DrawItem* item = state_->mutableItem(id);
  // The item lies inside the list's array, so the pointer difference is its position; -1 means the
  // node is not drawn.
  return item ? static_cast<int>(item - state_->page.drawList.data()) : -1;
}

const DrawItem* SceneGraph::itemFor(std::string_view id) {
  state_->revalidate();
  state_->ensureDrawList();
  return state_->mutableItem(id);
}

std::vector<std::string> SceneGraph::queryRect(const Rectangle& rect) {
  state_->revalidate();
  std::vector<std::string> out;
  state_->page.index.query(rect, out);
  return out;
}

Damage SceneGraph::takeDamage() {
  // Revalidating first adds the new bounds of rebuilt nodes to the old ones recorded by onChange.
  state_->revalidate();
  Damage out = std::move(state_->damage);
  state_->damage = Damage{};
  return out;
}

void SceneGraph::invalidateAll() {
  if (state_->disposed) return;
  state_->page.allDirty = true;
  // Single rectangles add nothing once everything is damaged.
  state_->damage.rects.clear();
  state_->damage.all = true;
}

// Counts every change notified before disposal, including those that touch only other pages.
std::uint64_t SceneGraph::contentEpoch() const noexcept { return state_->contentEpoch; }

std::size_t SceneGraph::nodeCount() {
  state_->revalidate();
  return state_->page.nodes.size();
}

SpatialIndexStats SceneGraph::indexStats() {
  state_->revalidate();
  return state_->page.index.stats();
}

}  // namespace kovra
