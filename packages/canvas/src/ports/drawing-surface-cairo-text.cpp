// Text on the Cairo drawing surface: the shaper that layout measures with places the glyphs,
// and their outlines are filled like any path, so what is drawn is what was measured.

#include <cmath>

#include "drawing-surface-cairo-internal.hpp"

namespace kovra::cairo_backend {
namespace {

/// Past this many outlines the glyph cache starts again.
constexpr std::size_t MAX_CACHED_GLYPHS = 4096;

}  // namespace

// Builds the HarfBuzz shaper on the first call that finds none held; later calls return that same
// one.
const TextShaper& TextResources::shaper() {
  if (!shaper_) shaper_ = createHarfBuzzShaper(HarfBuzzShaperOptions{});
  return *shaper_;
}

// The returned reference points into the cache, and a later call may empty the cache, so finish
// with one outline before asking for the next.
const Path& TextResources::glyph(int face, std::uint32_t glyphId) {
  // The face fills the upper 32 bits and the glyph id the lower: face 1 with glyph 5 gives
  // 0x100000005.
  const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(face)) << 32 | glyphId;
  if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  if (glyphs_.size() >= MAX_CACHED_GLYPHS) glyphs_.clear();
  Path& path = glyphs_[key];
  PathWriter recorder(path);
  // A glyph without an outline stays cached as an empty path, so the shaper is not asked again
  // while the entry lasts.
  if (!shaper().glyphOutline(face, glyphId, recorder)) path.clear();
  return path;
}

void CairoSurface::setFont(const std::string& css) {
  // Text that does not parse as a font leaves the earlier font in place.
  if (std::optional<FontRequest> font = css::parseFont(css)) state_.font = std::move(*font);
}

bool CairoSurface::setLetterSpacing(double pixels) {
  if (std::isfinite(pixels)) state_.letterSpacing = pixels;
  return true;
}

double CairoSurface::measureTextWidth(std::string_view text) {
  return text_->shaper().shape(text, state_.font, state_.letterSpacing).advance;
}

double CairoSurface::measureTextAscent(std::string_view text) {
  ShapedText shaped = text_->shaper().shape(text, state_.font, state_.letterSpacing);
  // NaN marks "no point seen yet" and is also the result for text without outline points, such as
  // an empty string.
  double ascent = NAN;
  for (const ShapedGlyph& glyph : shaped.glyphs) {
    const Path& outline = text_->glyph(glyph.face, glyph.glyphId);
    for (const PathPoint& point : outline.points) {
      // Outlines are in units of the font size with y upwards, glyph offsets in pixels with y
      // downwards: at size 20 a point at 0.7 on a glyph offset by -3 lies 17 above the baseline.
      double above = point.y * state_.font.size - glyph.y;
      if (!(above <= ascent)) ascent = above;
    }
  }
  return ascent;
}

void CairoSurface::fillText(std::string_view text, double x, double y) {
  if (!state_.invertible || !std::isfinite(x) || !std::isfinite(y) || text.empty()) return;
  ShapedText shaped = text_->shaper().shape(text, state_.font, state_.letterSpacing);
  // Sets the caller's path aside, so that the fill below covers the glyphs alone, and puts it back
  // on return.
  PathKeeper keeper(cr_);
  const double size = state_.font.size;
  for (const ShapedGlyph& glyph : shaped.glyphs) {
    const double ox = x + glyph.x, oy = y + glyph.y;
    forEachCommand(text_->glyph(glyph.face, glyph.glyphId), [&](const PathCommandView& command) {
      const PathPoint* p = command.pts;
      switch (command.verb) {
        case PathVerb::move:
          cairo_move_to(cr_, ox + p[0].x * size, oy - p[0].y * size);
          break;
        case PathVerb::cubic:
          cairo_curve_to(cr_, ox + p[0].x * size, oy - p[0].y * size, ox + p[1].x * size, oy - p[1].y * size,
                         ox + p[2].x * size, oy - p[2].y * size);
          break;
        case PathVerb::close:
          cairo_close_path(cr_);
          break;
        default:
          cairo_line_to(cr_, ox + p[0].x * size, oy - p[0].y * size);
          break;
      }
    });
  }
  // The whole text is filled as one path, so overlapping glyphs in a translucent colour do not
  // darken where they meet.
  draw(false, FillRule::nonZero, Source{&state_.fill, nullptr});
}

}  // namespace kovra::cairo_backend
