// The command surface: what each drawing call writes, what it refuses, the transform kept on
// this side, off-screen surfaces and handles, round trips, and batches that stay whole.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "command-trace.hpp"

namespace kovra {
namespace {

using testing::TraceHost;
using Lines = std::vector<std::string>;

// Each test here drives a real command surface against a host that keeps every command it receives
// as one line of text, then compares those lines with an exact expected list. Drawing calls
// collect in a buffer, and a flush, a question to the host or the end of the last object hands
// them over, with "--" closing a batch. The fixture gives each test a new host and surface, so
// handle numbers start from 1 again. Surfaces, images, gradients and patterns made from one
// surface share its buffer and its numbering, so the position of a line in the list matters as
// much as its text.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

/// A surface of the host with its opening command (the identity transform) already sent.
std::shared_ptr<CommandSurface> openedSurface(const std::shared_ptr<TraceHost>& host, int width = 100, int height = 80) {
  // A new surface already has the identity transform waiting to go out. It is flushed and the
  // trace emptied here so that the tests list only their own commands. The host's failure flag is
  // left as it is, so a failure while opening still shows up in sent().
  auto surface = createCommandSurface(host, width, height);
  surface->flush();
  host->events.clear();
  host->batchWords.clear();
  return surface;
}

// The host must be declared before the surface: members are initialised in declaration order, and
// the surface's initialiser reads the host. Swapping them would pass a null host to openedSurface.
struct CommandSurfaceTest : ::testing::Test {
  std::shared_ptr<TraceHost> host = std::make_shared<TraceHost>();
  std::shared_ptr<CommandSurface> surface = openedSurface(host);

  /// Everything the host has seen, after sending what is buffered.
  Lines sent() {
    // Events pile up over the whole test and are not cleared here, so a later call returns the
    // earlier lines too. Flushing an empty buffer adds no "--", which is why lists that end with a
    // question to the host have no trailing marker.
    surface->flush();
    EXPECT_FALSE(host->failed) << host->failure;
    return host->events;
  }
};

TEST_F(CommandSurfaceTest, WritesEveryCallWithItsOperandsInTableOrder) {
  surface->save();
  surface->setTransform({2, 0, 0, 2, 5, 6});
  surface->setGlobalAlpha(0.5);
  surface->setCompositeOperation(CompositeOperation::multiply);
  surface->setImageSmoothing(false, true);
  surface->setFillColour("#ff0000");
  surface->setStrokeColour("rgba(0,0,255,0.5)");
  surface->beginPath();
  surface->moveTo(1, 2);
  surface->lineTo(3, 4);
  surface->bezierCurveTo(1, 2, 3, 4, 5, 6);
  surface->arc(10, 10, 5, 0, 3.5, true);
  surface->ellipse(10, 10, 5, 4, 0.25, 0, 1, false);
  surface->rect(0, 0, 10, 20);
  surface->closePath();
  surface->fill(FillRule::evenOdd);
  surface->stroke();
  surface->clip(FillRule::nonZero);
  surface->setLineWidth(3);
  surface->setLineCap(LineCap::square);
  surface->setLineJoin(LineJoin::bevel);
  surface->setMiterLimit(4);
  surface->setLineDash({4, 2, 1}, 0.5);
  surface->fillRect(1, 2, 3, 4);
  surface->strokeRect(5, 6, 7, 8);
  surface->clearRect(0, 0, 100, 80);
  surface->setShadow("#00000080", 8, 2, -3);
  surface->setBlurFilter(2.5);
  surface->setFont("700 16px sans-serif");
  surface->setLetterSpacing(1.5);
  surface->fillText("Kovra", 10, 20);
  surface->putImageData(RgbaPixels{1, 2, std::vector<std::uint8_t>(8, 255)}, 4, 5);
  surface->restore();
  // Enumerations and flags arrive as plain numbers, so this list also pins their values: multiply
  // is 4, evenOdd is 1, square and bevel are 2. In the image line, "@0:8" stands for 8 bytes from
  // offset 0, which is 1 x 2 pixels of 4 bytes.
  EXPECT_EQ(sent(), (Lines{"save",
                           "transform 2 0 0 2 5 6",
                           "alpha 0.5",
                           "composite 4",
                           "smoothing 0 1",
                           "fillColour '#ff0000'",
                           "strokeColour 'rgba(0,0,255,0.5)'",
                           "beginPath",
                           "moveTo 1 2",
                           "lineTo 3 4",
                           "bezierCurveTo 1 2 3 4 5 6",
                           "arc 10 10 5 0 3.5 1",
                           "ellipse 10 10 5 4 0.25 0 1 0",
                           "rect 0 0 10 20",
                           "closePath",
                           "fill 1",
                           "stroke",
                           "clip 0",
                           "lineWidth 3",
                           "lineCap 2",
                           "lineJoin 2",
                           "miterLimit 4",
                           "lineDash [4 2 1] 0.5",
                           "fillRect 1 2 3 4",
                           "strokeRect 5 6 7 8",
                           "clearRect 0 0 100 80",
                           "shadow '#00000080' 8 2 -3",
                           "blurFilter 2.5",
                           "font '700 16px sans-serif'",
                           "letterSpacing 1.5",
                           "fillText 'Kovra' 10 20",
                           "putImageData 1 2 @0:8 4 5",
                           "restore",
                           "--"}));
}

// A command refers to a string by its index, and the table stores where each distinct string ends
// in the joined text. "#fff" ends at 4 and "#000" at 8; the empty string adds no characters, so it
// also ends at 8 but still has its own index, 2.
TEST_F(CommandSurfaceTest, EqualStringsShareOneEntryOfABatch) {
  CommandBuffer buffer;
  for (const char* text : {"#fff", "#000", "#fff", "", "#000", ""}) buffer.string(text);
  EXPECT_EQ(buffer.words(), (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(buffer.stringEnds(), (std::vector<std::uint32_t>{4, 8, 8}));
  EXPECT_EQ(stringAt(buffer, 1), "#000");
  EXPECT_EQ(stringAt(buffer, 2), "");
  buffer.clear();
  buffer.string("#000");
  EXPECT_EQ(buffer.words(), (std::vector<std::uint32_t>{0})) << "a new batch starts a new table";

  // Enough strings to grow the table several times, each found again after the growth.
  buffer.clear();
  // The second round must add words but no strings: 6000 words are written for 3000 entries, so
  // word i and word 3000 + i both hold index i.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) buffer.string("#" + std::to_string(i));
  }
  // This stops the test on a wrong count, before the loop below reads entries that might not
  // exist.
  ASSERT_EQ(buffer.stringEnds().size(), 3000u);
  for (std::uint32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(buffer.words()[i], i);
    ASSERT_EQ(buffer.words()[3000 + i], i);
    ASSERT_EQ(stringAt(buffer, i), "#" + std::to_string(i));
  }
}

TEST_F(CommandSurfaceTest, CallsWithBadNumbersWriteNothing) {
  // Besides NaN and infinity, some finite values are refused: negative radii, a negative dash
  // segment, a negative size, and pixel data of 15 bytes where 2 x 2 pixels need 16.
  const std::vector<std::pair<const char*, std::function<void(DrawingSurface&)>>> cases = {
      {"transform", [](DrawingSurface& s) { s.setTransform({1, 0, 0, NaN, 0, 0}); }},
      {"alpha", [](DrawingSurface& s) { s.setGlobalAlpha(NaN); }},
      {"moveTo", [](DrawingSurface& s) { s.moveTo(INF, 0); }},
      {"lineTo", [](DrawingSurface& s) { s.lineTo(0, -INF); }},
      {"bezierCurveTo", [](DrawingSurface& s) { s.bezierCurveTo(0, 0, 0, NaN, 0, 0); }},
      {"arc radius", [](DrawingSurface& s) { s.arc(0, 0, -1, 0, 1); }},
      {"arc angle", [](DrawingSurface& s) { s.arc(0, 0, 1, 0, NaN); }},
      {"ellipse radius", [](DrawingSurface& s) { s.ellipse(0, 0, 1, -2, 0, 0, 1); }},
      {"rect", [](DrawingSurface& s) { s.rect(0, 0, INF, 1); }},
      {"fillRect", [](DrawingSurface& s) { s.fillRect(NaN, 0, 1, 1); }},
      {"lineWidth", [](DrawingSurface& s) { s.setLineWidth(INF); }},
      {"dash segment", [](DrawingSurface& s) { s.setLineDash({1, -1}, 0); }},
      {"dash offset", [](DrawingSurface& s) { s.setLineDash({1, 1}, NaN); }},
      {"shadow", [](DrawingSurface& s) { s.setShadow("#000", NaN, 0, 0); }},
      {"blur", [](DrawingSurface& s) { s.setBlurFilter(INF); }},
      {"text", [](DrawingSurface& s) { s.fillText("a", NaN, 0); }},
      {"putImageData size", [](DrawingSurface& s) { s.putImageData(RgbaPixels{2, 2, std::vector<std::uint8_t>(15)}, 0, 0); }},
      {"resize", [](DrawingSurface& s) { s.resize(-1, 10); }},
  };
  for (const auto& [name, call] : cases) {
    call(*surface);
    surface->flush();
    // The message is evaluated only when the expectation fails, and then the list has at least one
    // line, so front() is valid. Flushing after each call ties a stray command to the case that
    // wrote it.
    EXPECT_TRUE(host->events.empty()) << name << ": " << host->events.front();
    // Without this, one failing case would make all the cases after it fail too.
    host->events.clear();
  }
}

TEST_F(CommandSurfaceTest, SettingsThatWouldChangeNothingAreNotSent) {
  auto gradient = surface->createLinearGradient(0, 0, 1, 0);
  // The second pass repeats the same values and must add nothing, so each setting appears once in
  // the expected list.
  for (int i = 0; i < 2; ++i) {
    surface->setTransform({1, 0, 0, 1, 4, 0});
    surface->setGlobalAlpha(0.5);
    surface->setCompositeOperation(CompositeOperation::screen);
    surface->setImageSmoothing(true, true);
    surface->setFillColour("#123456");
    surface->setStrokeStyle({"", gradient, nullptr});
    surface->setLineWidth(2);
    surface->setLineCap(LineCap::round);
    surface->setLineJoin(LineJoin::round);
    surface->setMiterLimit(4);
    surface->setLineDash({3, 1}, 0);
    surface->setShadow("#000", 4, 1, 1);
    surface->setBlurFilter(0);
    surface->setFont("12px serif");
    surface->setLetterSpacing(0);
  }
  // From here each call changes something and must be sent again: the transform goes back to
  // identity, the dash keeps its segments but moves its offset from 0 to 2, and stroke and fill
  // swap between colour and gradient. The stroke colour equals the earlier fill colour, which must
  // not count as already sent.
  surface->setTransform(IDENTITY);
  surface->setLineDash({3, 1}, 2);
  surface->setStrokeColour("#123456");
  surface->setFillStyle({"", gradient, nullptr});
  EXPECT_EQ(sent(), (Lines{"linearGradient 1 0 0 1 0", "transform 1 0 0 1 4 0", "alpha 0.5", "composite 5",
                           "smoothing 1 1", "fillColour '#123456'", "strokePaint 1", "lineWidth 2", "lineCap 1",
                           "lineJoin 1", "miterLimit 4", "lineDash [3 1] 0", "shadow '#000' 4 1 1", "blurFilter 0",
                           "font '12px serif'", "letterSpacing 0", "transform 1 0 0 1 0 0", "lineDash [3 1] 2",
                           "strokeColour '#123456'", "fillPaint 1", "--"}));
}

// The memory of sent values has to follow the context's own save stack. If the width set inside
// the saved level were still remembered after restore, the second setLineWidth(3) would be skipped
// and the canvas would draw with its old width.
TEST_F(CommandSurfaceTest, WhatWasSentIsKnownPerSavedLevelAndForgottenOnResize) {
  surface->setFillColour("#f00");
  surface->save();
  surface->setFillColour("#00f");
  surface->setLineWidth(3);
  surface->restore();
  surface->setFillColour("#f00");  // the context is back to red
  surface->setLineWidth(3);        // but its line width was never asked for at this level
  // The size is unchanged, yet the resize must still be sent and must still clear what is
  // remembered.
  surface->resize(100, 80);
  surface->setFillColour("#f00");  // a resize resets the context
  EXPECT_EQ(sent(), (Lines{"fillColour '#f00'", "save", "fillColour '#00f'", "lineWidth 3", "restore", "lineWidth 3",
                           "resize 100 80", "fillColour '#f00'", "--"}));
}

TEST_F(CommandSurfaceTest, StartsTheHostsCanvasAtTheIdentityTransform) {
  // The surface is created directly because openedSurface would throw away the very line this test
  // looks for.
  auto freshHost = std::make_shared<TraceHost>();
  auto fresh = createCommandSurface(freshHost, 10, 10);
  fresh->setTransform(IDENTITY);  // already known: not sent again
  fresh->flush();
  EXPECT_EQ(freshHost->events, (Lines{"transform 1 0 0 1 0 0", "--"}));
}

TEST_F(CommandSurfaceTest, KeepsTheTransformThroughSaveRestoreAndResize) {
  const Matrix scaled{2, 0, 0, 2, 0, 0}, moved{1, 0, 0, 1, 7, 8};
  auto expectTransform = [&](const Matrix& m) {
    // The transform is answered from this side: the expected list below has a single "--" at its
    // end, so asking for it does not send the buffer.
    Matrix got = surface->getTransform();
    EXPECT_EQ((std::vector<double>{got.a, got.b, got.c, got.d, got.e, got.f}),
              (std::vector<double>{m.a, m.b, m.c, m.d, m.e, m.f}));
  };
  surface->setTransform(scaled);
  surface->save();
  surface->setTransform(moved);
  // A refused transform must leave the kept one alone as well as write nothing; otherwise
  // getTransform would differ from what the host has.
  surface->setTransform({NaN, 0, 0, 1, 0, 0});
  expectTransform(moved);
  surface->restore();
  expectTransform(scaled);
  surface->restore();  // nothing saved: does nothing, and is not sent
  expectTransform(scaled);
  surface->save();
  surface->resize(30, 20);
  expectTransform(IDENTITY);
  surface->restore();  // the resize dropped the saved state
  expectTransform(IDENTITY);
  EXPECT_EQ(surface->width(), 30);
  EXPECT_EQ(sent(), (Lines{"transform 2 0 0 2 0 0", "save", "transform 1 0 0 1 7 8", "restore", "save",
                           "resize 30 20", "--"}));
}

// A "surface N" line is written when the target differs from the previous drawing command's, with
// 0 for the page's canvas. Surfaces and images draw from one number sequence, so the layer is 1
// and the image 2. The short form of drawImage is written out in full: the whole 20 x 10 source,
// then the same size at 3, 4.
TEST_F(CommandSurfaceTest, CommandsOnOffscreenSurfacesNameTheirTargetAndKeepTheirOrder) {
  auto layer = surface->createSurface(20, 10, false);
  ASSERT_TRUE(layer);
  layer->fillRect(0, 0, 20, 10);
  surface->drawImage(*layer, 3, 4);
  auto image = surface->createImage(RgbaPixels{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
  ASSERT_TRUE(image);
  layer->drawImage(*image, 0, 0, 2, 1, 0, 0, 4, 2);
  // The release is queued behind the draws that use the layer, so the host still has it when it
  // carries them out.
  layer.reset();
  surface->fillRect(0, 0, 1, 1);
  surface->flush();
  surface->fillRect(1, 1, 1, 1);  // a new batch starts on the page's canvas again
  auto other = createCommandSurface(std::make_shared<TraceHost>(), 10, 10);
  surface->drawImage(*other, 0, 0);  // of another device: nothing
  EXPECT_EQ(sent(), (Lines{"createSurface 1 20 10 0", "surface 1", "fillRect 0 0 20 10", "surface 0",
                           "drawImage 1 0 0 20 10 3 4 20 10", "createImage 2 2 1 @0:8", "surface 1",
                           "drawImage 2 0 0 2 1 0 0 4 2", "release 1", "surface 0", "fillRect 0 0 1 1", "--",
                           "fillRect 1 1 1 1", "--"}));
}

// Setting a paint as a style does not make the surface an owner: the pattern is still the current
// fill when the block ends, yet it is released. Locals are destroyed in reverse order of
// declaration, which gives releases 4, 3, 2, 1. The stop at NaN leaves no line.
TEST_F(CommandSurfaceTest, PaintsAreHandlesReleasedWithTheirLastOwner) {
  {
    auto gradient = surface->createLinearGradient(0, 0, 10, 0);
    gradient->addColorStop(0, "#fff");
    gradient->addColorStop(NaN, "#000");
    gradient->addColorStop(1, "#000");
    surface->setFillStyle({"", gradient, nullptr});
    auto radial = surface->createRadialGradient(1, 2, 0, 4, 5, 6);
    surface->setStrokeStyle({"", radial, nullptr});
    auto conic = surface->createConicGradient(0.5, 3, 4);
    auto pattern = surface->createPattern(*surface, true);
    ASSERT_TRUE(pattern);
    pattern->setTransform({0.5, 0, 0, 0.5, 1, 1});
    surface->setFillStyle({"", nullptr, pattern});
  }
  EXPECT_EQ(sent(), (Lines{"linearGradient 1 0 0 10 0", "colourStop 1 0 '#fff'", "colourStop 1 1 '#000'",
                           "fillPaint 1", "radialGradient 2 1 2 0 4 5 6", "strokePaint 2", "conicGradient 3 0.5 3 4",
                           "pattern 4 0 1", "patternTransform 4 0.5 0 0 0.5 1 1", "fillPaint 4", "release 4",
                           "release 3", "release 2", "release 1", "--"}));
}

TEST_F(CommandSurfaceTest, GradientsOfBadNumbersAndForeignPaintsPaintNothing) {
  // The negative radius still yields an object, so callers need no null check, but the host never
  // hears of it. It takes no number either: the empty surface made below gets 1.
  auto inert = surface->createRadialGradient(0, 0, -1, 0, 0, 5);
  ASSERT_TRUE(inert);
  inert->addColorStop(0, "#fff");
  surface->setFillStyle({"", inert, nullptr});
  auto other = createCommandSurface(std::make_shared<TraceHost>(), 10, 10);
  // Handle numbers mean something only to the device that gave them out. Written here, this
  // gradient's number could name an unrelated object on this host, so the call is dropped.
  surface->setFillStyle({"", other->createLinearGradient(0, 0, 1, 1), nullptr});
  EXPECT_FALSE(surface->createPattern(*other, false));
  auto empty = surface->createSurface(0, 5);
  ASSERT_TRUE(empty) << "an empty surface can be made";
  EXPECT_FALSE(surface->createPattern(*empty, false)) << "but not patterned";
  surface->drawImage(*empty, 0, 0);
  EXPECT_EQ(sent(), (Lines{"createSurface 1 0 5 1", "--"}));
}

// A surface 40000 wide is refused though it has only 40000 pixels, so the side length counts by
// itself. 20000 x 20000 is 400,000,000 pixels and is refused, while 16384 x 16384, at 268,435,456,
// is accepted. An image, unlike a surface, may not be empty, and its data must fit its size: 2 x 2
// needs 16 bytes, not 12.
TEST_F(CommandSurfaceTest, RefusesWhatABrowserCannotAllocate) {
  EXPECT_FALSE(surface->createSurface(40000, 1));
  EXPECT_FALSE(surface->createSurface(20000, 20000));
  EXPECT_TRUE(surface->createSurface(16384, 16384));
  EXPECT_FALSE(surface->createImage(RgbaPixels{0, 0, {}}));
  EXPECT_FALSE(surface->createImage(RgbaPixels{2, 2, std::vector<std::uint8_t>(12)}));
}

TEST_F(CommandSurfaceTest, MissingFeaturesAreSaidAndNotSent) {
  auto plainHost = std::make_shared<TraceHost>(CommandHostFeatures{false, false, false});
  auto plain = openedSurface(plainHost, 10, 10);
  EXPECT_FALSE(plain->setLetterSpacing(2));
  EXPECT_FALSE(plain->createConicGradient(0, 0, 0));
  EXPECT_FALSE(plain->canBlur());
  // This setter gives no answer, so a caller learns from canBlur() that the filter will have no
  // effect.
  plain->setBlurFilter(3);
  plain->flush();
  EXPECT_TRUE(plainHost->events.empty());
  EXPECT_TRUE(surface->setLetterSpacing(2));
  EXPECT_TRUE(surface->canBlur());
}

// The buffered font has to reach the host before the measurement, or the text would be measured in
// the wrong font. Later questions find an empty buffer, so no further "--" appears.
TEST_F(CommandSurfaceTest, QuestionsSendWhatIsBufferedFirst) {
  auto layer = surface->createSurface(50, 40);
  layer->setFont("12px serif");
  EXPECT_EQ(layer->measureTextWidth("abc"), 21);
  EXPECT_EQ(surface->measureTextAscent("H"), 11);
  // The request is cut to the 100 x 80 surface: x from 90 to 110 becomes 90 to 100, and y from -5
  // to 5 becomes 0 to 5. That leaves 10 x 5 pixels, or 200 bytes. The request at x = 100 has
  // nothing left, so it returns empty without asking the host.
  RgbaPixels pixels = surface->getImageData(90, -5, 20, 10);
  EXPECT_EQ(pixels.width, 10);
  EXPECT_EQ(pixels.height, 5);
  ASSERT_EQ(pixels.data.size(), 200u);
  EXPECT_EQ(pixels.data[199], 199);
  EXPECT_EQ(surface->getImageData(100, 0, 5, 5).data.size(), 0u) << "outside the surface";
  EXPECT_EQ(sent(), (Lines{"createSurface 1 50 40 1", "surface 1", "font '12px serif'", "--",
                           "measureWidth 1 'abc'", "measureAscent 0 'H'", "readPixels 0 90 0 10 5"}));
}

TEST_F(CommandSurfaceTest, LongFramesGoInWholeBatchesOfBoundedSize) {
  for (int i = 0; i < 70000; ++i) {
    surface->arc(i, 2, 3, 0, 1);
    // The colour alternates so that it is never skipped as unchanged and every round writes two
    // commands.
    surface->setFillColour(i % 2 ? "#fff" : "#000");
  }
  surface->flush();
  ASSERT_FALSE(host->failed) << host->failure;
  // There is one explicit flush, so more than one batch means the surface sent some by itself as
  // the buffer filled.
  ASSERT_GT(host->batchWords.size(), 1u);
  for (std::size_t words : host->batchWords) EXPECT_LE(words, (1u << 18) + 16);
  std::size_t arcs = 0;
  // rfind with position 0 matches only at the start of the line, and the result adds 0 or 1. A
  // total of exactly 70000 shows that no arc was lost or repeated where one batch ends and the
  // next begins.
  for (const auto& line : host->events) arcs += line.rfind("arc ", 0) == 0;
  EXPECT_EQ(arcs, 70000u);
}

TEST_F(CommandSurfaceTest, TheLastObjectOfADeviceSendsWhatIsLeft) {
  auto layer = surface->createSurface(4, 4);
  // The layer keeps the device alive after its parent is gone, so nothing is sent yet. The buffer
  // goes out, with the layer's own release last, when the layer is dropped. The events are read
  // directly below because sent() would use the surface that was just reset.
  surface.reset();
  layer->fillRect(0, 0, 1, 1);
  EXPECT_TRUE(host->events.empty());
  layer.reset();
  EXPECT_EQ(host->events, (Lines{"createSurface 1 4 4 1", "surface 1", "fillRect 0 0 1 1", "release 1", "--"}));
}

}  // namespace
}  // namespace kovra
