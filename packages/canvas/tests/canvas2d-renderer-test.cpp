// The renderer's decisions, checked on the calls it makes to a recording surface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "recording-surface.hpp"
#include "renderer-fixture.hpp"

namespace kovra {
namespace {

using testing::RecordingImage;
using testing::RecordingOptions;
using testing::RendererFixture;

// Matches whole lines, so an expected string must carry each number just as the recording surface
// prints it. "fillRect 10 20 1.5" would not match "fillRect 10 20 1.5 1.5"; the prefix helpers
// below are for such partial matches.
bool contains(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A bare call name also counts longer names that begin with it: "stroke" counts "strokeRect" and
// "clip" counts "clip evenodd". Calls made on an off-screen surface are logged behind "[surface N]
// ", so a prefix without that tag counts the main surface's calls alone.
std::size_t countPrefix(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    // substr clamps its length to the end of the line, so a line shorter than the prefix compares
    // unequal instead of throwing.
    return std::string_view(l).substr(0, prefix.size()) == prefix;
  }));
}

// Selects by the same prefix rule as countPrefix but keeps the lines in recorded order, so index 0
// is the first such call of the frame. Callers assert the size before they index, since the result
// may be empty.
std::vector<std::string> withPrefix(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (std::string_view(l).substr(0, prefix.size()) == prefix) out.push_back(l);
  return out;
}

// The lines from the first one starting with `from` on.
std::vector<std::string> after(const std::vector<std::string>& lines, std::string_view from) {
  // When nothing matches, the iterator is the end and the result is empty. A contains() on it then
  // fails the expectation without reading past the list. The matching line itself is part of the
  // result.
  auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return std::string_view(l).substr(0, from.size()) == from;
  });
  return std::vector<std::string>(it, lines.end());
}

// Puts the whole recorded frame into the failure message, one call to a line, so that a failed
// expectation shows what was really drawn.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A complete fills array, brackets included, to be spliced in straight after "fills":. Its colour
// reaches the surface as #ff0000, which is what the expectations below look for.
constexpr const char* RED = R"([{"type":"solid","color":{"r":1,"g":0,"b":0},"opacity":1,"visible":true}])";

// The constructor must throw before it touches the surface. FAIL() is reached when it does not
// throw, and an exception of a type outside std::runtime_error leaves the handler and fails the
// test through the framework.
TEST(Canvas2DRenderer, RefusesAMissingSurface) {
  try {
    Canvas2DRenderer renderer(nullptr);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not acquire a 2D rendering context");
  }
}

TEST(Canvas2DRenderer, SizesTheSurfaceInDevicePixels) {
  RendererFixture f(100.4, 0.2, 1.5);
  EXPECT_EQ(f.renderer->size().width, 151);
  EXPECT_EQ(f.renderer->size().height, 1);
  EXPECT_EQ(f.renderer->size().dpr, 1.5);
  EXPECT_STREQ(Canvas2DRenderer::name, "canvas2d");
}

// A single paint can carry the item's opacity itself. With a fill and a centred stroke of weight
// 4, the stroke covers the outer 2 units of the fill, and two half-opaque paints would let the
// fill show through it. They are therefore painted opaque into a layer, and the layer is copied
// once at 0.5.
TEST(Canvas2DRenderer, HalfOpacityDrawsOnePaintDirectlyAndSeveralInALayer) {
  struct Case {
    const char* strokes;
    bool layer;
  };
  const Case cases[] = {
      {"[]", false},
      {R"([{"paint":{"type":"solid","color":{"r":0,"g":0,"b":1},"opacity":1,"visible":true},"weight":4,"align":"center"}])",
       true},
  };
  for (const Case& c : cases) {
    RendererFixture f;
    std::string json = std::string(R"({"x":20,"y":20,"width":50,"height":50,"opacity":0.5,"fills":)") + RED +
                       R"(,"strokes":)" + c.strokes + "}";
    f.add("rectangle", json.c_str(), 0.5);
    // Has to be switched on before the frame is rendered: it appends the drawing state, such as
    // alpha and fill colour, to the drawing calls, and the find() calls below read that text.
    f.surface->logStates(true);
    const std::vector<std::string>& lines = f.render();
    const std::string text = joined(lines);
    EXPECT_EQ(countPrefix(lines, "createSurface") == 1, c.layer) << text;
    EXPECT_EQ(needsOwnLayer(*f.items.front().node, 0.5), c.layer);
    // The space after "fill" keeps out fillRect. In the layer case the fill is looked for on the
    // first off-screen surface, as the main surface then receives just the finished copy.
    std::vector<std::string> fills = withPrefix(lines, c.layer ? "[surface 1] fill " : "fill ");
    if (fills.empty()) fills = withPrefix(lines, c.layer ? "[surface 1] fill |" : "fill |");
    ASSERT_EQ(fills.size(), 1u) << text;
    // Directly, the fill itself is at half opacity; in a layer it is opaque and the layer
    // is copied at half opacity.
    EXPECT_NE(fills[0].find(c.layer ? "alpha 1 fill #ff0000" : "alpha 0.5 fill #ff0000"), std::string::npos) << text;
    if (c.layer) {
      // The layer has the size of the fixture's 200 × 200 surface, not of the 50 × 50 item, so the
      // copy is recognised by that size.
      std::vector<std::string> copies = withPrefix(lines, "drawImage 200x200");
      ASSERT_EQ(copies.size(), 1u) << text;
      EXPECT_NE(copies[0].find("alpha 0.5"), std::string::npos) << copies[0];
    }
  }
}

// A clip costs a save, a path and a restore, so it is left out when the child with its overhang
// lies inside the frame's inner box. Errors are allowed in one direction: a needless clip changes
// no pixels of the content, but a missing one would let content spill out of the frame.
TEST(Canvas2DRenderer, DropsClipsThatCannotCutAndKeepsRotatedOnes) {
  struct Case {
    const char* frame;
    const char* child;
    std::size_t clips;
  };
  // The corner radius of 2 keeps these children off the plain-rectangle path tested further down.
  // In the second case the stroke starts at 5 − 6 = −1, outside the frame. In the third, the
  // child's corner (10, 10) is 28.3 from the arc's centre (30, 30), within the radius of 30, and a
  // clip is still expected: the decision is a coarse box test, not an exact one.
  const Case cases[] = {
      // Upright, unrounded, child well inside (with its overhang): no clip.
      {R"({"x":0,"y":0,"width":100,"height":100,"clipsContent":true})",
       R"({"x":10,"y":10,"width":20,"height":20,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],"cornerRadius":[2,2,2,2]})", 0},
      // The child's stroke reaches past the frame's inner box.
      {R"({"x":0,"y":0,"width":100,"height":100,"clipsContent":true})",
       R"({"x":5,"y":5,"width":20,"height":20,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":6,"align":"outside"}]})", 1},
      // Rounded corners shrink the inner box.
      {R"({"x":0,"y":0,"width":100,"height":100,"clipsContent":true,"cornerRadius":[30,30,30,30]})",
       R"({"x":10,"y":10,"width":20,"height":20,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],"cornerRadius":[2,2,2,2]})", 1},
      // A rotated frame always clips.
      {R"({"x":50,"y":0,"width":100,"height":100,"rotation":30,"clipsContent":true})",
       R"({"x":60,"y":40,"width":5,"height":5,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],"cornerRadius":[2,2,2,2]})", 1},
  };
  for (const Case& c : cases) {
    RendererFixture f;
    f.add("frame", c.frame);
    // The fixture names items n1, n2 and so on in the order they are added. The list given here
    // holds the ids of the items that clip this one, so the frame must be added first to be n1.
    f.add("rectangle", c.child, 1, {"n1"});
    const std::vector<std::string>& lines = f.render();
    EXPECT_EQ(countPrefix(lines, "clip"), c.clips) << c.frame << " " << c.child << "\n" << joined(lines);
  }
}

// The frame is rotated because an upright one could have its clip dropped, as the previous test
// shows, and then there would be nothing to share. Two neighbours with the same clip list use one
// clip level; the third item has no list and must not be drawn inside it.
TEST(Canvas2DRenderer, KeepsAClipAcrossItemsSharingIt) {
  RendererFixture f;
  f.add("frame", R"({"x":50,"y":0,"width":100,"height":100,"rotation":30,"clipsContent":true})");
  const char* child = R"({"x":60,"y":40,"width":5,"height":5,"rotation":10,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})";
  f.add("rectangle", child, 1, {"n1"});
  f.add("rectangle", child, 1, {"n1"});
  f.add("rectangle", child);
  const std::vector<std::string>& lines = f.render();
  EXPECT_EQ(countPrefix(lines, "clip"), 1u) << joined(lines);
  // The clip level is popped before the unclipped item: saves and restores balance.
  EXPECT_EQ(countPrefix(lines, "save"), countPrefix(lines, "restore")) << joined(lines);
  // Equal counts alone would also accept a restore that came too early; the final depth shows that
  // no saved level is left open for the next frame.
  EXPECT_EQ(f.surface->depth(), 0u);
}

// The paint's opacity is baked into the colour stops, so a cached gradient is right for one
// opacity only. If the cache ignored it, the third frame would reuse linear1 with its opaque
// stops; the expected linear2 shows that a new gradient was made.
TEST(Canvas2DRenderer, GradientOpacityChangesTakeEffect) {
  RendererFixture f;
  const char* gradient =
      R"([{"type":"linear-gradient","visible":true,"opacity":%s,"from":{"x":0,"y":0},"to":{"x":1,"y":0},)"
      R"("stops":[{"position":1,"color":{"r":0,"g":0,"b":1},"opacity":1},{"position":0,"color":{"r":1,"g":0,"b":0},"opacity":1}]}])";
  char fills[512];
  // The template is the format string and its single %s takes the opacity. A literal per cent sign
  // added to the JSON would have to be doubled, and a much longer template needs a larger buffer,
  // because snprintf cuts off what does not fit.
  std::snprintf(fills, sizeof fills, gradient, "1");
  DrawItem& item = f.add("rectangle", (std::string(R"({"x":10,"y":10,"width":40,"height":20,"fills":)") + fills + "}").c_str());
  // The result is copied, not bound to a reference, so it stays as it is when later frames are
  // recorded. The gradient runs from 0 to 40 because its 0..1 points are scaled by the item's
  // width of 40.
  std::vector<std::string> first = f.render();
  EXPECT_TRUE(contains(first, "createlinearGradient linear1 0 0 40 0")) << joined(first);
  EXPECT_TRUE(contains(first, "addColorStop linear1 0 #ff0000")) << joined(first);
  EXPECT_TRUE(contains(first, "addColorStop linear1 1 #0000ff")) << joined(first);
  // The same gradient comes from the cache on the next frame.
  std::vector<std::string> again = f.render();
  EXPECT_EQ(countPrefix(again, "createlinearGradient"), 0u);
  std::snprintf(fills, sizeof fills, gradient, "0.5");
  // Edits through the fixture so that the renderer learns of the change; the stops are then
  // expected with the new opacity, #ff0000 becoming rgba(255,0,0,0.500).
  f.set(item, "fills", fills);
  std::vector<std::string> changed = f.render();
  EXPECT_TRUE(contains(changed, "addColorStop linear2 0 rgba(255,0,0,0.500)")) << joined(changed);
  EXPECT_TRUE(contains(changed, "setFillStyle linear2")) << joined(changed);
}

// The points are fractions of the 80 × 40 box: (0.25, 0.25) becomes (20, 10) and (0.75, 0.75)
// becomes (60, 30). The radius is their distance, √(40² + 20²) = 44.721, and the conic start angle
// is atan2(20, 40) = 0.464. Without conic support the angular gradient falls back to a linear one
// between the same points.
TEST(Canvas2DRenderer, BuildsEachGradientKind) {
  struct Case {
    const char* type;
    bool conic;
    const char* expected;
  };
  const Case cases[] = {
      {"linear-gradient", true, "createlinearGradient linear1 20 10 60 30"},
      {"radial-gradient", true, "createradialGradient radial1 20 10 0 20 10 44.721"},
      {"angular-gradient", true, "createconicGradient conic1 0.464 20 10"},
      {"angular-gradient", false, "createlinearGradient linear1 20 10 60 30"},
      // 80 × 40 at scale 2: a 160 × 80 tile scaled back by a half.
      {"diamond-gradient", true, "createSurface 160 80 -> 1"},
  };
  for (const Case& c : cases) {
    RecordingOptions surface;
    surface.conicGradients = c.conic;
    RendererFixture f(200, 200, 1, surface);
    std::string json = std::string(R"({"width":80,"height":40,"fills":[{"type":")") + c.type +
                       R"(","from":{"x":0.25,"y":0.25},"to":{"x":0.75,"y":0.75},"opacity":1,)"
                       R"("stops":[{"position":0,"color":{"r":1,"g":0,"b":0}},{"position":1.5,"color":{"r":0,"g":0,"b":1},"opacity":0.5}]}]})";
    f.add("rectangle", json.c_str());
    const std::vector<std::string>& lines = f.render();
    EXPECT_TRUE(contains(lines, c.expected)) << c.type << "\n" << joined(lines);
    if (std::string_view(c.type) == "diamond-gradient") {
      // A diamond has no canvas gradient of its own, so it is painted piecewise, under four clips,
      // on a tile that then serves as a pattern. The tile has twice the item's resolution, hence
      // the 0.5 in the pattern transform.
      EXPECT_EQ(countPrefix(lines, "[surface 1] clip"), 4u) << joined(lines);
      EXPECT_TRUE(contains(lines, "setPatternTransform pattern1 0.5 0 0 0.5 0 0")) << joined(lines);
    } else {
      // Positions are clamped to 0..1.
      EXPECT_EQ(countPrefix(lines, "addColorStop"), 2u);
      // Comparing the last 22 characters leaves out the gradient's name, which differs between the
      // kinds. The stop at 1.5 must arrive as 1, and its own opacity of 0.5 must be in the colour.
      const std::string last = withPrefix(lines, "addColorStop").back();
      EXPECT_EQ(last.substr(last.size() - 22), " 1 rgba(0,0,255,0.500)") << joined(lines);
    }
  }
}

// Both contours of the mask run the same way round, so the rule decides what the clip lets
// through: even-odd leaves a hole where the inner triangle is, non-zero keeps it solid. The
// surface logs non-zero as a bare "clip". The sibling refers to the mask by id in the same list
// that names clipping frames.
TEST(Canvas2DRenderer, ActiveMasksClipLaterSiblingsWithTheirRule) {
  struct Case {
    const char* rule;
    const char* clip;
  };
  for (const Case& c : {Case{"evenodd", "clip evenodd"}, Case{"nonzero", "clip"}}) {
    RendererFixture f;
    std::string mask = std::string(R"({"x":10,"y":10,"width":50,"height":50,"isMask":true,"fills":)") + RED +
                       R"(,"paths":[{"data":"M0 0 L50 0 L50 50 Z M10 10 L40 10 L40 40 Z","closed":true,"fillRule":")" +
                       c.rule + R"("}]})";
    f.add("vector", mask.c_str());
    f.add("rectangle", R"({"x":0,"y":0,"width":100,"height":100,"fills":[{"type":"solid","color":{"r":0,"g":1,"b":0}}]})", 1,
          {"n1"});
    // Checked first, because with an inactive mask the expectations below would fail for a reason
    // that has nothing to do with clipping.
    ASSERT_TRUE(isActiveMask(*f.items.front().node));
    const std::vector<std::string>& lines = f.render();
    EXPECT_EQ(countPrefix(lines, "setFillStyle #ff0000"), 0u) << "the mask is never painted\n" << joined(lines);
    EXPECT_TRUE(contains(lines, c.clip)) << joined(lines);
    // Looks from the clip onwards, since the sibling has to be painted after it. Either form of
    // drawing is accepted: a path filled in green or a direct fillRect.
    std::vector<std::string> rest = after(lines, c.clip);
    EXPECT_TRUE(contains(rest, "setFillStyle #00ff00") || contains(rest, "fillRect 0 0 100 100")) << joined(lines);
  }
}

// What counts is the font size on screen. At zoom 0.25 a 12-unit font is 3 pixels tall and becomes
// bars; at one third it is 4 pixels and is drawn as real text, so the limit lies above 3 and not
// above 4.
TEST(Canvas2DRenderer, GreeksTextBelowTheThreshold) {
  struct Case {
    double zoom;
    bool greeked;
  };
  for (const Case& c : {Case{0.25, true}, Case{1.0 / 3, false}}) {
    RendererFixture f(400, 400);
    f.zoom(c.zoom);
    f.add("text", R"({"x":0,"y":0,"width":400,"height":60,"characters":"Hello world","style":{"fontSize":12,"lineHeight":20,"lineHeightUnit":"px"}})");
    const std::vector<std::string>& lines = f.render();
    EXPECT_EQ(countPrefix(lines, "fillText") == 0, c.greeked) << c.zoom << "\n" << joined(lines);
    if (c.greeked) {
      // Three 20-unit lines: bars 92 % wide and 12 · 0.62 tall, in screen pixels.
      EXPECT_TRUE(contains(lines, "setFillStyle #8a8f98")) << joined(lines);
      // The trailing space pins x to exactly 0. In the next expectation, 400 · 0.25 · 0.92 = 92 is
      // the width, 12 · 0.62 · 0.25 = 1.86 the height, and y = 5 is one line height, 20 · 0.25.
      EXPECT_EQ(countPrefix(lines, "fillRect 0 "), 4u) << joined(lines);  // the background too
      EXPECT_TRUE(contains(lines, "fillRect 0 5 92 1.86")) << joined(lines);
    }
  }
}

// Again 12 · 0.25 = 3 pixels, so the text turns into bars. They take the text's own fill, where
// the previous test, with no fills given, expects the grey #8a8f98.
TEST(Canvas2DRenderer, GreeksInTheTextFillColour) {
  RendererFixture f(400, 400);
  f.zoom(0.25);
  std::string json = std::string(R"({"width":100,"height":20,"characters":"Hi","style":{"fontSize":12},"fills":)") + RED + "}";
  f.add("text", json.c_str());
  const std::vector<std::string>& lines = f.render();
  EXPECT_TRUE(contains(lines, "setFillStyle #ff0000")) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "fillText"), 0u);
}

// At this size strokes, shadows and shape details are skipped and the item becomes one filled box.
// A side below 0.75 pixels is widened to 0.75, so 0.2 × 0.1 is drawn as 0.75 × 0.75 and does not
// fade away. Each such item counts in stats().blocks.
TEST(Canvas2DRenderer, DrawsTinyItemsAsBoxesWhateverTheirStrokesAndEffects) {
  RendererFixture f;
  std::string json = std::string(R"({"x":10,"y":20,"width":1.5,"height":1.5,"fills":)") + RED +
                     R"(,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":3}],)"
                     R"("effects":[{"type":"drop-shadow","color":{"r":0,"g":0,"b":0},"opacity":0.5,"offset":{"x":2,"y":2},"blur":4,"spread":0}]})";
  f.add("rectangle", json.c_str());
  f.add("rectangle", R"({"x":30,"y":20,"width":0.2,"height":0.1,"fills":[{"type":"solid","color":{"r":0,"g":0,"b":1}}]})");
  const std::vector<std::string>& lines = f.render();
  // Searching after the colour change ties the box to its fill: the rectangle must follow the red
  // style, not merely occur somewhere in the frame.
  EXPECT_TRUE(contains(after(lines, "setFillStyle #ff0000"), "fillRect 10 20 1.5 1.5")) << joined(lines);
  EXPECT_TRUE(contains(lines, "fillRect 30 20 0.75 0.75")) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "stroke"), 0u) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "setShadow"), 0u) << joined(lines);
  EXPECT_EQ(f.renderer->stats().blocks, 2u);
}

// A lone solid fill can go out as one fillRect in screen pixels. The view's origin is (5, 5) at
// zoom 2, so the corner lands at (10 − 5) · 2 = 10 and the size 30 × 20 becomes 60 × 40. A corner
// radius, a stroke, an effect or a blend mode each rule the shortcut out, and that exact line must
// then be absent.
TEST(Canvas2DRenderer, FillsPlainRectanglesAsScreenBoxes) {
  struct Case {
    const char* extra;
    bool plain;
  };
  const Case cases[] = {
      {"", true},
      {R"(,"cornerRadius":[4,0,0,0])", false},
      {R"(,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":1}])", false},
      {R"(,"effects":[{"type":"layer-blur","radius":2,"visible":true}])", false},
      {R"(,"blendMode":"multiply")", false},
  };
  for (const Case& c : cases) {
    RendererFixture f;
    f.zoom(2, 5, 5);
    std::string json = std::string(R"({"x":10,"y":10,"width":30,"height":20,"fills":)") + RED + c.extra + "}";
    f.add("rectangle", json.c_str());
    const std::vector<std::string>& lines = f.render();
    EXPECT_EQ(contains(lines, "fillRect 10 10 60 40"), c.plain) << c.extra << "\n" << joined(lines);
  }
}

// The arrowhead is a filled shape, not a line cap. The line is stroked with dashes and butt ends,
// then the dash is cleared and the head filled in the stroke's colour. Drawn with the dash pattern
// still set, or once for each dash, the head would fail the checks on "dash []" and on a single
// fill.
TEST(Canvas2DRenderer, DashedTriangleCapDrawsOneSolidArrowhead) {
  RendererFixture f;
  f.add("line", R"({"x":10,"y":50,"width":100,"height":0,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},)"
                R"("weight":2,"align":"center","cap":"triangle","dash":[6,3],"dashCap":"none"}]})");
  f.surface->logStates(true);
  const std::vector<std::string>& lines = f.render();
  std::vector<std::string> strokes = withPrefix(lines, "stroke |");
  ASSERT_EQ(strokes.size(), 1u) << joined(lines);
  EXPECT_NE(strokes[0].find("dash [6 3]"), std::string::npos) << strokes[0];
  EXPECT_TRUE(contains(lines, "setLineCap butt")) << joined(lines);
  // The head has to come after the line, so fills are counted from the stroke onwards; this also
  // leaves out any fill made earlier in the frame.
  std::vector<std::string> tail = after(lines, "stroke |");
  std::vector<std::string> fills = withPrefix(tail, "fill |");
  ASSERT_EQ(fills.size(), 1u) << joined(lines);
  EXPECT_NE(fills[0].find("dash []"), std::string::npos) << fills[0];
  EXPECT_NE(fills[0].find("fill #000000"), std::string::npos) << fills[0];
  // The arrowhead's tip is the line's end.
  EXPECT_TRUE(contains(tail, "moveTo 100 0")) << joined(tail);
}

// The surface takes a miter limit as a ratio while the node stores an angle: limit = 1 / sin(angle
// / 2), so 60° gives 1 / sin 30° = 2. The last call of the frame must be a restore, so that cap,
// join and dash do not leak into what is drawn next.
TEST(Canvas2DRenderer, DashCapsFollowTheStroke) {
  RendererFixture f;
  f.add("line", R"({"x":10,"y":50,"width":100,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},)"
                R"("weight":2,"dash":[6,3],"dashCap":"round","join":"bevel","miterAngle":60}]})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_TRUE(contains(lines, "setLineCap round")) << joined(lines);
  EXPECT_TRUE(contains(lines, "setLineJoin bevel")) << joined(lines);
  EXPECT_TRUE(contains(lines, "setMiterLimit 2")) << joined(lines);
  EXPECT_EQ(lines.back().substr(0, 7), "restore");
}

// Two bands of 3 share the inside stroke of 6, each stroked along its own centre line. The outer
// one is inset by 1.5, giving 60 − 3 = 57 by 40 − 3 = 37, and the inner one by 3 + 1.5 = 4.5,
// giving 51 by 31.
TEST(Canvas2DRenderer, StrokesBandsAndSides) {
  RendererFixture f;
  f.surface->logStates(true);
  f.add("rectangle", R"({"x":10,"y":10,"width":60,"height":40,"strokes":[{"paint":{"type":"solid","color":{"r":0.5,"g":0.5,"b":0.5}},)"
                     R"("weight":6,"style":"groove","align":"inside"}]})");
  const std::vector<std::string>& bands = f.render();
  std::vector<std::string> strokes = withPrefix(bands, "stroke |");
  ASSERT_EQ(strokes.size(), 2u) << joined(bands);
  // Groove: the outer half darkened, the inner half lightened, each half as wide.
  EXPECT_NE(strokes[0].find("width 3"), std::string::npos) << strokes[0];
  EXPECT_NE(strokes[1].find("width 3"), std::string::npos) << strokes[1];
  EXPECT_TRUE(contains(bands, "rect 1.5 1.5 57 37")) << joined(bands);
  EXPECT_TRUE(contains(bands, "rect 4.5 4.5 51 31")) << joined(bands);
  EXPECT_NE(strokes[0].find("stroke #"), std::string::npos);
  // Compares the state text from the stroke colour onwards. The widths have just been found equal,
  // so it is the lighter and darker shades that are expected to set the bands apart.
  EXPECT_NE(strokes[0].substr(strokes[0].find("stroke #")), strokes[1].substr(strokes[1].find("stroke #")));

  // Side weights replace the common weight of 1. Each side is stroked as a whole rectangle inset
  // by half its weight, 2 for the top and 1 for the bottom, and the clip keeps just that side of
  // it. Left and right have weight 0 and produce no stroke at all.
  RendererFixture g;
  g.add("rectangle", R"({"x":10,"y":10,"width":60,"height":40,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},)"
                     R"("weight":1,"align":"inside","sides":{"top":4,"right":0,"bottom":2,"left":0}}]})");
  const std::vector<std::string>& sides = g.render();
  // Two sides with weight, each clipped to its own region and stroked at its own inset.
  EXPECT_EQ(countPrefix(sides, "clip"), 2u) << joined(sides);
  EXPECT_TRUE(contains(sides, "rect 2 2 56 36")) << joined(sides);
  EXPECT_TRUE(contains(sides, "rect 1 1 58 38")) << joined(sides);
  EXPECT_TRUE(contains(sides, "setLineWidth 4")) << joined(sides);
  EXPECT_EQ(countPrefix(sides, "save"), countPrefix(sides, "restore"));
}

// Widths and dashes are divided by the zoom, as the transform multiplies them again: 0.5 · 2 is a
// 1-pixel line and a dash of 1 is 2 pixels long on screen. Each item gives its outline first and
// its dashed box second, so strokes[2] is the outline of the hidden ellipse.
TEST(Canvas2DRenderer, OutlineViewStrokesOutlinesOnly) {
  RendererFixture f;
  f.zoom(2);
  f.options.outlines = OutlineView{true, true};
  f.surface->logStates(true);
  std::string json = std::string(R"({"x":10,"y":10,"width":20,"height":10,"fills":)") + RED + "}";
  f.add("rectangle", json.c_str());
  f.add("ellipse", R"({"x":40,"y":10,"width":20,"height":10,"visible":false})");
  f.add("group", R"({"x":0,"y":0,"width":100,"height":100})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_EQ(countPrefix(lines, "fill |"), 0u) << joined(lines);
  std::vector<std::string> strokes = withPrefix(lines, "stroke |");
  ASSERT_EQ(strokes.size(), 4u) << "two outlines and two dashed boxes; nothing for the group\n" << joined(lines);
  EXPECT_NE(strokes[0].find("alpha 1 fill #ffffff stroke #5b6470 width 0.5 dash []"), std::string::npos) << strokes[0];
  EXPECT_NE(strokes[1].find("dash [1 1]"), std::string::npos) << strokes[1];
  EXPECT_NE(strokes[2].find("alpha 0.4"), std::string::npos) << "hidden nodes at 40 %\n" << strokes[2];
}

// The child makes the mask's clip active while the items are drawn. "clips 0" in the first
// expectation says the outline is stroked with no clip in force, so an outline cannot be cut off
// by the content it surrounds. Frame outlines are solid and mask outlines dashed.
TEST(Canvas2DRenderer, OutlinesFramesAndMasksOnTop) {
  RendererFixture f;
  f.options.frameOutlines = true;
  f.options.maskOutlines = true;
  f.surface->logStates(true);
  f.add("frame", R"({"x":10,"y":10,"width":50,"height":50})");
  f.add("rectangle", R"({"x":20,"y":20,"width":10,"height":10,"isMask":true})");
  f.add("rectangle", R"({"x":20,"y":20,"width":30,"height":30,"fills":[{"type":"solid","color":{"r":0,"g":0,"b":1}}]})", 1, {"n2"});
  const std::vector<std::string>& lines = f.render();
  std::vector<std::string> strokes = withPrefix(lines, "stroke |");
  ASSERT_EQ(strokes.size(), 2u) << joined(lines);
  EXPECT_NE(strokes[0].find("stroke rgba(139,92,246,0.55) width 1 dash [] shadow transparent 0 0 0 blur 0 clips 0"),
            std::string::npos) << strokes[0];
  EXPECT_NE(strokes[1].find("stroke rgba(236,72,153,0.75) width 1 dash [4 3]"), std::string::npos) << strokes[1];
}

// The copy is smaller by a power of two but keeps more pixels than are shown. At zoom 0.05 the
// image covers 400 pixels and the copy has 8000 / 8 = 1000; at 0.01 it covers 80 and the copy has
// 8000 / 32 = 250. At 0.2 it still covers 1600 pixels, and the original is used, as it is whenever
// previews are turned off.
TEST(Canvas2DRenderer, LargeImagesSeenSmallUseAReducedCopy) {
  struct Case {
    double zoom;
    bool preview;
    int copy;
  };
  for (const Case& c : {Case{0.05, true, 1000}, Case{0.05, false, 0}, Case{0.2, true, 0}, Case{0.01, true, 250}}) {
    RendererFixture f(1000, 1000);
    f.zoom(c.zoom);
    f.options.previewRasterImages = c.preview;
    auto image = std::make_shared<RecordingImage>(8000, 8000);
    f.options.resolveImage = [&](std::string_view) { return image; };
    f.add("image", R"({"width":8000,"height":8000,"assetId":"big","scaleMode":"stretch"})");
    const std::vector<std::string>& lines = f.render();
    std::string created = "createSurface " + std::to_string(c.copy) + " " + std::to_string(c.copy);
    EXPECT_EQ(countPrefix(lines, "createSurface"), c.copy ? 1u : 0u) << c.zoom << "\n" << joined(lines);
    if (!c.copy) {
      EXPECT_EQ(countPrefix(lines, "createPattern pattern1 8000x8000"), 1u) << joined(lines);
      // Besides ending the case, this keeps a copy size of 0 away from the division below.
      continue;
    }
    EXPECT_TRUE(contains(lines, created + " -> 1")) << joined(lines);
    EXPECT_TRUE(contains(lines, "[surface 1] setImageSmoothing on high")) << joined(lines);
    int factor = 8000 / c.copy;
    std::string scale = std::to_string(factor);
    // The pattern is enlarged by the same factor, so the small copy still covers the item's 8000
    // units and the placement does not depend on which bitmap is used.
    EXPECT_TRUE(contains(lines, "setPatternTransform pattern1 " + scale + " 0 0 " + scale + " 0 0")) << joined(lines);
    // The next frame reuses the copy.
    EXPECT_EQ(countPrefix(f.render(), "createSurface"), 0u);
  }
}

// The blur is costly at a large σ, so it runs on a smaller copy with σ divided by the same factor.
// The surface is 400 × 400 because 200 units at density 2 are that many device pixels.
TEST(Canvas2DRenderer, BackgroundBlurOfLargeRadiusRunsOnAReducedCopy) {
  RendererFixture f(200, 200, 2);
  f.add("rectangle", R"({"x":40,"y":40,"width":50,"height":50,"fills":[{"type":"solid","color":{"r":1,"g":1,"b":1},"opacity":0.5}],)"
                     R"("effects":[{"type":"background-blur","radius":30,"visible":true}]})");
  const std::vector<std::string>& lines = f.render();
  // σ = 30 / 2 · zoom 1 · dpr 2 = 30 device pixels: reduced by 3, blurred with σ 10.
  EXPECT_TRUE(contains(lines, "[surface 1] setBlurFilter 10")) << joined(lines);
  // The region: device bounds 80..180 grown by 8 + 90 pixels and clamped, 0..278, reduced
  // to 93 pixels plus a pixel of margin on each side, and drawn back three times larger.
  EXPECT_TRUE(contains(lines, "[surface 1] drawImage 400x400 0 0 278 278 1 1 92.667 92.667")) << joined(lines);
  // The margin of one reduced pixel is 3 device pixels, which is why the copy returns at −3. Its
  // size follows from 278 / 3 = 92.67, rounded up to 93, plus 2 for the margin: 95 · 3 = 285.
  EXPECT_TRUE(contains(lines, "drawImage 95x95 0 0 95 95 -3 -3 285 285")) << joined(lines);
  // The enlarged copy is a rectangle larger than the item; the single clip confines it to the
  // item's shape.
  EXPECT_EQ(countPrefix(lines, "clip"), 1u) << joined(lines);
}

// A radius of 16 gives σ 16 / 2 = 8. The 100 × 100 layer is halved to 50 × 50, and its pixels are
// read and written back once each, so the slow per-pixel work touches a quarter of the pixels. No
// call to the filter may appear, since this surface does not offer it.
TEST(Canvas2DRenderer, BlursWithoutAFilterInSoftware) {
  RecordingOptions noFilter;
  noFilter.canBlur = false;
  RendererFixture f(100, 100, 1, noFilter);
  f.add("rectangle", R"({"x":40,"y":40,"width":20,"height":20,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
                     R"("effects":[{"type":"layer-blur","radius":16,"visible":true}]})");
  const std::vector<std::string>& lines = f.render();
  // σ 8 > 4: reduced by 2, blurred in software, put back and drawn scaled up.
  EXPECT_EQ(countPrefix(lines, "setBlurFilter"), 0u) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "[surface 2] getImageData 0 0 50 50"), 1u) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "[surface 2] putImageData 50x50"), 1u) << joined(lines);
  EXPECT_TRUE(contains(lines, "drawImage 50x50 0 0 50 50 0 0 100 100")) << joined(lines);
}

// The item asks for a layer blur, a background blur and half opacity together, so each missing
// ability meets all three. What cannot be done is left out, while the item itself still has to
// appear.
TEST(Canvas2DRenderer, DegradesWhereTheSurfaceLacksWhatEffectsNeed) {
  struct Case {
    const char* what;
    RecordingOptions surface;
    const char* expected;  // a line the frame must hold
    const char* absent;    // a prefix no line may start with
  };
  RecordingOptions noSurfaces, noPixels, noBlur;
  noSurfaces.canCreateSurfaces = false;
  // The filter is switched off as well because a blur done by the filter does not need to read
  // pixels; the lack of pixel access would otherwise not matter.
  noPixels.canBlur = false;
  noPixels.canReadPixels = false;
  noBlur.canBlur = false;
  const Case cases[] = {
      // Without off-screen surfaces the layer is drawn directly, at the item's opacity.
      {"no surfaces", noSurfaces, "setGlobalAlpha 0.5", "drawImage"},
      // Without a filter or pixels the layer is copied back unblurred.
      {"no pixels", noPixels, "drawImage 100x100 0 0 100 100 0 0 100 100", "getImageData"},
      // Without a filter the soft blur reads, blurs and writes pixels (σ 8: halved).
      {"no filter", noBlur, "[surface 2] putImageData 50x50 0 0", "setBlurFilter"},
  };
  for (const Case& c : cases) {
    RendererFixture f(100, 100, 1, c.surface);
    f.add("rectangle", R"({"x":40,"y":40,"width":20,"height":20,"opacity":0.5,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
                       R"("effects":[{"type":"layer-blur","radius":16},{"type":"background-blur","radius":8}]})",
          0.5);
    const std::vector<std::string>& lines = f.render();
    EXPECT_TRUE(contains(lines, c.expected)) << c.what << "\n" << joined(lines);
    EXPECT_EQ(countPrefix(lines, c.absent), 0u) << c.what << "\n" << joined(lines);
    // A fallback may leave the drawing code early; balanced counts show that it still gives back
    // the state it saved.
    EXPECT_EQ(countPrefix(lines, "save"), countPrefix(lines, "restore")) << c.what;
  }
}

// A full ring is two separate closed circles. Joined into one contour they would need a line from
// the outer to the inner edge, and a stroke would make it visible, so no lineTo is allowed. A half
// ring does need its two ends, and is therefore one closed contour running along both arcs.
TEST(Canvas2DRenderer, StrokesRingsWithoutRadialLines) {
  struct Case {
    const char* arc;
    std::size_t contours;
  };
  for (const Case& c : {Case{R"("innerRadius":0.5)", 2}, Case{R"("innerRadius":0.5,"arcStart":0,"arcSweep":3.14159)", 1}}) {
    RendererFixture f;
    std::string json = std::string(R"({"x":10,"y":10,"width":80,"height":80,)") + c.arc +
                       R"(,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":2,"align":"center"}]})";
    f.add("ellipse", json.c_str());
    const std::vector<std::string>& lines = f.render();
    // Cuts out the calls between the last stroke setting and the stroke itself, which leaves just
    // the outline's path. The search for "stroke" is for the whole line, so states must not be
    // logged in this test.
    std::vector<std::string> path = after(lines, "setMiterLimit");
    path = std::vector<std::string>(path.begin(), std::find(path.begin(), path.end(), "stroke"));
    EXPECT_EQ(countPrefix(path, "moveTo"), c.contours) << joined(path);
    EXPECT_EQ(countPrefix(path, "closePath"), c.contours) << joined(path);
    if (c.contours == 2) {
      EXPECT_EQ(countPrefix(path, "lineTo"), 0u) << joined(path);
    }
  }
}

// The canvas transform does not scale shadows, so the renderer multiplies them by the zoom of 2
// itself: blur 4 and offset (1, 2) become 8 and (2, 4), and the inner shadow's 2 and (0, 3) become
// 4 and (0, 6). The first drop shadow is set twice, once for each of the two fills.
TEST(Canvas2DRenderer, DrawsShadowsPerFillAndInnerShadowsInside) {
  RendererFixture f;
  f.zoom(2);
  f.add("rectangle", R"({"width":40,"height":30,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}},{"type":"solid","color":{"r":0,"g":1,"b":0},"opacity":0.5}],)"
                     R"("effects":[{"type":"drop-shadow","color":{"r":0,"g":0,"b":0},"opacity":0.25,"offset":{"x":1,"y":2},"blur":4,"spread":3},)"
                     R"({"type":"drop-shadow","color":{"r":1,"g":0,"b":0},"opacity":1,"offset":{"x":9,"y":9},"blur":0},)"
                     R"({"type":"inner-shadow","color":{"r":0,"g":0,"b":1},"opacity":1,"offset":{"x":0,"y":3},"blur":2,"spread":0}]})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_EQ(countPrefix(lines, "setShadow rgba(0,0,0,0.250) 8 2 4"), 2u) << joined(lines);
  EXPECT_TRUE(contains(lines, "setShadow #0000ff 4 0 6")) << joined(lines);
  EXPECT_TRUE(contains(lines, "fill evenodd")) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "setShadow #ff0000"), 0u) << "only the first drop shadow";
}

TEST(Canvas2DRenderer, PartialRepaintClipsToWholeDevicePixels) {
  RendererFixture f(100, 100, 2);
  f.options.clip = Rectangle{10.2, 10.2, 20.1, 5};
  f.add("rectangle", R"({"x":50,"y":50,"width":10,"height":10,"cornerRadius":[1,1,1,1],"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})");
  f.add("rectangle", R"({"x":12,"y":12,"width":10,"height":10,"cornerRadius":[1,1,1,1],"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_TRUE(contains(lines, "rect 10 10 20.5 5.5")) << joined(lines);
  EXPECT_EQ(f.renderer->stats().culled, 1u);
  EXPECT_EQ(f.renderer->stats().drawn, 1u);
}

// Alpha 80 in hex is 128 / 255, about 0.502, so the grey contributes the other 0.498, which alone
// is the 7a7a7b of the black case. Red adds 128 to the first channel: 122 + 128 = 250, or fa.
// Opaque colours and names such as "red" pass through unchanged.
TEST(Canvas2DRenderer, OpaqueSurfacesShowTranslucentBackgroundsOverTheCanvasGrey) {
  EXPECT_EQ(opaqueCanvasBackground("#ff000080"), "#fa7a7b");
  EXPECT_EQ(opaqueCanvasBackground("#123456"), "#123456");
  EXPECT_EQ(opaqueCanvasBackground("red"), "red");
  EXPECT_TRUE(isDark("#000"));
  EXPECT_TRUE(isDark("#1e1e1e"));
  EXPECT_FALSE(isDark("#ffffff"));
  // Text that is no colour, and black with zero alpha, both count as not dark, so callers need no
  // check of their own for them.
  EXPECT_FALSE(isDark("not a colour"));
  EXPECT_FALSE(isDark("#00000000"));
  RendererFixture f;
  f.options.background = "#00000080";
  const std::vector<std::string>& lines = f.render();
  EXPECT_TRUE(contains(lines, "setFillStyle #7a7a7b")) << joined(lines);
}

// An unknown name falls back to normal painting instead of failing, so a document with a mode the
// renderer does not know still draws.
TEST(Canvas2DRenderer, MapsBlendModes) {
  EXPECT_EQ(blendToComposite("normal"), CompositeOperation::sourceOver);
  EXPECT_EQ(blendToComposite("color-dodge"), CompositeOperation::colorDodge);
  EXPECT_EQ(blendToComposite("luminosity"), CompositeOperation::luminosity);
  EXPECT_EQ(blendToComposite("bogus"), CompositeOperation::sourceOver);
}

// The overhang is how far painting may reach beyond the item's box, and the clip decision relies
// on it. Too small a value would drop a clip that is needed. With side weights the largest one
// counts, here 7, and hidden effects count nothing. Text and background blur give infinity, so no
// finite frame can contain them and their clip stays.
TEST(Canvas2DRenderer, MeasuresOverhang) {
  struct Case {
    const char* type;
    const char* json;
    double overhang;
  };
  const Case cases[] = {
      {"rectangle", R"({})", 0},
      {"rectangle", R"({"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":3}]})", 3},
      {"rectangle", R"({"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":1,"sides":{"top":1,"right":7,"bottom":1,"left":1}}]})", 7},
      {"rectangle", R"({"effects":[{"type":"layer-blur","radius":5}]})", 10},
      {"rectangle", R"({"effects":[{"type":"drop-shadow","offset":{"x":-2,"y":3},"blur":4,"spread":1}]})", 14},
      {"rectangle", R"({"effects":[{"type":"drop-shadow","visible":false,"offset":{"x":-2,"y":3},"blur":4,"spread":1}]})", 0},
      {"rectangle", R"({"effects":[{"type":"background-blur","radius":5}]})", INFINITY},
      {"text", R"({})", INFINITY},
  };
  for (const Case& c : cases) {
    RendererFixture f;
    DrawItem& item = f.add(c.type, c.json);
    EXPECT_EQ(overhangOf(item), c.overhang) << c.json;
  }
  RendererFixture f;
  Node node = createNode("s", "rectangle", parseJson(R"({"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":3}]})"));
  // The matrix turns by 90° and scales the axes by 2 and 2.5. The larger scale is used, so a
  // stroke of 3 reaches 3 · 2.5 = 7.5 in the scene.
  DrawItem& scaled = f.addWithWorld(std::move(node), Matrix{0, 2, -2.5, 0, 0, 0});
  EXPECT_EQ(overhangOf(scaled), 7.5);
  // An ancestor scaled later changes the world record in place, not the item's epoch.
  f.worlds.back() = Matrix{4, 0, 0, 4, 0, 0};
  // With the scale now 4 the result has to be 3 · 4 = 12. A value remembered for the epoch alone
  // would still be 7.5, so the world matrix must be taken into account on each call.
  EXPECT_EQ(overhangOf(scaled), 12);
}

// The first two blurs are passed over, one for its radius of 0 and one for being hidden, so 6 is
// found. σ is half the radius. A blur needs a layer even at full opacity, because it works on the
// finished picture of the item.
TEST(Canvas2DRenderer, FindsBlurRadii) {
  Node node = createNode("b", "rectangle", parseJson(R"({"effects":[{"type":"layer-blur","radius":0},{"type":"layer-blur","radius":3,"visible":false},)"
                                                     R"({"type":"layer-blur","radius":6},{"type":"background-blur","radius":2}]})"));
  EXPECT_EQ(layerBlurOf(node), 6);
  EXPECT_EQ(backgroundBlurOf(node), 2);
  EXPECT_EQ(blurSigma(6), 3);
  EXPECT_TRUE(needsOwnLayer(node, 1));
}

TEST(Canvas2DRenderer, PresentsAnotherSurfaceUnchanged) {
  RendererFixture f;
  RecordingImage buffer(200, 200);
  // Drops the calls already recorded while the fixture was set up, since the whole list is
  // compared below and one extra line would fail it.
  f.surface->clearLines();
  f.renderer->present(buffer);
  const std::vector<std::string> expected = {"save", "setTransform 1 0 0 1 0 0", "setGlobalAlpha 1", "setCompositeOperation 1",
                                             "drawImage 200x200 0 0 200 200 0 0 200 200", "restore"};
  EXPECT_EQ(f.surface->lines(), expected);
}

// Items whose image cannot be found get a grey box, and the 50-unit one also an outline that the
// 30-unit one is too small for. In "fit" mode the 100 × 50 image is scaled by min(50 / 100, 50 /
// 50) = 0.5 to 50 × 25 and centred, (50 − 25) / 2 = 12.5 down. Its opacity goes through the global
// alpha.
TEST(Canvas2DRenderer, DrawsImagePlaceholdersAndPatterns) {
  RendererFixture f;
  f.add("image", R"({"x":10,"y":10,"width":50,"height":50,"assetId":"missing"})");
  f.add("image", R"({"x":100,"y":10,"width":30,"height":30,"assetId":"missing"})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_EQ(countPrefix(lines, "setFillStyle #e6e8eb"), 2u) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "setStrokeStyle #c3c8ce"), 1u) << "only the larger one is outlined\n" << joined(lines);

  RendererFixture g;
  auto image = std::make_shared<RecordingImage>(100, 50);
  g.options.resolveImage = [&](std::string_view id) { return id == "photo" ? image : nullptr; };
  g.add("rectangle", R"({"width":50,"height":50,"fills":[{"type":"image","assetId":"photo","scaleMode":"fit","opacity":0.5}]})");
  const std::vector<std::string>& shown = g.render();
  EXPECT_TRUE(contains(shown, "createPattern pattern1 100x50 no-repeat")) << joined(shown);
  EXPECT_TRUE(contains(shown, "setPatternTransform pattern1 0.5 0 0 0.5 0 12.5")) << joined(shown);
  EXPECT_TRUE(contains(shown, "setGlobalAlpha 0.5")) << joined(shown);
}

// Adjusted colours need new pixels, so an image of the same 4 × 2 size is created from them and
// used for the pattern. The second frame must not create it again, because redoing every pixel in
// each frame would be slow.
TEST(Canvas2DRenderer, AdjustsImageColoursThroughACache) {
  RendererFixture f;
  auto image = std::make_shared<RecordingImage>(4, 2);
  f.options.resolveImage = [&](std::string_view) { return image; };
  f.add("rectangle", R"({"width":50,"height":50,"fills":[{"type":"image","assetId":"photo","scaleMode":"tile","adjustments":{"exposure":0.5}}]})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_TRUE(contains(lines, "createImage 4x2")) << joined(lines);
  EXPECT_TRUE(contains(lines, "createPattern pattern1 4x2 repeat")) << joined(lines);
  EXPECT_EQ(countPrefix(f.render(), "createImage"), 0u);
}

// The underline is a filled box drawn after the text, as wide as the measured run: 64 pixels for
// eight characters. Letter spacing is surface state and is put back to 0, or text drawn later
// would be spaced out too.
TEST(Canvas2DRenderer, DrawsTextRunsWithFontsAndDecorations) {
  RendererFixture f;
  f.add("text", R"({"x":10,"y":10,"width":200,"height":30,"characters":"Hi there","style":{"fontSize":16,"decoration":"underline","letterSpacing":1}})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_EQ(countPrefix(lines, "fillText"), 1u) << joined(lines);
  EXPECT_TRUE(contains(lines, "setFont 400 16px \"Inter\", sans-serif")) << joined(lines);
  EXPECT_TRUE(contains(lines, "setLetterSpacing 1")) << joined(lines);
  std::vector<std::string> tail = after(lines, "fillText");
  EXPECT_TRUE(contains(tail, "fillRect 0 19.44 64 1")) << "the underline\n" << joined(lines);
  EXPECT_TRUE(contains(tail, "setLetterSpacing 0")) << joined(lines);
  // The layout measured through the surface is kept: the next frame only sets the font to draw.
  std::vector<std::string> next = f.render();
  EXPECT_EQ(countPrefix(next, "setFont"), 1u) << joined(next);
}

// Dots and lines appear from different zooms on, so a far view does not turn into a solid tint. At
// zoom 1 a step of 20 gives the positions 0, 20, … 100, six on each axis, and 6 · 6 = 36 dots.
TEST(Canvas2DRenderer, DrawsGridsOnlyWhereTheyShow) {
  struct Case {
    double zoom;
    bool dots, lines;
  };
  for (const Case& c : {Case{0.1, false, false}, Case{1, true, false}, Case{4, true, true}}) {
    RendererFixture f(100, 100);
    f.zoom(c.zoom);
    f.options.dotGrid = 10;
    f.options.showGrid = true;
    const std::vector<std::string>& lines = f.render();
    EXPECT_EQ(contains(lines, "setFillStyle rgba(15,18,22,0.18)"), c.dots) << c.zoom;
    EXPECT_EQ(contains(lines, "setStrokeStyle rgba(0,0,0,0.08)"), c.lines) << c.zoom;
    if (c.zoom == 1) {
      EXPECT_EQ(countPrefix(lines, "arc "), 36u) << "a step of 20 units (10 doubled), 0..100 on both axes";
    }
  }
}

// Someone editing must see all of the text, so maxLines and truncation are ignored for the item
// whose id is in options.untruncated. The ellipsis, written here as its UTF-8 bytes, is drawn by a
// fillText of its own, which makes two calls for the one truncated line.
TEST(Canvas2DRenderer, DrawsTheTextBeingEditedWithoutLineLimits) {
  for (bool editing : {false, true}) {
    RendererFixture f;
    f.add("text", R"({"width":150,"height":100,"characters":"one\ntwo\nthree","maxLines":1,"truncate":true,"style":{"fontSize":16}})");
    if (editing) f.options.untruncated = "n1";
    const std::vector<std::string>& lines = f.render();
    // Truncated: the first line and its ellipsis; being edited: all three lines.
    EXPECT_EQ(countPrefix(lines, "fillText"), editing ? 3u : 2u) << joined(lines);
    EXPECT_EQ(countPrefix(lines, "fillText \xE2\x80\xA6"), editing ? 0u : 1u) << joined(lines);
  }
}

TEST(Canvas2DRenderer, DropsTextLayoutsLeftUndrawn) {
  RendererFixture f;
  f.add("text", R"({"width":200,"height":30,"characters":"Hi there","style":{"fontSize":16}})");
  DrawItems none;
  // Uses the number of setFont calls as a sign of layout work: laying out measures text and sets
  // the font for it, while drawing a kept layout sets it once. The record is cleared first so that
  // only this frame is counted.
  auto fontsSet = [&] {
    f.surface->clearLines();
    f.renderer->render(f.list(), f.viewport, f.options);
    return countPrefix(f.surface->lines(), "setFont");
  };
  const std::size_t laidOut = fontsSet();
  EXPECT_GT(laidOut, 1u) << "measuring sets the font too";
  EXPECT_EQ(fontsSet(), 1u) << "kept";
  // Frames with an empty list let the layout grow old. Somewhere within these 1200 frames it must
  // be dropped, so that text which is no longer shown does not hold memory for good.
  // invalidateTextLayout() then has the same effect at once.
  for (int i = 0; i < 1200; ++i) f.renderer->render(none, f.viewport, f.options);
  EXPECT_EQ(fontsSet(), laidOut) << "dropped after frames without it, laid out again";
  f.renderer->invalidateTextLayout();
  EXPECT_EQ(fontsSet(), laidOut);
}

// The unknown line height unit makes the layout fail. That failure must stay with the one item: it
// draws no text, and the frame goes on to the rectangle behind it in the list.
TEST(Canvas2DRenderer, SkipsTextItCannotLayOut) {
  RendererFixture f;
  f.add("text", R"({"width":100,"height":20,"characters":"Hi","style":{"fontSize":12,"lineHeightUnit":"furlongs"}})");
  f.add("rectangle", R"({"x":50,"y":50,"width":10,"height":10,"cornerRadius":[2,2,2,2],"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}]})");
  const std::vector<std::string>& lines = f.render();
  EXPECT_EQ(countPrefix(lines, "fillText"), 0u);
  EXPECT_TRUE(contains(lines, "setFillStyle #ff0000")) << "later items still draw\n" << joined(lines);
}

// A shaper with one face whose every character advances 10 pixels: no family but the
// generic ones is really there.
class OneFaceShaper final : public TextShaper {
 public:
  // The advance counts bytes, which equals characters for the ASCII text used here. No glyphs are
  // returned, only a width, so a layout can be made although the shaper has no outlines to offer.
  ShapedText shape(std::string_view text, const FontRequest&, double) const override {
    ShapedText shaped;
    shaped.advance = 10.0 * static_cast<double>(text.size());
    return shaped;
  }
  std::optional<double> capHeight(const FontRequest&) const override { return std::nullopt; }
  bool glyphOutline(int, std::uint32_t, PathSink&) const override { return false; }
  bool hasLoadedFace(std::string_view) const override { return false; }
};

// Stored glyphs are used when the family is not loaded and a resolver can supply outlines. Without
// a resolver, or for a generic family such as sans-serif, which any system can stand in for, the
// text is drawn with fillText.
TEST(Canvas2DRenderer, DrawsStoredGlyphsWhereTheFontIsMissing) {
  struct Case {
    const char* family;
    bool resolver;
    bool glyphs;
  };
  const Case cases[] = {{"Missing Sans", true, true}, {"Missing Sans", false, false}, {"sans-serif", true, false}};
  for (const Case& c : cases) {
    OneFaceShaper shaper;
    RendererOptions options;
    options.textShaper = &shaper;
    // The options hold a plain pointer to the shaper. It is declared before the fixture and so is
    // destroyed after the renderer that uses it.
    RendererFixture f(200, 200, 1, {}, options);
    int resolved = 0;
    if (c.resolver)
      f.options.resolveGlyph = [&resolved](std::string_view id) -> std::optional<std::string> {
        ++resolved;
        if (id == "0:7") return std::string("M0 0 L0.5 0 L0.5 0.7 Z");
        return std::nullopt;
      };
    std::string json = std::string(R"({"width":100,"height":30,"characters":"A","style":{"fontSize":20,"fontFamily":")") + c.family +
                       R"("},"frozen":{"width":100,"height":30,"family":")" + c.family + R"(","glyphs":[["0:7",2,20,20]]}})";
    f.add("text", json.c_str());
    const std::vector<std::string>& lines = f.render();
    EXPECT_EQ(countPrefix(lines, "fillText"), c.glyphs ? 0u : 1u) << c.family << "\n" << joined(lines);
    if (c.glyphs) {
      // The stored glyph stands at (2, 20) with size 20, and its outline is in units of that size
      // with y pointing up. The point (0.5, 0.7) therefore becomes 2 + 0.5 · 20 = 12 and 20 − 0.7
      // · 20 = 6.
      EXPECT_TRUE(contains(lines, "moveTo 2 20")) << joined(lines);
      EXPECT_TRUE(contains(lines, "lineTo 12 6")) << joined(lines);
      // The glyph path is kept with the text: the next frame resolves nothing again.
      EXPECT_EQ(resolved, 1);
      EXPECT_EQ(countPrefix(f.render(), "fillText"), 0u);
      EXPECT_EQ(resolved, 1);
    }
  }
}

// Every character a 10-pixel square glyph; counts what it is asked to shape.
class SquareShaper final : public TextShaper {
 public:
  // Mutable because shape() is const in the interface, yet the test has to count how often it is
  // called.
  mutable int shaped = 0;
  ShapedText shape(std::string_view text, const FontRequest&, double) const override {
    ++shaped;
    ShapedText out;
    for (std::size_t i = 0; i < text.size(); ++i)
      out.glyphs.push_back(ShapedGlyph{0, 1, static_cast<std::uint32_t>(i), 10.0 * static_cast<double>(i), 0, 10});
    out.advance = 10.0 * static_cast<double>(text.size());
    return out;
  }
  std::optional<double> capHeight(const FontRequest&) const override { return std::nullopt; }
  // One closed contour with a single moveTo, so the number of moveTo calls in a frame equals the
  // number of glyphs outlined.
  bool glyphOutline(int, std::uint32_t, PathSink& sink) const override {
    sink.moveTo(0, 0);
    sink.lineTo(0.5, 0);
    sink.lineTo(0.5, 0.5);
    sink.closePath();
    return true;
  }
  bool hasLoadedFace(std::string_view) const override { return true; }
};

TEST(Canvas2DRenderer, OutlinesTextGlyphsInTheOutlineViewOnce) {
  SquareShaper shaper;
  RendererOptions options;
  options.textShaper = &shaper;
  RendererFixture f(200, 200, 1, {}, options);
  f.options.outlines = OutlineView{};
  f.add("text", R"({"width":100,"height":30,"characters":"Hi","style":{"fontSize":20}})");
  const std::vector<std::string>& lines = f.render();
  // Two characters give two contours. Counting starts at the outline colour, so path calls made
  // before it do not matter.
  EXPECT_EQ(countPrefix(after(lines, "setStrokeStyle #5b6470"), "moveTo"), 2u) << joined(lines);
  EXPECT_EQ(countPrefix(lines, "fillText"), 0u);
  const int shapedOnce = shaper.shaped;
  EXPECT_GT(shapedOnce, 0);
  f.render();
  EXPECT_EQ(shaper.shaped, shapedOnce) << "the outline is kept while the text is unchanged";
}

// The clock advances by 5 at each reading, so a frame lasts 5 ms only if it is read exactly twice,
// at the start and at the end; one more reading in between would give 10. The frame counter goes
// on to 70, while the list of recent times keeps just the last 60.
TEST(Canvas2DRenderer, KeepsFrameStatistics) {
  double now = 0;
  RendererOptions options;
  options.clock = [&] { return now += 5; };
  RendererFixture f(100, 100, 1, {}, options);
  for (int i = 0; i < 70; ++i) f.render();
  EXPECT_EQ(f.renderer->stats().frames, 70u);
  EXPECT_EQ(f.renderer->stats().lastFrameMs, 5);
  EXPECT_EQ(f.renderer->stats().recentFrameMs.size(), 60u);
  EXPECT_EQ(f.renderer->stats().avgFrameMs, 5);
}

}  // namespace
}  // namespace kovra
