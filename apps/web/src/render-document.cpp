/*
 * Carries document text through to one painted frame: it is read, derived for display, wrapped in
 * a scene graph and framed by a viewport. That viewport decides which items are collected, how
 * they are placed and what position and zoom the caller gets back, so it must be sized and fitted
 * before the draw list is built.
 */
#include "render-document.hpp"

#include <stdexcept>
#include <string>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/render-page.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/viewport.hpp"
#include "kovra/document-model/display-document.hpp"
#include "read-document.hpp"

namespace kovra::web {

Value renderDocument(std::shared_ptr<DrawingSurface> surface, std::string_view jsonText, int pageIndex,
                     const CanvasSize& size, const DecodedImages& images) {
  KovraDocument doc = readDocument(jsonText);
  deriveForDisplay(doc);
  const auto& pages = doc.pageOrder();
  // An empty page order refuses index 0 as well, since 0 >= 0.
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pages.size()) {
    throw std::runtime_error("The document has no page " + std::to_string(pageIndex));
  }
  SceneGraph scene(doc, pages[static_cast<std::size_t>(pageIndex)]);

  Viewport viewport;
  viewport.resize(size.width, size.height, size.dpr);
  // What is framed: the visible top-level nodes, as the command-line renderer frames a page.
  std::vector<std::string> shown;
  for (const Node* child : doc.children(scene.pageId())) {
    if (child->get(Field::visible).boolOr(true)) shown.push_back(child->id);
  }
  // Without bounds the viewport keeps its state, and the frame is still drawn.
  if (auto content = scene.unionBounds(shown)) viewport.fit(*content, 16, std::nullopt, "renderDocument");

  // Taken before the move, which leaves surface null while the image resolver still needs it.
  DrawingSurface& target = *surface;
  Canvas2DRenderer renderer(std::move(surface));
  renderer.resize(size.width, size.height, size.dpr);
  const DrawItems items = scene.getVisibleDrawList(viewport.visibleRect());
  RenderOptions options;
  options.itemFor = [&scene](std::string_view id) { return scene.itemFor(id); };
  options.resolveImage = memoizedImages([&](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
    const RgbaPixels* pixels = images.find(assetId);
    return pixels ? target.createImage(*pixels) : nullptr;
  });
  options.visible = viewport.visibleRect();
  renderer.render(items, viewport, options);

  return Record{{"page", Value(scene.pageId())},
                {"x", Value(viewport.x())},
                {"y", Value(viewport.y())},
                {"zoom", Value(viewport.zoom())},
                {"items", Value(static_cast<double>(items.size()))}};
}

}  // namespace kovra::web
