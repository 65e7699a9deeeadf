// Colour strings and blend modes as the drawing surface takes them.

#include <array>
#include <cmath>
#include <cstdio>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra {
namespace {

// The application's canvas grey that a translucent page colour shows over.
constexpr double CANVAS_GREY[3] = {245.0 / 255, 245.0 / 255, 247.0 / 255};

struct BlendName {
  std::string_view name;
  CompositeOperation operation;
};

// Names are distinct, so row order does not matter. A new mode needs the array size raised along
// with its row, or the table no longer compiles.
constexpr std::array<BlendName, 15> BLENDS = {{
    {"multiply", CompositeOperation::multiply},
    {"screen", CompositeOperation::screen},
    {"overlay", CompositeOperation::overlay},
    {"darken", CompositeOperation::darken},
    {"lighten", CompositeOperation::lighten},
    {"color-dodge", CompositeOperation::colorDodge},
    {"color-burn", CompositeOperation::colorBurn},
    {"hard-light", CompositeOperation::hardLight},
    {"soft-light", CompositeOperation::softLight},
    {"difference", CompositeOperation::difference},
    {"exclusion", CompositeOperation::exclusion},
    {"hue", CompositeOperation::hue},
    {"saturation", CompositeOperation::saturation},
    {"color", CompositeOperation::color},
    {"luminosity", CompositeOperation::luminosity},
}};

}  // namespace

// Matches the name exactly, case included, by a linear scan. Any name outside the table, an empty
// one too, gives sourceOver, so callers get a usable operation for every input.
CompositeOperation blendToComposite(std::string_view mode) noexcept {
  for (const BlendName& blend : BLENDS)
    if (blend.name == mode) return blend.operation;
  return CompositeOperation::sourceOver;
}

bool isDark(std::string_view colour) {
  std::string_view digits = colour;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Only the three- and six-digit forms are judged. A colour with alpha digits, or a word such as
  // "white", counts as not dark.
  if (digits.size() != 3 && digits.size() != 6) return false;
  std::optional<HexColour> hex = parseHex(digits);
  if (!hex) return false;
  Colour c = readColour(hex->color);
  // Weighted brightness on a 0 to 255 scale, green counting most: pure green gives about 182 and
  // is light, pure red about 54 and is dark.
  return 0.2126 * c.r * 255 + 0.7152 * c.g * 255 + 0.0722 * c.b * 255 < 128;
}

std::string opaqueCanvasBackground(std::string_view colour) {
  std::string_view digits = colour;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Only eight digits carry an alpha to flatten. Other strings come back unchanged, with their
  // leading '#' if they had one; spaces are not trimmed here.
  if (digits.size() != 8) return std::string(colour);
  std::optional<HexColour> hex = parseHex(digits);
  if (!hex) return std::string(colour);
  Colour c = readColour(hex->color);
  double a = hex->alpha;
  // Linear mix per channel: alpha 1 keeps the colour, alpha 0 gives CANVAS_GREY itself.
  return rgbToHex(rgb(c.r * a + CANVAS_GREY[0] * (1 - a), c.g * a + CANVAS_GREY[1] * (1 - a),
                      c.b * a + CANVAS_GREY[2] * (1 - a)));
}

}  // namespace kovra

namespace kovra::renderer {

std::string colourOf(const Value& color, double opacity) { return cssColor(color, opacity); }

std::string textColourCss(const TextColour& colour) { return cssColor(rgb(colour.r, colour.g, colour.b), colour.alpha); }

}  // namespace kovra::renderer
