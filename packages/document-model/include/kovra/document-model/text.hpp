#pragma once
// Text styles and runs of text nodes: line heights, resolved styles and style spans.
//
// Offsets. A text node's `characters` are counted in UTF-16 code units (the unit of the
// editor's front end and of the files), but a Value stores them as UTF-8. Every offset
// in this package's text helpers (run `start` and `end`, span and paragraph bounds,
// caret offsets) is a UTF-16 offset; utf8OffsetOf turns one into a byte offset of the
// stored string. A character outside the Basic Multilingual Plane is two UTF-16 units
// (four UTF-8 bytes); a lone surrogate kept from a browser (three-byte WTF-8) is one unit;
// a byte that starts no valid sequence counts as one unit.
//
// Runs. A run is {start, end, style}: `style` is a partial text style laid over the
// node's `style` for the units start ≤ offset < end. Where runs overlap the later run in
// the list wins for the keys it sets. Runs without numeric bounds are ignored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

// ---- UTF-16 offsets over UTF-8 text ----

/// Length of the text in UTF-16 code units.
std::size_t utf16Length(std::string_view utf8) noexcept;
/// Byte offset in utf8 of a UTF-16 offset. Offsets past the end give the byte length; an
/// offset between the two units of a surrogate pair gives the start of that character.
std::size_t utf8OffsetOf(std::string_view utf8, std::size_t utf16Offset) noexcept;
/// The characters from UTF-16 offset start to end (exclusive), as UTF-8.
std::string_view utf16Slice(std::string_view utf8, std::size_t start, std::size_t end) noexcept;

// ---- line height ----

/// The line height in document units: "px" the value, "percent" fontSize · value / 100,
/// "auto" fontSize · value. Missing fields read as the default text style's. Throws
/// "Unknown lineHeightUnit: <unit>" for any other unit.
double lineHeightForStyle(const Value& style);

struct LineHeight {
  double value = 0;
  std::string unit;  // "px", "percent" or "auto"
};

/// Reads what a user types into the line-height field: "24px", "150%", "1.5×", "x1.5",
/// "1.5" (a bare number is a multiple of the font size). Nothing for empty text or a
/// value that is not a finite number ≥ 0.
std::optional<LineHeight> parseLineHeight(std::string_view text);
/// The style's line height as the field shows it: "24px", "150%", "1.2×" (at most three
/// decimals). Throws "Unknown lineHeightUnit: <unit>" for any other unit.
std::string formatLineHeight(const Value& style);

// ---- runs and spans ----

/// The run styles covering offset laid over each other in list order (no base style).
Value runStyleAt(const Node& node, std::size_t offset);
/// The node's style with every run covering offset laid over it.
Value resolveStyleAt(const Node& node, std::size_t offset);
/// The last run (the record) covering offset, or null.
Value runAt(const Node& node, std::size_t offset);

/// The sorted distinct offsets 0, the text length and every run start or end strictly inside
/// the text: between two neighbouring edges no run starts or ends, so every style is constant.
std::vector<std::size_t> runEdges(const Node& node);

struct StyleSpan {
  std::size_t start = 0;  // UTF-16 offsets, end exclusive
  std::size_t end = 0;
  Value style;  // the resolved style of every unit in the span
};

/// The text cut into maximal spans of equal resolved style, in order and covering the
/// whole text (an empty text is one empty span with the node's style). Styles count as
/// equal when their font, size, line height, spacing, decoration, case, italic and link
/// are equal and their fills are both absent or the same visible colour and opacity.
std::vector<StyleSpan> styleSpans(const Node& node);

// ---- measuring without fonts ----

/// Average advance of a character as a fraction of the font size.
inline constexpr double AVG_CHAR_RATIO = 0.52;
/// A width estimate for when no font is at hand: UTF-16 length · (fontSize · 0.52 + letterSpacing).
double approximateMeasure(std::string_view text, double fontSize, double letterSpacing) noexcept;

}  // namespace kovra
