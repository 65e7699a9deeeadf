/*
 * Renders one node or a whole page to a raster image in two steps. pageRenderTarget checks the
 * scale, finds the frame in scene units and fixes the pixel size, throwing before any drawing if
 * the size is over the limits. renderPage then takes that target, points a viewport at the frame
 * and hands the renderer the scene's draw items for it. Both steps must see the same document
 * state, since the target carries the frame and the root's id, not the geometry itself.
 */
#include "kovra/canvas/render-page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "kovra/canvas/image-codec.hpp"
#include "kovra/canvas/viewport.hpp"

namespace kovra {
namespace {

// False for NaN sides too, since comparisons with NaN fail.
bool positive(const Rectangle& r) { return r.width > 0 && r.height > 0; }

// A page has no bounds of its own, so its frame is the union of its visible direct children.
// Another root uses its own box and falls back to its children when that box is empty, as with a
// zero-width node. With nothing to measure the frame is one unit square, never empty.
Rectangle frameOf(const KovraDocument& doc, SceneGraph& scene, const Node& root) {
  if (!root.isPage()) {
    if (std::optional<Rectangle> bounds = scene.boundsOf(root.id); bounds && positive(*bounds)) return *bounds;
  }
  std::vector<std::string> shown;
  for (const Node* child : doc.children(root.id)) {
    if (child->get(Field::visible).boolOr(true)) shown.push_back(child->id);
  }
  std::optional<Rectangle> frame = scene.unionBounds(shown);
  return frame && positive(*frame) ? *frame : Rectangle{0, 0, 1, 1};
}

/// Whole pixels as text, for any double: sizes past the range of an integer type still print.
std::string pixelText(double pixels) {
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", pixels);
  return text;
}

}  // namespace

RenderTarget pageRenderTarget(const KovraDocument& doc, SceneGraph& scene, std::string_view rootId, double scale) {
  // A NaN scale would otherwise pass max(1, ·) as one pixel and draw at a NaN zoom.
  if (!std::isfinite(scale) || !(scale > 0)) throw std::invalid_argument("The scale must be a positive number.");
  const Node* root = doc.get(rootId);
  if (!root) throw std::invalid_argument("The document has no node \"" + std::string(rootId) + "\".");
  RenderTarget target;
  target.rootId = root->id;
  target.wholePage = root->isPage();
  target.frame = frameOf(doc, scene, *root);
  target.scale = scale;
  // A frame 100.4 wide and 0.2 high at scale 2 gives 200.8 and 0.4, so 201 by 1 pixels: rounding
  // alone would make the height zero.
  const double width = std::max(1.0, std::round(target.frame.width * scale));
  const double height = std::max(1.0, std::round(target.frame.height * scale));
  // Written so that a NaN size (from a frame at infinity) fails too.
  if (!(width * height <= static_cast<double>(MAX_IMAGE_PIXELS)) || width > MAX_RENDER_SIDE ||
      height > MAX_RENDER_SIDE) {
    throw RenderSizeError("That would be " + pixelText(width) + "×" + pixelText(height) +
                          " pixels, more than can be rendered; try a smaller scale.");
  }
  // The limits come before these casts because converting a double beyond the range of int is
  // undefined.
  target.width = static_cast<int>(width);
  target.height = static_cast<int>(height);
  return target;
}

// The map is held by shared pointer, so copies of the returned resolver share one cache. A null
// result is remembered like an image, so make is not asked again for that id; if make throws,
// nothing is stored.
ImageResolver memoizedImages(ImageResolver make) {
  auto made = std::make_shared<std::map<std::string, std::shared_ptr<SurfaceImage>, std::less<>>>();
  return [made, make = std::move(make)](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
    if (auto found = made->find(assetId); found != made->end()) return found->second;
    std::shared_ptr<SurfaceImage> image = make(assetId);
    (*made)[std::string(assetId)] = image;
    return image;
  };
}

RendererOptions rasterRendererOptions(const TextMeasure* measure, const TextShaper* shaper) {
  RendererOptions options;
  options.alpha = true;
  options.textMeasure = measure;
  options.textShaper = shaper;
  return options;
}

std::size_t renderPage(Canvas2DRenderer& renderer, SceneGraph& scene, const KovraDocument& doc,
                       const RenderTarget& target, const ImageResolver& resolveImage) {
  Viewport viewport;
  viewport.resize(target.width, target.height, 1);
  viewport.setState(ViewportPatch{target.frame.x, target.frame.y, target.scale, {}, {}}, "renderPage");

  RenderOptions options;
  options.background = "transparent";
  options.visible = target.frame;
  options.itemFor = [&scene](std::string_view id) { return scene.itemFor(id); };
  options.resolveImage = resolveImage;

  // Grown by a unit so that items just touching the frame's edges are drawn too.
  DrawItems items = scene.getVisibleDrawList(expand(target.frame, 1));
  // Other nodes can overlap the frame of a single node; only the root and its descendants stay, so
  // neither siblings nor the containers behind it are painted.
  if (!target.wholePage) {
    std::erase_if(items, [&](const DrawItem* item) {
      return item->id != target.rootId && !doc.isAncestorOf(target.rootId, item->id);
    });
  }
  renderer.render(items, viewport, options);
  return items.size();
}

}  // namespace kovra
