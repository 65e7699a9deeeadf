#pragma once
// Renders a document file's first page the way `kovra render` does, for golden images and
// the render benchmark: the scene of the page, a viewport framing its visible children at
// scale 1, the renderer on a Cairo surface with a transparent background, and the file's
// pictures decoded for it. Text uses the test fonts by path (scripts/setup.sh installs
// them) rather than fontconfig's choice, so that pictures do not depend on the machine.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/image-codec.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/document-model/serialize.hpp"

namespace kovra::testing {

inline std::shared_ptr<const TextShaper> testFontShaper() {
  static const std::shared_ptr<const TextShaper> shaper(createHarfBuzzShaper(
      {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"},
       {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
        "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"},
       false}));
  return shaper;
}

inline std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// A document with its scene and everything a frame of it needs, kept together so that a
/// benchmark can draw it again and again.
struct DocumentRender {
  DeserializeResult file;
  std::unique_ptr<SceneGraph> scene;
  std::shared_ptr<const TextShaper> shaper = testFontShaper();
  ShaperMeasure measure{*shaper};
  std::shared_ptr<DrawingSurface> surface;
  std::unique_ptr<Canvas2DRenderer> renderer;
  Viewport viewport;
  RenderOptions options;
  Rectangle frame;
  std::map<std::string, std::shared_ptr<SurfaceImage>, std::less<>> images;

  explicit DocumentRender(DeserializeResult loaded) : file(std::move(loaded)) {
    const Node* page = file.document.pages().at(0);
    scene = std::make_unique<SceneGraph>(file.document, page->id);
    std::vector<std::string> shown;
    for (const Node* child : file.document.children(page->id)) {
      if (child->get(Field::visible).boolOr(true)) shown.push_back(child->id);
    }
    frame = scene->unionBounds(shown).value_or(Rectangle{0, 0, 1, 1});
    const int width = std::max(1, static_cast<int>(std::lround(frame.width)));
    const int height = std::max(1, static_cast<int>(std::lround(frame.height)));
    surface = createCairoSurface(width, height, true, shaper);
    RendererOptions rendererOptions;
    rendererOptions.alpha = true;
    rendererOptions.textMeasure = &measure;
    rendererOptions.textShaper = shaper.get();
    renderer = std::make_unique<Canvas2DRenderer>(surface, rendererOptions);
    renderer->resize(width, height, 1);
    viewport.resize(width, height, 1);
    viewport.setState(ViewportPatch{frame.x, frame.y, 1, {}, {}});
    options.background = "transparent";
    options.itemFor = [this](std::string_view id) { return scene->itemFor(id); };
    options.resolveImage = [this](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
      if (auto found = images.find(assetId); found != images.end()) return found->second;
      std::shared_ptr<SurfaceImage>& image = images[std::string(assetId)];
      if (const Asset* asset = file.assets.get(assetId)) {
        image = surface->createImage(
            decodeImage({reinterpret_cast<const std::uint8_t*>(asset->bytes.data()), asset->bytes.size()}));
      }
      return image;
    };
  }

  /// Draws one full frame.
  void draw() { renderer->render(scene->getVisibleDrawList(expand(frame, 1)), viewport, options); }

  RgbaPixels pixels() const { return surface->getImageData(0, 0, surface->width(), surface->height()); }
};

inline RgbaPixels renderDocumentFile(const std::string& path) {
  DocumentRender render(deserialize(readTextFile(path)));
  render.draw();
  return render.pixels();
}

}  // namespace kovra::testing
