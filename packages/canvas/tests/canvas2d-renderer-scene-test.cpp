// The renderer over the scene graph's own draw items: clip chains, masks and epochs as the
// scene makes them, checked on the calls recorded.

#include <gtest/gtest.h>

#include <algorithm>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/document-model/json.hpp"
#include "recording-surface.hpp"

namespace kovra {
namespace {

// Order matters here: pageId comes from doc, renderer takes surface, and scene, built over doc, is
// destroyed before it.
struct ScenePage {
  KovraDocument doc;
  std::string pageId = doc.createPage().id;
  std::unique_ptr<SceneGraph> scene;
  std::shared_ptr<testing::RecordingSurface> surface = std::make_shared<testing::RecordingSurface>();
  Canvas2DRenderer renderer{surface};
  Viewport viewport;
  RenderOptions options;

  ScenePage() {
    renderer.resize(200, 200, 1);
    viewport.resize(200, 200, 1);
    // Looks scene up when called, so it can be installed while scene is still null; render()
    // creates it before drawing. It holds this, so a ScenePage must stay where it was built.
    options.itemFor = [this](std::string_view id) { return scene->itemFor(id); };
  }
  std::string add(NodeType type, const char* json, std::optional<std::string> parent = {}) {
    Node node = doc.make(type, parseJson(json));
    // Copied first, because node is moved into the operation below.
    std::string id = node.id;
    doc.apply({Operation::insert(std::move(node), parent ? *parent : pageId)}, "Add");
    return id;
  }
  void set(const std::string& id, const char* key, const char* json) {
    doc.apply({Operation::set(id, key, parseJson(json))}, "Set");
  }
  std::vector<std::string> render() {
    // Built on the first render and then kept, so later edits through set() have to reach a living
    // graph.
    if (!scene) scene = std::make_unique<SceneGraph>(doc, pageId);
    // Leaves only this frame's calls in the result, so counts do not add up over renders.
    surface->clearLines();
    renderer.render(scene->getVisibleDrawList(viewport.visibleRect()), viewport, options);
    return surface->lines();
  }
};

std::size_t count(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return std::string_view(l).substr(0, prefix.size()) == prefix;
  }));
}

// The child at 10 to 30 lies wholly inside the 100-unit frame, so a clip would cut nothing and
// none is expected. Turning the frame by 30 brings the clip back, though the child itself was not
// edited.
TEST(Canvas2DRendererScene, ClipsChildrenOnlyWhereTheFrameCanCutThem) {
  ScenePage p;
  std::string frame = p.add(NodeType::frame, R"({"x":0,"y":0,"width":100,"height":100,"clipsContent":true,"fills":[]})");
  p.add(NodeType::rectangle, R"({"x":10,"y":10,"width":20,"height":20,"cornerRadius":[3,3,3,3],"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})",
        frame);
  EXPECT_EQ(count(p.render(), "clip"), 0u);
  p.set(frame, "rotation", "30");
  EXPECT_EQ(count(p.render(), "clip"), 1u);
}

TEST(Canvas2DRendererScene, MasksClipTheSiblingsAfterThem) {
  ScenePage p;
  std::string group = p.add(NodeType::frame, R"({"x":0,"y":0,"width":150,"height":150,"clipsContent":false,"fills":[]})");
  p.add(NodeType::ellipse, R"({"x":10,"y":10,"width":50,"height":50,"isMask":true,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})",
        group);
  p.add(NodeType::rectangle, R"({"x":0,"y":0,"width":100,"height":100,"fills":[{"type":"solid","color":{"r":0,"g":1,"b":0}}]})", group);
  std::vector<std::string> lines = p.render();
  EXPECT_EQ(count(lines, "setFillStyle #ff0000"), 0u) << "the mask is not painted";
  EXPECT_EQ(count(lines, "clip"), 1u);
  // A 50 by 50 ellipse has its centre and radii at 25 in its own coordinates; its position of 10,
  // 10 is not part of the call.
  EXPECT_EQ(count(lines, "ellipse 25 25 25 25"), 1u) << "the mask's outline clips";
}

// Each edit follows a render, so anything kept from the earlier frame would show up as the old
// colour or the old plain box.
TEST(Canvas2DRendererScene, SeesEditsThroughTheItemEpoch) {
  ScenePage p;
  std::string box = p.add(NodeType::rectangle, R"({"x":10,"y":10,"width":40,"height":40,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})");
  EXPECT_EQ(count(p.render(), "setFillStyle #ff0000"), 1u);
  p.set(box, "fills", R"([{"type":"solid","color":{"r":0,"g":0,"b":1}}])");
  std::vector<std::string> lines = p.render();
  EXPECT_EQ(count(lines, "setFillStyle #0000ff"), 1u);
  EXPECT_EQ(count(lines, "setFillStyle #ff0000"), 0u);
  p.set(box, "cornerRadius", "[4,4,4,4]");
  lines = p.render();
  EXPECT_EQ(count(lines, "fillRect 10 10 40 40"), 0u) << "no longer a plain box";
  // At least one curve for each of the four rounded corners.
  EXPECT_GE(count(lines, "bezierCurveTo"), 4u);
}

}  // namespace
}  // namespace kovra
