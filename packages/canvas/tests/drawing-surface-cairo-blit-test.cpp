// A Cairo surface drawing a surface at its own size and a whole-pixel offset (presenting a
// frame, shifting a buffer, drawing onto itself): every pixel is the source's as it was
// before the call, within the clip, and a copy clears what the clip holds outside the image.

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "kovra/canvas/drawing-surface-cairo.hpp"

namespace kovra {
namespace {

// pattern() relies on these bounds: the largest red is 22 × 11 = 242 and the largest green 16 × 15
// = 240. Both fit a byte, so red alone tells the column and green the row.
constexpr int W = 23, H = 17;

/// A distinct opaque colour per pixel.
RgbaPixels pattern() {
  RgbaPixels p;
  p.width = W;
  p.height = H;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      p.data.insert(p.data.end(), {static_cast<std::uint8_t>(x * 11), static_cast<std::uint8_t>(y * 15),
                                   static_cast<std::uint8_t>((x * 7 + y * 3) % 256), 255});
    }
  }
  return p;
}

struct ClipBox {
  int x, y, width, height;
  // The right and bottom edges are exclusive: {2, 1, 12, 9} holds columns 2 to 13 and rows 1 to 9.
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct BlitCase {
  const char* name;
  bool ontoItself;
  double dx, dy;
  CompositeOperation operation;
  // Without a value the whole surface may be drawn on.
  std::optional<ClipBox> clip;
};

class CairoBlit : public ::testing::TestWithParam<BlitCase> {};

TEST_P(CairoBlit, ReadsTheSourceAsItWasBeforeTheCall) {
  const BlitCase& c = GetParam();
  const RgbaPixels before = pattern();
  auto target = createCairoSurface(W, H, false);
  target->putImageData(before, 0, 0);
  std::unique_ptr<DrawingSurface> other;
  if (!c.ontoItself) {
    other = createCairoSurface(W, H, false);
    RgbaPixels flipped = before;
    // Inverting red keeps the two surfaces apart: target reds are multiples of 11, and 255 minus a
    // multiple of 11 never is one. A pixel left over from the target cannot pass for one from the
    // source.
    for (std::size_t i = 0; i < flipped.data.size(); i += 4) flipped.data[i] = static_cast<std::uint8_t>(255 - flipped.data[i]);
    other->putImageData(flipped, 0, 0);
  }
  // When the target draws itself, the expectation must come from the copy made beforehand, because
  // the call overwrites the pixels it reads.
  const RgbaPixels source = c.ontoItself ? before : other->getImageData(0, 0, W, H);
  target->save();
  if (c.clip) {
    target->beginPath();
    target->rect(c.clip->x, c.clip->y, c.clip->width, c.clip->height);
    target->clip(FillRule::nonZero);
  }
  target->setCompositeOperation(c.operation);
  // An offset of 5 becomes 1 in the transform and 4 in the call, so the surface has to add both.
  // Zero and negative offsets go wholly through the call.
  target->setTransform({1, 0, 0, 1, c.dx > 0 ? 1.0 : 0.0, 0.0});  // part of the offset in the transform
  target->drawImage(c.ontoItself ? *target : *other, c.dx > 0 ? c.dx - 1 : c.dx, c.dy);
  target->restore();
  const RgbaPixels after = target->getImageData(0, 0, W, H);
  const int dx = static_cast<int>(c.dx), dy = static_cast<int>(c.dy);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool inClip = !c.clip || c.clip->contains(x, y);
      // Works back from the target pixel to its source: with dx = 5, column 7 comes from column 2,
      // while column 3 gives -2, outside the image.
      const int sx = x - dx, sy = y - dy;
      const bool inImage = sx >= 0 && sy >= 0 && sx < W && sy < H;
      const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4;
      // The pixel is expected unchanged unless a branch below applies, which covers everything
      // outside the clip and what sourceOver leaves uncovered.
      std::array<int, 3> want{before.data[at], before.data[at + 1], before.data[at + 2]};
      if (inClip && inImage) {
        const std::size_t from = (static_cast<std::size_t>(sy) * W + sx) * 4;
        // With offset (-6, 4) and no clip, columns 17 to 22 and rows 0 to 3 get no image pixel, so
        // copy must clear them.
        want = {source.data[from], source.data[from + 1], source.data[from + 2]};
      } else if (inClip && c.operation == CompositeOperation::copy) {
        want = {0, 0, 0};  // cleared: black on an opaque surface
      }
      for (int k = 0; k < 3; ++k) {
        // Ends the case at the first wrong channel; a bad shift would otherwise report up to 23 ×
        // 17 pixels.
        ASSERT_EQ(after.data[at + k], want[k]) << "channel " << k << " at " << x << "," << y;
      }
      ASSERT_EQ(after.data[at + 3], 255);
    }
  }
}

// The names become part of the test names, so googletest needs them unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Shifts, CairoBlit,
    ::testing::Values(BlitCase{"selfRight", true, 5, 0, CompositeOperation::sourceOver, std::nullopt},
                      BlitCase{"selfLeftUp", true, -4, -3, CompositeOperation::sourceOver, std::nullopt},
                      BlitCase{"selfDown", true, 0, 6, CompositeOperation::sourceOver, std::nullopt},
                      BlitCase{"selfRightDownClipped", true, 3, 2, CompositeOperation::sourceOver, ClipBox{2, 1, 12, 9}},
                      BlitCase{"selfCopyCoversClip", true, 3, 2, CompositeOperation::copy, ClipBox{5, 4, 10, 8}},
                      BlitCase{"selfCopyClearsUncovered", true, -6, 4, CompositeOperation::copy, std::nullopt},
                      BlitCase{"otherOver", false, 2, -5, CompositeOperation::sourceOver, std::nullopt},
                      BlitCase{"otherCopyWhole", false, 0, 0, CompositeOperation::copy, std::nullopt},
                      BlitCase{"otherCopyPartClip", false, 7, 1, CompositeOperation::copy, ClipBox{0, 0, 20, 10}}),
    [](const ::testing::TestParamInfo<BlitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra
