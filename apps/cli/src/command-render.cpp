#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "cli.hpp"
#include "document-file.hpp"
#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/image-codec.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/text-shaping.hpp"
#include "kovra/canvas/viewport.hpp"
#include "kovra/document-model/components.hpp"
#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/layout.hpp"

namespace kovra::cli {
namespace {

struct RenderArguments {
  std::string input;
  std::string output;
  std::optional<std::string> page;
  std::optional<std::string> node;
  double scale = 1;
};

RenderArguments parseArguments(std::span<const std::string_view> args) {
  RenderArguments parsed;
  bool haveInput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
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
  if (parsed.output.empty()) throw UsageError("render needs -o OUT.png");
  return parsed;
}

/// The page named, or at that position counting from 1; the first page without either.
const Node* findPage(const KovraDocument& doc, const std::optional<std::string>& wanted, const std::string& path) {
  std::vector<const Node*> pages = doc.pages();
  if (pages.empty()) throw DocumentFileError(path, "The document has no page to render.");
  if (!wanted) return pages.front();
  for (const Node* page : pages) {
    if (page->name() == *wanted || page->id == *wanted) return page;
  }
  char* end = nullptr;
  long index = std::strtol(wanted->c_str(), &end, 10);
  if (!wanted->empty() && *end == '\0' && index >= 1 && static_cast<std::size_t>(index) <= pages.size()) {
    return pages[static_cast<std::size_t>(index - 1)];
  }
  throw DocumentFileError(path, "The document has no page \"" + *wanted + "\".");
}

bool positive(const Rectangle& r) { return r.width > 0 && r.height > 0; }

/// What is framed: a node's bounds when they have an area, else (and for a page) the
/// union of its visible children; 1 × 1 at the origin when nothing shows.
Rectangle frameOf(SceneGraph& scene, const KovraDocument& doc, const Node& root) {
  if (!root.isPage()) {
    if (std::optional<Rectangle> bounds = scene.boundsOf(root.id); bounds && positive(*bounds)) return *bounds;
  }
  std::vector<std::string> shown;
  for (const Node* child : doc.children(root.id)) {
    if (!child->get(Field::visible).boolOr(true)) continue;
    shown.push_back(child->id);
  }
  std::optional<Rectangle> frame = scene.unionBounds(shown);
  return frame && positive(*frame) ? *frame : Rectangle{0, 0, 1, 1};
}

/// Brings what the editor derives up to date before drawing: instances show their
/// components (with overrides) and auto layouts are solved, as they would be on screen.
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

/// Writes the bytes to a temporary file beside the target, then renames it over the target.
void writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path target(path);
  std::filesystem::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()));
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  int error = file ? 0 : errno;
  if (file) {
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
                   ::fsync(fileno(file)) == 0;
    if (!written) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
  }
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    std::remove(temporary.c_str());
    throw DocumentFileError(path, std::strerror(error));
  }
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
  deriveForDisplay(doc);
  const Node* page = nullptr;
  const Node* root = nullptr;
  if (args.node) {
    root = doc.get(*args.node);
    if (!root) throw DocumentFileError(args.input, "The document has no node \"" + *args.node + "\".");
    page = root->isPage() ? root : doc.pageOf(root->id);
    if (!page) throw DocumentFileError(args.input, "The node \"" + *args.node + "\" is on no page.");
  } else {
    page = findPage(doc, args.page, args.input);
    root = page;
  }

  SceneGraph scene(doc, page->id);
  Rectangle frame = frameOf(scene, doc, *root);
  const double width = std::max(1.0, std::round(frame.width * args.scale));
  const double height = std::max(1.0, std::round(frame.height * args.scale));
  // The native surface holds at most 32767 pixels a side.
  if (!(width * height <= static_cast<double>(MAX_IMAGE_PIXELS)) || width > 32767 || height > 32767) {
    throw DocumentFileError(args.output, "That would be " + std::to_string(static_cast<long long>(width)) + "×" +
                                             std::to_string(static_cast<long long>(height)) +
                                             " pixels, more than can be rendered; try a smaller scale.");
  }

  std::shared_ptr<const TextShaper> shaper = createHarfBuzzShaper(HarfBuzzShaperOptions{});
  ShaperMeasure measure(*shaper);
  std::shared_ptr<DrawingSurface> surface =
      createCairoSurface(static_cast<int>(width), static_cast<int>(height), true, shaper);
  RendererOptions rendererOptions;
  rendererOptions.alpha = true;
  rendererOptions.textMeasure = &measure;
  rendererOptions.textShaper = shaper.get();
  Canvas2DRenderer renderer(surface, rendererOptions);
  renderer.resize(width, height, 1);
  Viewport viewport;
  viewport.resize(width, height, 1);
  viewport.setState(ViewportPatch{frame.x, frame.y, args.scale, {}, {}});

  std::map<std::string, std::shared_ptr<SurfaceImage>, std::less<>> images;
  RenderOptions options;
  options.background = "transparent";
  options.visible = frame;
  options.itemFor = [&scene](std::string_view id) { return scene.itemFor(id); };
  options.resolveImage = [&](std::string_view assetId) -> std::shared_ptr<SurfaceImage> {
    if (auto found = images.find(assetId); found != images.end()) return found->second;
    std::shared_ptr<SurfaceImage>& image = images[std::string(assetId)];
    const Asset* asset = loaded.file.assets.get(assetId);
    if (!asset) {
      context.err << "kovra: warning: the image " << assetId << " is not in the file\n";
      return image;
    }
    try {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(asset->bytes.data());
      image = surface->createImage(decodeImage({bytes, asset->bytes.size()}));
    } catch (const ImageCodecError& e) {
      context.err << "kovra: warning: the image " << assetId << " could not be drawn: " << e.what() << '\n';
    }
    return image;
  };

  DrawItems items = scene.getVisibleDrawList(expand(frame, 1));
  if (!root->isPage()) {
    std::erase_if(items, [&](const DrawItem* item) { return item->id != root->id && !doc.isAncestorOf(root->id, item->id); });
  }
  renderer.render(items, viewport, options);

  std::vector<std::uint8_t> png;
  try {
    png = encodePng(surface->getImageData(0, 0, surface->width(), surface->height()));
  } catch (const ImageCodecError& e) {
    throw DocumentFileError(args.output, e.what());
  }
  writeReplacing(args.output, png);
  context.out << "Wrote " << args.output << " (" << surface->width() << "×" << surface->height() << " pixels)\n";
  return 0;
}

}  // namespace kovra::cli
