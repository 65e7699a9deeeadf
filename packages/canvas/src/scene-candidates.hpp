#pragma once
// Drawn nodes from the scene's spatial index for an area, in painting order (earliest
// painted first). Nodes without a draw item are left out; the draw items stay valid until
// the scene rebuilds its draw list.

#include <kovra/canvas/scene.hpp>

#include <vector>

namespace kovra {

DrawItems drawnCandidates(SceneGraph& scene, const Rectangle& area);

}  // namespace kovra
