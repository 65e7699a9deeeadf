#pragma once
// Renders a document file's first page the way `kovra render` does (renderPage at scale 1),
// for golden images and the render benchmark: the renderer on a Cairo surface and the
// file's pictures decoded for it. Text uses the test fonts by path (scripts/setup.sh installs
// them) rather than fontconfig's choice, so that pictures do not depend on the machine.

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/image-codec.hpp"
#include "kovra/canvas/render-page.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/document-model/display-document.hpp"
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
  RenderTarget target;
  ImageResolver resolveImage;

  explicit DocumentRender(DeserializeResult loaded) : file(std::move(loaded)) {
    deriveForDisplay(file.document);
    const Node* page = file.document.pages().at(0);
    scene = std::make_unique<SceneGraph>(file.document, page->id);
    target = pageRenderTarget(file.document, *scene, page->id, 1);
    surface = createCairoSurface(target.width, target.height, true, shaper);
    renderer = std::make_unique<Canvas2DRenderer>(surface, rasterRendererOptions(&measure, shaper.get()));
    renderer->resize(target.width, target.height, 1);
    resolveImage = memoizedImages([this](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
      const Asset* asset = file.assets.get(assetId);
      if (!asset) return nullptr;
      return surface->createImage(
          decodeImage({reinterpret_cast<const std::uint8_t*>(asset->bytes.data()), asset->bytes.size()}));
    });
  }

  /// Draws one full frame.
  void draw() { renderPage(*renderer, *scene, file.document, target, resolveImage); }

  RgbaPixels pixels() const { return surface->getImageData(0, 0, surface->width(), surface->height()); }
};

inline RgbaPixels renderDocumentFile(const std::string& path) {
  DocumentRender render(deserialize(readTextFile(path)));
  render.draw();
  return render.pixels();
}

}  // namespace kovra::testing
