// Simple items drawn as paint steps on the Cairo surface give the very pixels the canvas
// calls give: every frame here is drawn twice, once on a Cairo surface (paint steps) and
// once on the same kind of surface behind a wrapper that offers only the canvas calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "renderer-fixture.hpp"

namespace kovra {
namespace {

using testing::RendererFixture;

/// A Cairo surface seen only through the canvas calls.
class CanvasCallsOnly final : public DrawingSurface {
 public:
  explicit CanvasCallsOnly(std::unique_ptr<DrawingSurface> inner) : s_(std::move(inner)) {}
  int width() const override { return s_->width(); }
  int height() const override { return s_->height(); }
  void resize(int width, int height) override { s_->resize(width, height); }
  void save() override { s_->save(); }
  void restore() override { s_->restore(); }
  void setTransform(const Matrix& m) override { s_->setTransform(m); }
  Matrix getTransform() const override { return s_->getTransform(); }
  void setGlobalAlpha(double alpha) override { s_->setGlobalAlpha(alpha); }
  void setCompositeOperation(CompositeOperation op) override { s_->setCompositeOperation(op); }
  void setImageSmoothing(bool enabled, bool highQuality) override { s_->setImageSmoothing(enabled, highQuality); }
  void setFillStyle(const SurfacePaint& paint) override { s_->setFillStyle(paint); }
  void setStrokeStyle(const SurfacePaint& paint) override { s_->setStrokeStyle(paint); }
  std::shared_ptr<SurfaceGradient> createLinearGradient(double x0, double y0, double x1, double y1) override {
    return s_->createLinearGradient(x0, y0, x1, y1);
  }
  std::shared_ptr<SurfaceGradient> createRadialGradient(double x0, double y0, double r0, double x1, double y1,
                                                        double r1) override {
    return s_->createRadialGradient(x0, y0, r0, x1, y1, r1);
  }
  std::shared_ptr<SurfaceGradient> createConicGradient(double angle, double x, double y) override {
    return s_->createConicGradient(angle, x, y);
  }
  std::shared_ptr<SurfacePattern> createPattern(const ImageSource& source, bool repeat) override {
    return s_->createPattern(source, repeat);
  }
  void moveTo(double x, double y) override { s_->moveTo(x, y); }
  void lineTo(double x, double y) override { s_->lineTo(x, y); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    s_->bezierCurveTo(x1, y1, x2, y2, x, y);
  }
  void closePath() override { s_->closePath(); }
  void beginPath() override { s_->beginPath(); }
  void arc(double x, double y, double r, double a0, double a1, bool ccw) override { s_->arc(x, y, r, a0, a1, ccw); }
  void ellipse(double x, double y, double rx, double ry, double rotation, double a0, double a1, bool ccw) override {
    s_->ellipse(x, y, rx, ry, rotation, a0, a1, ccw);
  }
  void rect(double x, double y, double w, double h) override { s_->rect(x, y, w, h); }
  void fill(FillRule rule) override { s_->fill(rule); }
  void stroke() override { s_->stroke(); }
  void clip(FillRule rule) override { s_->clip(rule); }
  void setLineWidth(double width) override { s_->setLineWidth(width); }
  void setLineCap(LineCap cap) override { s_->setLineCap(cap); }
  void setLineJoin(LineJoin join) override { s_->setLineJoin(join); }
  void setMiterLimit(double limit) override { s_->setMiterLimit(limit); }
  void setLineDash(const std::vector<double>& segments, double offset) override { s_->setLineDash(segments, offset); }
  void fillRect(double x, double y, double w, double h) override { s_->fillRect(x, y, w, h); }
  void strokeRect(double x, double y, double w, double h) override { s_->strokeRect(x, y, w, h); }
  void clearRect(double x, double y, double w, double h) override { s_->clearRect(x, y, w, h); }
  void drawImage(const ImageSource& source, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
                 double dh) override {
    s_->drawImage(source, sx, sy, sw, sh, dx, dy, dw, dh);
  }
  void setShadow(const std::string& colour, double blur, double x, double y) override { s_->setShadow(colour, blur, x, y); }
  bool canBlur() const override { return s_->canBlur(); }
  void setBlurFilter(double sigma) override { s_->setBlurFilter(sigma); }
  bool canReadPixels() const override { return s_->canReadPixels(); }
  RgbaPixels getImageData(int x, int y, int w, int h) const override { return s_->getImageData(x, y, w, h); }
  void putImageData(const RgbaPixels& pixels, int x, int y) override { s_->putImageData(pixels, x, y); }
  void setFont(const std::string& css) override { s_->setFont(css); }
  bool setLetterSpacing(double pixels) override { return s_->setLetterSpacing(pixels); }
  double measureTextWidth(std::string_view text) override { return s_->measureTextWidth(text); }
  double measureTextAscent(std::string_view text) override { return s_->measureTextAscent(text); }
  void fillText(std::string_view text, double x, double y) override { s_->fillText(text, x, y); }
  std::unique_ptr<DrawingSurface> createSurface(int w, int h, bool alpha) override { return s_->createSurface(w, h, alpha); }
  std::shared_ptr<SurfaceImage> createImage(const RgbaPixels& pixels) override { return s_->createImage(pixels); }

 private:
  std::unique_ptr<DrawingSurface> s_;
};

constexpr int SIZE = 120;

/// One renderer drawing paint steps and one drawing the canvas calls, on equal surfaces.
struct BothWays {
  std::shared_ptr<DrawingSurface> steps = createCairoSurface(1, 1, false);
  std::shared_ptr<DrawingSurface> calls = std::make_shared<CanvasCallsOnly>(createCairoSurface(1, 1, false));
  Canvas2DRenderer withSteps{steps}, withCalls{calls};

  BothWays(RendererFixture& f, double dpr) {
    withSteps.resize(SIZE, SIZE, dpr);
    withCalls.resize(SIZE, SIZE, dpr);
    f.viewport.resize(SIZE, SIZE, dpr);
  }
  /// The largest channel difference between the two frames of the items (all the fixture's
  /// when none are given).
  int render(RendererFixture& f, const DrawItems& only = {}) {
    const DrawItems items = only.empty() ? f.list() : only;
    withSteps.render(items, f.viewport, f.options);
    withCalls.render(items, f.viewport, f.options);
    RgbaPixels a = steps->getImageData(0, 0, steps->width(), steps->height());
    RgbaPixels b = calls->getImageData(0, 0, calls->width(), calls->height());
    EXPECT_EQ(a.data.size(), b.data.size());
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.data.size(), b.data.size()); ++i)
      largest = std::max(largest, std::abs(a.data[i] - b.data[i]));
    return largest;
  }
};

const char* const RED = R"({"type":"solid","color":{"r":1,"g":0,"b":0}})";
const char* const TEAL = R"({"type":"solid","color":{"r":0,"g":0.5,"b":0.5},"opacity":0.6})";

std::string fields(const char* box, const char* fills, const char* strokes, const char* more = "") {
  return std::string("{") + box + R"(,"fills":[)" + fills + R"(],"strokes":[)" + strokes + "]" + more + "}";
}

std::string stroke(const char* align, double weight, const char* more = "") {
  return std::string(R"({"paint":{"type":"solid","color":{"r":0,"g":0,"b":0.8}},"align":")") + align +
         R"(","weight":)" + std::to_string(weight) + more + "}";
}

struct Scene {
  const char* name;
  double zoom, x, y, dpr;
};

class PaintSteps : public ::testing::TestWithParam<Scene> {};

// Boxes, rounded boxes, ellipses, vectors, strokes of every alignment and join, flips,
// partial opacity, and the items around them that are not simple (shadows, layers,
// dashes, clips, tiny items, rotation), in one frame at each zoom and pixel density.
TEST_P(PaintSteps, DrawTheSamePixelsAsTheCanvasCalls) {
  const Scene& scene = GetParam();
  RendererFixture f;
  const std::string centre = stroke("center", 1.5), inside = stroke("inside", 3), outside = stroke("outside", 2.5);
  const std::string round = stroke("center", 4, R"(,"join":"round")");
  f.add("rectangle", fields(R"("x":4,"y":4,"width":30,"height":20)", RED, centre.c_str()).c_str());
  f.add("rectangle", fields(R"("x":40,"y":4,"width":30,"height":20,"cornerRadius":[6,6,6,6])", TEAL, outside.c_str()).c_str());
  f.add("ellipse", fields(R"("x":76,"y":4,"width":30,"height":20)", RED, inside.c_str()).c_str());
  f.add("ellipse", fields(R"("x":4,"y":30,"width":22.5,"height":17.25)", TEAL, "").c_str(), 0.5);
  f.add("rectangle", fields(R"("x":30,"y":30,"width":25,"height":25)", RED, "").c_str());
  f.add("polygon", fields(R"("x":60,"y":30,"width":25,"height":25,"pointCount":5)", TEAL, round.c_str()).c_str());
  f.add("vector", fields(R"("x":88,"y":30,"width":25,"height":25,)"
                         R"("paths":[{"data":"M0 0 L25 0 L25 25 L0 25 Z M5 5 L20 5 L20 20 L5 20 Z","fillRule":"evenodd"}])",
                         RED, centre.c_str())
                      .c_str());
  // Not simple: a drop shadow, fill and stroke at half opacity (a layer), a dash, rotation.
  f.add("rectangle", fields(R"("x":4,"y":60,"width":20,"height":20)", RED, "",
                            R"(,"effects":[{"type":"drop-shadow","color":{"r":0,"g":0,"b":0},"opacity":0.5,)"
                            R"("offset":{"x":3,"y":3},"blur":4,"spread":0}])")
                         .c_str());
  f.add("rectangle", fields(R"("x":30,"y":60,"width":20,"height":20,"opacity":0.5)", TEAL, centre.c_str()).c_str(), 0.5);
  const std::string dashed = stroke("center", 2, R"(,"dash":[3,2])");
  f.add("ellipse", fields(R"("x":56,"y":60,"width":20,"height":20)", RED, dashed.c_str()).c_str());
  f.add("rectangle", fields(R"("x":82,"y":60,"width":20,"height":14,"rotation":20)", TEAL, centre.c_str()).c_str());
  // Flipped in both directions, and a tiny item drawn as its box.
  Node flipped = createNode("flipped", "ellipse", parseJson(fields(R"("width":24,"height":14)", TEAL, outside.c_str())));
  f.addWithWorld(std::move(flipped), Matrix{-1, 0, 0, -1, 30, 112});
  f.add("rectangle", fields(R"("x":40,"y":90,"width":1.2,"height":0.8)", RED, centre.c_str()).c_str());
  // Items clipped by a frame that clips its content: the clip and the steps interleave.
  f.add("frame", fields(R"("x":56,"y":86,"width":40,"height":30,"clipsContent":true)", RED, "").c_str());
  f.add("ellipse", fields(R"("x":80,"y":100,"width":30,"height":20)", TEAL, centre.c_str()).c_str(), 1, {"n14"});
  f.add("rectangle", fields(R"("x":60,"y":90,"width":10,"height":10)", TEAL, "").c_str(), 1, {"n14"});
  f.zoom(scene.zoom, scene.x, scene.y);
  BothWays both(f, scene.dpr);
  EXPECT_EQ(both.render(f), 0);
  EXPECT_EQ(both.render(f), 0) << "second frame, from the records";
}

INSTANTIATE_TEST_SUITE_P(Views, PaintSteps,
                         ::testing::Values(Scene{"plain", 1, 0, 0, 1}, Scene{"zoomed", 2.5, 13.3, 7.7, 1},
                                           Scene{"dense", 1, -3.25, 0.5, 2}, Scene{"far", 0.4, -20, -20, 1.5}),
                         [](const ::testing::TestParamInfo<Scene>& info) { return info.param.name; });

// The records follow what the items show: another list (fewer items, another order), an
// edit (a new epoch), a new item at the address of an old one, a zoom and a move of the
// geometry in place are all drawn at once.
TEST(PaintStepsRecords, FollowListsEditsNewItemsZoomAndGeometry) {
  RendererFixture f;
  DrawItem& box = f.add("rectangle", fields(R"("x":10,"y":10,"width":40,"height":30)", RED, "").c_str());
  f.add("ellipse", fields(R"("x":30,"y":10,"width":40,"height":30)", TEAL, stroke("center", 2).c_str()).c_str());
  f.add("rectangle", fields(R"("x":50,"y":30,"width":40,"height":30,"cornerRadius":[8,8,8,8])", RED, "").c_str());
  BothWays both(f, 1);
  ASSERT_EQ(both.render(f), 0);
  const DrawItems all = f.list();
  EXPECT_EQ(both.render(f, {all[2], all[1]}), 0) << "another list";
  EXPECT_EQ(both.render(f), 0) << "the whole list again";
  f.set(box, "fills", (std::string("[") + TEAL + "]").c_str());
  EXPECT_EQ(both.render(f), 0) << "edited fill";
  // A new item in the same place, for another node, at the same epoch: nothing of the old
  // record may show.
  Node other = createNode("other", "ellipse", parseJson(fields(R"("width":40,"height":30)", RED, "")));
  f.nodes.push_back(std::move(other));
  DrawItem fresh;
  fresh.id = "other";
  fresh.node = &f.nodes.back();
  fresh.world = box.world;
  fresh.bounds = box.bounds;
  fresh.epoch = box.epoch;
  box = std::move(fresh);
  EXPECT_EQ(both.render(f), 0) << "new item at the old address";
  f.zoom(1.75, 5, 3);
  EXPECT_EQ(both.render(f), 0) << "zoomed";
  f.worlds.front().e += 7.5;  // the scene moves geometry in place, without a new epoch
  f.bounds.front().x += 7.5;
  EXPECT_EQ(both.render(f), 0) << "moved in place";
}

}  // namespace
}  // namespace kovra
