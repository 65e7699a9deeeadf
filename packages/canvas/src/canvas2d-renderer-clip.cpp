// The clip stack: the clippers applied to the surface persist across consecutive items that
// share a prefix of their clip chains, and clippers that cannot cut an item are dropped from
// its chain.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/node-path.hpp"

namespace kovra::renderer {
namespace {

bool clipperCanBeRedundant(const Node& node) noexcept {
  switch (node.type) {
    case NodeType::ellipse:
    case NodeType::polygon:
    case NodeType::vector:
    case NodeType::line:
      return false;
    default:
      return true;
  }
}

// True when the clipper cannot cut what the item paints: an upright box-shaped clipper
// whose inner box (without its rounded corners and one device pixel) holds the item's
// painted bounds.
bool isRedundant(State& state, const DrawItem& clipper, const Rectangle& painted) {
  if (!clipper.node || !clipper.world || !clipper.bounds) return false;
  if (!clipperCanBeRedundant(*clipper.node)) return false;
  const Matrix& w = *clipper.world;
  if (w.b != 0 || w.c != 0) return false;
  double shrink = factsOf(state, clipper).largestRadius * largestScale(w) + 1 / state.frame.k;
  const Rectangle& b = *clipper.bounds;
  if (2 * shrink > b.width || 2 * shrink > b.height) return false;
  Rectangle inner{b.x + shrink, b.y + shrink, b.width - 2 * shrink, b.height - 2 * shrink};
  return rectContainsRect(inner, painted);
}

std::vector<std::string_view> effectiveChain(State& state, const DrawItem& item) {
  std::vector<std::string_view> chain;
  chain.reserve(item.clipChain.size());
  double reach = overhangOf(item);
  bool bounded = std::isfinite(reach) && item.bounds;
  Rectangle painted = bounded ? expand(*item.bounds, reach) : Rectangle{};
  for (const std::string& id : item.clipChain) {
    if (bounded) {
      const DrawItem* clipper = itemForId(state, id);
      if (clipper && isRedundant(state, *clipper, painted)) continue;
    }
    chain.push_back(id);
  }
  return chain;
}

void pushClipper(State& state, std::string_view id) {
  DrawingSurface& s = *state.surface;
  s.save();
  state.appliedClips.emplace_back(id);
  const DrawItem* clipper = itemForId(state, id);
  if (!clipper || !clipper->node || !clipper->world) return;
  s.setTransform(deviceMatrix(state.frame, *clipper->world));
  s.beginPath();
  traceItemOutline(state, s, *clipper);
  s.clip(factsOf(state, *clipper).rule);
}

template <typename A, typename B>
bool startsWith(const A& whole, const B& prefix) {
  if (prefix.size() > whole.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::string_view(whole[i]) != std::string_view(prefix[i])) return false;
  return true;
}

}  // namespace

void updateClipStack(State& state, const DrawItem& item) {
  std::vector<std::string>& applied = state.appliedClips;
  if (applied.empty() && item.clipChain.empty()) return;
  std::vector<std::string_view> chain = effectiveChain(state, item);
  if (applied.size() > chain.size() && startsWith(item.clipChain, applied) && startsWith(applied, chain)) return;
  std::size_t common = 0;
  while (common < applied.size() && common < chain.size() && applied[common] == chain[common]) ++common;
  if (common == applied.size() && common == chain.size()) return;
  while (applied.size() > common) {
    state.surface->restore();
    applied.pop_back();
  }
  for (std::size_t i = common; i < chain.size(); ++i) pushClipper(state, chain[i]);
  state.forgetSurfaceState();
}

void unwindClips(State& state) {
  if (state.appliedClips.empty()) return;
  while (!state.appliedClips.empty()) {
    state.surface->restore();
    state.appliedClips.pop_back();
  }
  state.forgetSurfaceState();
}

}  // namespace kovra::renderer
