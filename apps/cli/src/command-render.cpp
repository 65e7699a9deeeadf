/*
 * Draws one page, or one node's subtree, of a document file into a PNG. Arguments are parsed
 * first, then the document is loaded and derived, the root to draw is chosen, and the scene, the
 * pixel target and the Cairo surface are built from it in that order. The drawn pixels are read
 * back, encoded and written in one replacing step. Failures with a file leave as
 * DocumentFileError, naming the input for lookups and the output for size and encoding.
 */
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cli.hpp"
#include "document-file.hpp"
#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/image-codec.hpp"
#include "kovra/canvas/render-page.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/text-shaping.hpp"
#include "kovra/canvas/viewport.hpp"
#include "kovra/document-model/display-document.hpp"

namespace kovra::cli {
namespace {

struct RenderArguments {
  std::string input;
  std::string output;
  std::optional<std::string> page;
  // When set, this decides the page as well, and the page argument is not looked at.
  std::optional<std::string> node;
  double scale = 1;
};

// Reads the arguments in one pass; a repeated option overwrites its earlier value, while a second
// FILE is refused.
RenderArguments parseArguments(std::span<const std::string_view> args) {
  RenderArguments parsed;
  bool haveInput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Takes the argument after the option and moves i onto it, so the loop does not see the value
    // again. Values may therefore start with a dash.
    auto value = [&]() {
      if (i + 1 == args.size()) throw UsageError("render: " + std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    if (arg == "-o" || arg == "--output") {
      parsed.output = value();
    } else if (arg == "--page") {
      parsed.page = value();
    } else if (arg == "--node") {
      parsed.node = value();
    } else if (arg == "--scale") {
      std::string text = value();
      char* end = nullptr;
      parsed.scale = std::strtod(text.c_str(), &end);
      // strtod stops at the first character it cannot use, so "2x" leaves end on the "x" and is
      // refused. Empty text leaves end on the terminator and needs its own test, as does NaN,
      // which passes both range comparisons.
      if (text.empty() || *end != '\0' || !std::isfinite(parsed.scale) || parsed.scale < MIN_ZOOM ||
          parsed.scale > MAX_ZOOM) {
        throw UsageError("render: --scale takes a number from 0.01 to 256");
      }
    } else if (arg.size() > 1 && arg.front() == '-') {
      throw UsageError("render: unknown option \"" + std::string(arg) + "\"");
    } else if (haveInput) {
      throw UsageError("render takes one FILE");
    } else {
      parsed.input = std::string(arg);
      haveInput = true;
    }
  }
  if (!haveInput) throw UsageError("render takes one FILE");
  // An explicit empty value for -o is refused here too.
  if (parsed.output.empty()) throw UsageError("render needs -o OUT.png");
  return parsed;
}

/// The page named, or at that position counting from 1; the first page without either.
const Node* findPage(const KovraDocument& doc, const std::optional<std::string>& wanted, const std::string& path) {
  std::vector<const Node*> pages = doc.pages();
  if (pages.empty()) throw DocumentFileError(path, "The document has no page to render.");
  if (!wanted) return pages.front();
  // Names and ids are tried before positions, so a page named "2" wins over the second page.
  for (const Node* page : pages) {
    if (page->name() == *wanted || page->id == *wanted) return page;
  }
  char* end = nullptr;
  long index = std::strtol(wanted->c_str(), &end, 10);
  // The whole text must be a number: "3" gives index 3 and pages[2]. Testing for at least 1 first
  // keeps a negative value out of the unsigned cast, and a number too large for long is clamped by
  // strtol and fails the upper bound.
  if (!wanted->empty() && *end == '\0' && index >= 1 && static_cast<std::size_t>(index) <= pages.size()) {
    return pages[static_cast<std::size_t>(index - 1)];
  }
  throw DocumentFileError(path, "The document has no page \"" + *wanted + "\".");
}

}  // namespace

// kovra render FILE [--page NAME|INDEX] [--node ID] [--scale S] -o OUT.png
//
// Draws a page (the union of its visible children) or one node (its bounds, only its own
// subtree) at the scale through the renderer on the native surface, and writes a PNG.
// Instances are materialised and auto layouts solved first, as the editor shows them.
//
//   Wrote <OUT> (<w>×<h> pixels)
//
// Images that cannot be decoded are drawn as placeholders with a warning on stderr.
int commandRender(const CommandContext& context) {
  RenderArguments args = parseArguments(context.args);
  LoadedDocument loaded = readDocumentFile(args.input);
  KovraDocument& doc = loaded.file.document;
  // Changes the loaded store in memory only, and runs before the lookups so that --node is
  // resolved against the derived document.
  deriveForDisplay(doc);
  const Node* page = nullptr;
  const Node* root = nullptr;
  if (args.node) {
    root = doc.get(*args.node);
    if (!root) throw DocumentFileError(args.input, "The document has no node \"" + *args.node + "\".");
    // A page may itself be given as the node; any other node needs the page it sits on, because
    // the scene is built per page.
    page = root->isPage() ? root : doc.pageOf(root->id);
    if (!page) throw DocumentFileError(args.input, "The node \"" + *args.node + "\" is on no page.");
  } else {
    page = findPage(doc, args.page, args.input);
    root = page;
  }

  SceneGraph scene(doc, page->id);
  RenderTarget target;
  try {
    target = pageRenderTarget(doc, scene, root->id, args.scale);
  } catch (const RenderSizeError& e) {
    // The size follows from the requested picture, so the error names the output file.
    throw DocumentFileError(args.output, e.what());
  }

  std::shared_ptr<const TextShaper> shaper = createHarfBuzzShaper(HarfBuzzShaperOptions{});
  ShaperMeasure measure(*shaper);
  // The surface and the measurer use the same shaper, so text is measured and drawn with the same
  // shaping.
  std::shared_ptr<DrawingSurface> surface = createCairoSurface(target.width, target.height, true, shaper);
  Canvas2DRenderer renderer(surface, rasterRendererOptions(&measure, shaper.get()));
  renderer.resize(target.width, target.height, 1);
  // Returning null leaves the image to be drawn as a placeholder, so a missing or undecodable
  // asset does not stop the render. The callback refers to locals of this function and must not
  // outlive it.
  ImageResolver resolveImage = memoizedImages([&](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
    const Asset* asset = loaded.file.assets.get(assetId);
    if (!asset) {
      context.err << "kovra: warning: the image " << assetId << " is not in the file\n";
      return nullptr;
    }
    try {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(asset->bytes.data());
      return surface->createImage(decodeImage({bytes, asset->bytes.size()}));
    } catch (const ImageCodecError& e) {
      context.err << "kovra: warning: the image " << assetId << " could not be drawn: " << e.what() << '\n';
      return nullptr;
    }
  });
  renderPage(renderer, scene, doc, target, resolveImage);

  std::vector<std::uint8_t> png;
  try {
    png = encodePng(surface->getImageData(0, 0, surface->width(), surface->height()));
  } catch (const ImageCodecError& e) {
    throw DocumentFileError(args.output, e.what());
  }
  // Reached only once the PNG is fully encoded, so a failure before this leaves an earlier output
  // file alone.
  writeFileReplacing(args.output, {reinterpret_cast<const char*>(png.data()), png.size()});
  context.out << "Wrote " << args.output << " (" << surface->width() << "×" << surface->height() << " pixels)\n";
  return 0;
}

}  // namespace kovra::cli
