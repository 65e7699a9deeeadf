#pragma once
// Reading the style-sheet values a drawing surface is given as text: colours and fonts.

#include <optional>
#include <string_view>

#include "kovra/canvas/text-shaping.hpp"

namespace kovra::css {

/// A colour with straight (not premultiplied) channels in 0..1.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

/// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(…)" and "rgba(…)" (numbers or percentages,
/// separated by commas or spaces, alpha after a comma or "/"), "transparent" and the basic
/// colour names, in any case and with spaces around. Nothing for anything else.
std::optional<Rgba> parseColour(std::string_view text) noexcept;

/// A canvas font string: optional style ("italic", "oblique", "normal"), variant ("small-caps"),
/// weight (1 to 1000, "normal", "bold", "lighter", "bolder") and stretch keywords, then a size
/// in px (or pt), an optional "/line-height", and a comma-separated family list whose names
/// may be quoted. Nothing when the size or the families are missing.
std::optional<FontRequest> parseFont(std::string_view text);

}  // namespace kovra::css
