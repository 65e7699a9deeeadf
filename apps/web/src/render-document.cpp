#include "render-document.hpp"

#include <map>
#include <stdexcept>
#include <string>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/viewport.hpp"
#include "kovra/document-model/components.hpp"
#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/layout.hpp"
#include "read-document.hpp"

namespace kovra::web {
namespace {

// As the command-line renderer does (apps/cli/src/command-render.cpp): instances show their
// components with overrides, then auto layouts are solved and vector paths follow.
void deriveForDisplay(KovraDocument& doc) {
  std::vector<std::string> instances;
  doc.forEachNode([&](const Node& node) {
    if (isLiveInstance(node)) instances.push_back(node.id);
  });
  if (std::vector<Operation> ops = materializeInstances(doc, instances); !ops.empty()) {
    doc.apply(std::move(ops), "Show instances", "derived");
  }
  std::vector<Operation> ops = solveLayouts(doc, pageLayoutRoots(doc));
  for (Operation& op : scaleVectorPathOps(doc, ops)) ops.push_back(std::move(op));
  if (!ops.empty()) doc.apply(std::move(ops), "Reflow layout", "derived");
}

}  // namespace

Value renderDocument(std::shared_ptr<DrawingSurface> surface, std::string_view jsonText, int pageIndex,
                     const CanvasSize& size, const DecodedImages& images) {
  KovraDocument doc = readDocument(jsonText);
  deriveForDisplay(doc);
  const auto& pages = doc.pageOrder();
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
  if (auto content = scene.unionBounds(shown)) viewport.fit(*content, 16, std::nullopt, "renderDocument");

  DrawingSurface& target = *surface;
  Canvas2DRenderer renderer(std::move(surface));
  renderer.resize(size.width, size.height, size.dpr);
  const DrawItems items = scene.getVisibleDrawList(viewport.visibleRect());
  RenderOptions options;
  options.itemFor = [&scene](std::string_view id) { return scene.itemFor(id); };
  std::map<std::string, std::shared_ptr<SurfaceImage>, std::less<>> made;
  options.resolveImage = [&](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
    if (auto found = made.find(assetId); found != made.end()) return found->second;
    const RgbaPixels* pixels = images.find(assetId);
    return made[std::string(assetId)] = pixels ? target.createImage(*pixels) : nullptr;
  };
  options.visible = viewport.visibleRect();
  renderer.render(items, viewport, options);

  return Record{{"page", Value(scene.pageId())},
                {"x", Value(viewport.x())},
                {"y", Value(viewport.y())},
                {"zoom", Value(viewport.zoom())},
                {"items", Value(static_cast<double>(items.size()))}};
}

}  // namespace kovra::web
