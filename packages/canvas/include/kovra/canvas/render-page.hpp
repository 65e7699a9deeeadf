#pragma once
// Drawing a page, or one node alone, to pixels: the shared path of the command-line renderer,
// the browser module and the golden images. Portable: the caller brings the drawing surface
// (Cairo natively, the browser's canvas in wasm) and the pictures.
//
// A page is framed by the union of its visible children; any other node by its world bounds
// when they have an area, else by the union of its visible children; 1 × 1 at the origin when
// nothing shows. The frame is drawn at a scale onto a surface of max(1, round(frame × scale))
// pixels a side with a transparent background; for a node other than a page only the items
// of its own subtree are drawn.

#include <kovra/canvas/canvas2d-renderer.hpp>
#include <kovra/canvas/scene.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovra {

/// The largest side, in pixels, of a rendered picture (the native surface's limit).
inline constexpr int MAX_RENDER_SIDE = 32767;

/// A render that would need more pixels than can be drawn; the message is one sentence.
class RenderSizeError : public std::runtime_error {
 public:
  explicit RenderSizeError(const std::string& message) : std::runtime_error(message) {}
};

/// What one render covers.
struct RenderTarget {
  std::string rootId;     // the page, or the node drawn alone
  bool wholePage = true;  // rootId is a page: every item in the frame is drawn
  Rectangle frame{0, 0, 1, 1};
  double scale = 1;
  int width = 1;   // pixels
  int height = 1;  // pixels
};

/// The target of drawing rootId (a node on the scene's page, or that page) at scale. Throws
/// RenderSizeError "That would be {w}×{h} pixels, more than can be rendered; try a smaller
/// scale." over MAX_RENDER_SIDE a side or 64,000,000 pixels, and std::invalid_argument for an
/// id the document does not hold or a scale that is not a positive finite number.
RenderTarget pageRenderTarget(const KovraDocument& doc, SceneGraph& scene, std::string_view rootId, double scale);

using ImageResolver = std::function<std::shared_ptr<SurfaceImage>(std::string_view assetId)>;

/// A resolver that asks make once per asset id and answers later requests from what it gave
/// (including nothing). The copies of the resolver share one memo.
ImageResolver memoizedImages(ImageResolver make);

/// The renderer options a raster render uses: alpha on, and text through the shaper when given.
RendererOptions rasterRendererOptions(const TextMeasure* measure = nullptr, const TextShaper* shaper = nullptr);

/// Draws the target through the renderer and answers the number of items drawn. The caller
/// sizes the renderer once to target.width × target.height at a device pixel ratio of 1, so
/// that drawing again reuses its surface.
std::size_t renderPage(Canvas2DRenderer& renderer, SceneGraph& scene, const KovraDocument& doc,
                       const RenderTarget& target, const ImageResolver& resolveImage);

}  // namespace kovra
