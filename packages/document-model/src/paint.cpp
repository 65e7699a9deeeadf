/*
 * Builds and reads the records that describe paints, strokes, effects, crops and colours, and
 * converts colours to and from hex and CSS text. Creators lay the caller's members over a full set
 * of defaults, while readers replace missing or non-numeric members with a fallback instead of
 * failing. Colour channels are fractions from 0 to 1 and become bytes only when text is written.
 * Mixing and contrast first convert channels to linear light, because sRGB values are not
 * proportional to light.
 */
#include "kovra/document-model/paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/hsv.hpp"
#include "number-text.hpp"

namespace kovra {

Value rgb(double r, double g, double b) { return Record{{"r", r}, {"g", g}, {"b", b}}; }

Value colourValue(const Colour& colour) { return rgb(colour.r, colour.g, colour.b); }

// A missing or non-numeric channel reads as 0, so a value with no channels is black.
Colour readColour(const Value& color) noexcept {
  return {color["r"].numberOr(0), color["g"].numberOr(0), color["b"].numberOr(0)};
}

Value solid(const Value& color, double opacity) {
  return Record{{"type", "solid"}, {"color", color}, {"opacity", opacity}, {"visible", true}, {"tokenId", nullptr}};
}

Value createImagePaint(const Value& init) {
  Value paint = mergeRecords(
      Record{{"type", "image"}, {"scaleMode", "fill"}, {"crop", nullptr}, {"opacity", 1}, {"visible", true}}, init);
  // Adjustments are merged separately against the neutral record, so init may name just some of
  // them and the rest stay 0.
  return withMember(paint, "adjustments", mergeRecords(NEUTRAL_ADJUSTMENTS(), init["adjustments"]));
}

bool isGradientPaint(const Value& paint) noexcept {
  std::string_view type = paint["type"].asString();
  return type == "linear-gradient" || type == "radial-gradient" || type == "angular-gradient" ||
         type == "diamond-gradient";
}

Value createStroke(const Value& init) {
  Value stroke = Record{{"paint", solid(rgb(0, 0, 0))},
                        {"weight", 1},
                        {"align", "inside"},
                        {"cap", "none"},
                        {"capStart", "none"},
                        {"join", "miter"},
                        {"dash", List()},
                        {"dashCap", "none"},
                        {"miterAngle", DEFAULT_MITER_ANGLE},
                        {"sides", nullptr},
                        {"style", "solid"}};
  return mergeRecords(stroke, init);
}

// A side's own weight wins over the common one, and negatives become 0. With weight 2 and sides
// {top: 5}, top gives 5 and left gives 2.
double sideWeight(const Value& stroke, std::string_view side) noexcept {
  double weight = stroke["weight"].numberOr(0);
  const Value& sides = stroke["sides"];
  if (sides.isRecord()) weight = sides[side].numberOr(weight);
  return std::max(0.0, weight);
}

// Tells whether the sides differ from each other, not from the common weight: four sides of 3 with
// weight 1 give false, though sideWeight still returns 3.
bool hasIndividualStrokes(const Value& stroke) noexcept {
  const Value& sides = stroke["sides"];
  if (!sides.isRecord()) return false;
  const Value& top = sides["top"];
  return !(deepEqual(sides["right"], top) && deepEqual(sides["bottom"], top) && deepEqual(sides["left"], top));
}

// The limit is 1 / sin(angle / 2); dividing by 360 halves the angle and converts it to radians in
// one step. 60 degrees gives 2 and 180 gives 1. The lower bound of 1 degree keeps the sine away
// from zero.
double miterLimitForAngle(double degrees) noexcept {
  if (!std::isfinite(degrees)) degrees = DEFAULT_MITER_ANGLE;
  return 1 / std::sin(std::clamp(degrees, 1.0, 180.0) * std::numbers::pi / 360);
}

Value createEffect(std::string_view type) {
  if (type == "drop-shadow" || type == "inner-shadow") {
    return Record{{"type", type},     {"visible", true}, {"color", rgb(0, 0, 0)}, {"opacity", 0.25},
                  {"offset", Record{{"x", 0}, {"y", 2}}}, {"blur", 4},     {"spread", 0}};
  }
  if (type == "layer-blur" || type == "background-blur") {
    return Record{{"type", type}, {"visible", true}, {"radius", 4}};
  }
  throw KovraError("Unknown effect type: " + std::string(type));
}

namespace {
// Both the neutral record and the neutral test walk this list, so a key added here reaches both.
constexpr std::array<std::string_view, 7> ADJUSTMENT_KEYS = {"exposure", "contrast", "saturation", "temperature",
                                                             "tint",     "highlights", "shadows"};
}  // namespace

Value NEUTRAL_ADJUSTMENTS() {
  Record adjustments;
  for (std::string_view key : ADJUSTMENT_KEYS) adjustments.append(key, 0);
  return Value(std::move(adjustments));
}

// Anything that is not a record counts as neutral, and so does a missing or non-numeric key.
bool isNeutralAdjustment(const Value& adjustments) noexcept {
  if (!adjustments.isRecord()) return true;
  return std::all_of(ADJUSTMENT_KEYS.begin(), ADJUSTMENT_KEYS.end(),
                     [&](std::string_view key) { return adjustments[key].numberOr(0) == 0; });
}

int quarterTurns(const Value& degrees) noexcept {
  double value = degrees.numberOr(0);
  if (!std::isfinite(value)) return 0;
  // Rounds to the nearest quarter, halves upwards, then wraps. fmod keeps the sign, hence the 4
  // added below: -90 gives -1 and then 3, while 450 gives 5 and then 1.
  double turns = std::fmod(std::floor(value / 90 + 0.5), 4.0);
  return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

CropRect readCrop(const Value& crop) noexcept {
  auto finiteOr = [&](std::string_view key, double fallback) {
    const Value& value = crop[key];
    return value.isNumber() && std::isfinite(value.asNumber()) ? value.asNumber() : fallback;
  };
  // Missing or non-finite members give the full image. The 0.001 floor keeps width and height
  // above zero, so callers can divide by them.
  return {finiteOr("x", 0), finiteOr("y", 0), std::max(0.001, finiteOr("width", 1)),
          std::max(0.001, finiteOr("height", 1))};
}

// Finds the largest centred crop with the wanted width-to-height ratio, in fractions of the image.
Value cropForRatio(double ratio, double imageWidth, double imageHeight) {
  auto record = [](double x, double y, double width, double height) {
    return Value(Record{{"x", x}, {"y", y}, {"width", width}, {"height", height}});
  };
  // Written as negated comparisons so that NaN also falls back to the full image.
  if (!(ratio > 0) || !(imageWidth > 0) || !(imageHeight > 0)) return record(0, 0, 1, 1);
  double imageRatio = imageWidth / imageHeight;
  // The target is at least as wide as the image, so the full width stays and the height shrinks.
  // Ratio 2 on a square image gives height 0.5 at y 0.25.
  if (ratio >= imageRatio) {
    double height = imageRatio / ratio;
    return record(0, (1 - height) / 2, 1, height);
  }
  // The opposite case: ratio 1 on a 400 by 200 image gives width 0.5 at x 0.25.
  double width = ratio / imageRatio;
  return record((1 - width) / 2, 0, width, 1);
}

namespace {
int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view withoutHash(std::string_view text) noexcept {
  text = detail::trimSpace(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

// Doubles each of three digits, so "f80" becomes "ff8800"; other lengths pass unchanged.
std::string expandShortHex(std::string_view digits) {
  if (digits.size() != 3) return std::string(digits);
  return {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
}

/// Digit pair `index` (0-based) as a fraction of 255; 0 when it is missing or unreadable.
double pairAt(std::string_view digits, std::size_t index) noexcept {
  std::size_t at = index * 2;
  if (at + 2 > digits.size()) return 0;
  int high = hexDigit(digits[at]);
  int low = hexDigit(digits[at + 1]);
  if (high < 0 || low < 0) return 0;
  return (high * 16 + low) / 255.0;
}

// Does no validation: pairs that cannot be read become 0. Alpha comes from the fourth pair when
// there are at least 8 digits and is otherwise 1.
HexColour readHexDigits(std::string_view text) {
  std::string digits = expandShortHex(withoutHash(text));
  double alpha = digits.size() >= 8 ? pairAt(digits, 3) : 1;
  return {rgb(pairAt(digits, 0), pairAt(digits, 1), pairAt(digits, 2)), alpha};
}

int channelByte(double channel) noexcept {
  // Tested first because clamp does not remove NaN and converting NaN to int is undefined.
  if (!std::isfinite(channel)) return 0;
  // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
  return static_cast<int>(std::clamp(std::floor(channel * 255 + 0.5), 0.0, 255.0));
}
}  // namespace

// Accepts any text, unlike parseHex: "zzz" gives opaque black.
Value paintFromHex(std::string_view hex) {
  HexColour colour = readHexDigits(hex);
  return solid(colour.color, colour.alpha);
}

// The strict reader: only 3, 6 or 8 hex digits pass, after trimming and an optional "#".
std::optional<HexColour> parseHex(std::string_view text) {
  std::string_view digits = withoutHash(text);
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; })) return std::nullopt;
  return readHexDigits(digits);
}

std::string rgbToHex(const Value& color) {
  Colour c = readColour(color);
  // Exactly "#", six digits and the terminator; channelByte's 0 to 255 range keeps each channel at
  // two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channelByte(c.r), channelByte(c.g), channelByte(c.b));
  return text;
}

// Full opacity gives the short hex form; anything lower gives rgba with three decimals, such as
// "rgba(0,0,0,0.250)".
std::string cssColor(const Value& color, double opacity) {
  if (opacity >= 1) return rgbToHex(color);
  Colour c = readColour(color);
  char text[40];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", channelByte(c.r), channelByte(c.g), channelByte(c.b),
                clamp01(opacity));
  return text;
}

// The sRGB decoding curve. Negative channels take the linear branch, so pow never sees a negative
// base.
double srgbChannelToLinear(double channel) noexcept {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double linearChannelToSrgb(double channel) noexcept {
  return channel <= 0.0031308 ? 12.92 * channel : 1.055 * std::pow(channel, 1 / 2.4) - 0.055;
}

// Mixes in linear light: halfway between black and white gives about 0.735 per channel, not 0.5.
// The amount is clamped, so the mix stays between the two colours.
Value mixColours(const Value& a, const Value& b, double amount) {
  double t = clamp01(amount);
  auto mix = [t](double from, double to) {
    double linear = srgbChannelToLinear(from) * (1 - t) + srgbChannelToLinear(to) * t;
    return clamp01(linearChannelToSrgb(linear));
  };
  Colour from = readColour(a);
  Colour to = readColour(b);
  return rgb(mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b));
}

double relativeLuminance(const Value& color) noexcept {
  Colour c = readColour(color);
  return 0.2126 * srgbChannelToLinear(c.r) + 0.7152 * srgbChannelToLinear(c.g) + 0.0722 * srgbChannelToLinear(c.b);
}

// The order of the colours does not matter. Adding 0.05 avoids division by zero and gives black on
// white 1.05 / 0.05 = 21.
double contrastRatio(const Value& a, const Value& b) noexcept {
  double first = relativeLuminance(a);
  double second = relativeLuminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace kovra
