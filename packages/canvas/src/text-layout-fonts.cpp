// Font requests of text styles and measuring through a shaper.

#include <cmath>

#include "kovra/canvas/text-shaping.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

// Turns a text style into a font request and measures text with it, either through a drawing
// surface, which takes the font as a CSS string, or through a shaper, which takes the request
// directly. Both measures fall back to a fixed share of the font size when no usable cap height
// comes back.
bool isPlainFamilyName(std::string_view family) {
  for (char c : family) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ' ';
    if (!plain) return false;
  }
  return true;
}

bool isGenericFamily(std::string_view family) {
  return family == "sans-serif" || family == "serif" || family == "monospace" || family == "ui-sans-serif" ||
         family == "ui-serif" || family == "ui-monospace";
}

}  // namespace

FontRequest fontForStyle(const Value& style) {
  FontRequest request;
  std::string_view family = style["fontFamily"].stringOr("Inter");
  if (isPlainFamilyName(family)) {
    request.families = {std::string(family), "sans-serif"};
  } else {
    // Quotes are dropped because fontCss puts its own around the name, and an inner one would end
    // it early.
    std::string unquoted;
    for (char c : family) {
      if (c != '"') unquoted += c;
    }
    request.families = {unquoted};
  }
  request.weight = text_layout::styleNumber(style, "fontWeight", 400);
  request.italic = style["italic"].asBool();
  request.size = text_layout::fontSizeOf(style);
  return request;
}

// Gives strings such as italic 700 16px "Inter", sans-serif. Generic families stay unquoted, since
// CSS reads a quoted one as the name of a real font.
std::string fontCss(const FontRequest& request) {
  std::string css;
  if (request.italic) css += "italic ";
  css += formatNumber(request.weight) + " " + formatNumber(request.size) + "px ";
  for (std::size_t i = 0; i < request.families.size(); ++i) {
    if (i > 0) css += ", ";
    const std::string& family = request.families[i];
    css += isGenericFamily(family) ? family : "\"" + family + "\"";
  }
  return css;
}

double TextMeasure::capHeight(const Value& style) const { return text_layout::fontSizeOf(style) * CAP_HEIGHT_RATIO; }

// Changes the surface's state. The result tells ContextMeasure::width whether it must add the
// letter spacing itself.
bool applyStyleToContext(TextSurface& surface, const Value& style) {
  surface.setFont(fontCss(fontForStyle(style)));
  return surface.setLetterSpacing(text_layout::letterSpacingOf(style));
}

double ContextMeasure::width(std::string_view text, const Value& style) const {
  bool spaced = applyStyleToContext(*surface_, style);
  double width = surface_->measureTextWidth(text);
  // Spacing is added once per UTF-16 unit, the last included: 2 on five units adds 10.
  if (!spaced) width += text_layout::letterSpacingOf(style) * static_cast<double>(utf16Length(text));
  return width;
}

double ContextMeasure::capHeight(const Value& style) const {
  applyStyleToContext(*surface_, style);
  // The ascent of a flat-topped capital serves as the cap height.
  double ascent = surface_->measureTextAscent("H");
  if (std::isfinite(ascent) && ascent > 0) return ascent;
  return TextMeasure::capHeight(style);
}

// The spacing goes into shaping, so the advance needs no correction afterwards.
double ShaperMeasure::width(std::string_view text, const Value& style) const {
  return shaper_->shape(text, fontForStyle(style), text_layout::letterSpacingOf(style)).advance;
}

double ShaperMeasure::capHeight(const Value& style) const {
  std::optional<double> cap = shaper_->capHeight(fontForStyle(style));
  if (cap && std::isfinite(*cap) && *cap > 0) return *cap;
  return TextMeasure::capHeight(style);
}

}  // namespace kovra
