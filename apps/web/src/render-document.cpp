#include "render-document.hpp"

#include <stdexcept>
#include <string>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/viewport.hpp"
#include "read-document.hpp"

namespace kovra::web {

Value renderDocument(std::shared_ptr<DrawingSurface> surface, std::string_view jsonText, int pageIndex,
                     const CanvasSize& size) {
  KovraDocument doc = readDocument(jsonText);
  const auto& pages = doc.pageOrder();
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pages.size()) {
    throw std::runtime_error("The document has no page " + std::to_string(pageIndex));
  }
  SceneGraph scene(doc, pages[static_cast<std::size_t>(pageIndex)]);

  Viewport viewport;
  viewport.resize(size.width, size.height, size.dpr);
  std::vector<std::string> topLevel;
  if (const Node* page = doc.get(scene.pageId())) topLevel = page->children;
  if (auto content = scene.unionBounds(topLevel)) viewport.fit(*content, 16, std::nullopt, "renderDocument");

  Canvas2DRenderer renderer(std::move(surface));
  renderer.resize(size.width, size.height, size.dpr);
  const DrawItems items = scene.getVisibleDrawList(viewport.visibleRect());
  RenderOptions options;
  options.itemFor = [&scene](std::string_view id) { return scene.itemFor(id); };
  options.visible = viewport.visibleRect();
  renderer.render(items, viewport, options);

  return Record{{"page", Value(scene.pageId())},
                {"x", Value(viewport.x())},
                {"y", Value(viewport.y())},
                {"zoom", Value(viewport.zoom())},
                {"items", Value(static_cast<double>(items.size()))}};
}

}  // namespace kovra::web
