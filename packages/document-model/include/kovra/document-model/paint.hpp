#pragma once
// Colours, paints, strokes, effects and image settings: builders and readers.
//
// Every record here is a plain Value so that it copies, compares and round-trips
// through operations and files unchanged. A colour is {r, g, b} with channels in
// 0..1 (sRGB, not premultiplied); opacity is kept apart. Readers take records as
// they come from files: a missing or non-numeric channel reads as 0, a missing
// opacity as 1, a missing `visible` as true.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kovra/document-model/value.hpp"

namespace kovra {

/// A colour as numbers, for code that computes with channels rather than storing them.
struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
};

/// The record {r, g, b}.
Value rgb(double r, double g, double b);
Value colourValue(const Colour& colour);
/// Channels of a colour record; missing or non-numeric channels read as 0.
Colour readColour(const Value& color) noexcept;

// ---- paints ----

/// {type: "solid", color, opacity, visible: true, tokenId: null}.
Value solid(const Value& color, double opacity = 1);
/// An image paint: scaleMode "fill", crop null, opacity 1, visible true, then every entry
/// of init, then `adjustments` as the neutral values overlaid by init's adjustments.
Value createImagePaint(const Value& init = Value());
/// True for the linear, radial, angular and diamond gradient paints.
bool isGradientPaint(const Value& paint) noexcept;

// ---- strokes ----

/// Degrees; below this angle between two segments a miter join is cut to a bevel.
inline constexpr double DEFAULT_MITER_ANGLE = 28.96;

/// A stroke record with every default (solid black paint, weight 1, inside, miter...)
/// overlaid by init's entries.
Value createStroke(const Value& init = Value());
/// The weight of one side ("top", "right", "bottom" or "left"), never negative: the
/// side's entry of `sides` when that record is set (its `weight` when the side is
/// missing there), else the stroke's `weight`.
double sideWeight(const Value& stroke, std::string_view side) noexcept;
/// True only when `sides` is set and its four values are not all equal.
bool hasIndividualStrokes(const Value& stroke) noexcept;
/// The miter limit (ratio of miter length to stroke width) that cuts joins sharper than
/// the angle: 1 / sin(angle / 2), the angle clamped to 1..180 degrees. A non-finite angle
/// counts as DEFAULT_MITER_ANGLE.
double miterLimitForAngle(double degrees) noexcept;

// ---- effects and blending ----

inline constexpr std::array<std::string_view, 16> BLEND_MODE_VALUES = {
    "normal",     "multiply",   "screen",     "overlay", "darken",     "lighten",
    "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
    "hue",        "saturation", "color",      "luminosity"};

/// A new effect as the effects panel adds it. Shadows ("drop-shadow", "inner-shadow") are
/// black, opacity 0.25, offset (0, 2), blur 4, spread 0; blurs ("layer-blur",
/// "background-blur") have radius 4. Throws "Unknown effect type: <type>" for other types.
Value createEffect(std::string_view type);

// ---- image settings ----

/// The seven image adjustments, all neutral (0). A fresh record each call.
Value NEUTRAL_ADJUSTMENTS();
/// True for a missing (non-record) adjustments value or one whose seven adjustments are
/// all 0; a missing adjustment inside the record counts as 0.
bool isNeutralAdjustment(const Value& adjustments) noexcept;

/// An image paint's rotation in quarter turns 0..3: degrees / 90 rounded to the nearest
/// whole number. A missing or non-finite rotation counts as 0.
int quarterTurns(const Value& degrees) noexcept;

/// A crop rectangle in fractions of the image.
struct CropRect {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;
};

/// A crop as drawing code uses it: a missing crop is the whole image; a missing or
/// non-finite x or y is 0, a missing or non-finite width or height is 1, and both sizes
/// are raised to at least 0.001.
CropRect readCrop(const Value& crop) noexcept;
/// The centred crop record {x, y, width, height} of the image that has the wanted aspect
/// ratio; the whole image when any argument is not positive.
Value cropForRatio(double ratio, double imageWidth, double imageHeight);

// ---- hex and style-sheet colours ----

struct HexColour {
  Value color;
  double alpha = 1;
};

/// A solid paint from hex text ("#rgb", "rrggbb", "#rrggbbaa"), alpha as its opacity.
/// Lenient: it does not check the text; digit pairs it cannot read count as 0.
Value paintFromHex(std::string_view hex);
/// The validating reader: after trimming, one leading "#" and lower-casing, exactly 3, 6
/// or 8 hex digits; anything else gives nothing. Alpha is 1 unless 8 digits are given.
std::optional<HexColour> parseHex(std::string_view text);
/// "#rrggbb", lower case, each channel round(v · 255) clamped to 0..255.
std::string rgbToHex(const Value& color);
/// rgbToHex(color) for opacity ≥ 1, else "rgba(r,g,b,a)" with integer channels and the
/// opacity clamped to 0..1 with three decimals: "rgba(255,0,0,0.500)".
std::string cssColor(const Value& color, double opacity);

// ---- colour arithmetic (sRGB transfer function, WCAG contrast) ----

double srgbChannelToLinear(double channel) noexcept;
double linearChannelToSrgb(double channel) noexcept;
/// a mixed towards b by amount (clamped to 0..1) in linear light; channels clamped to 0..1.
Value mixColours(const Value& a, const Value& b, double amount);
/// 0.2126 R + 0.7152 G + 0.0722 B over linear channels.
double relativeLuminance(const Value& color) noexcept;
/// (lighter + 0.05) / (darker + 0.05), 1..21.
double contrastRatio(const Value& a, const Value& b) noexcept;

}  // namespace kovra
