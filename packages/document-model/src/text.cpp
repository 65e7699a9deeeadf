/*
 * Measures and slices UTF-8 text by UTF-16 offsets, converts line heights, and resolves the styles
 * that runs lay over a text node. Run offsets count UTF-16 units while the text is stored as
 * UTF-8, so the length helpers come first and the run code builds on them. Style queries gather
 * the runs with runsOf and apply them in list order through styleAt, so a later run wins.
 * styleSpans cuts the text at run edges and joins neighbours that look alike.
 */
#include "kovra/document-model/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kovra/document-model/errors.hpp"
#include "number-text.hpp"

namespace kovra {

namespace {

struct Utf8Character {
  std::size_t bytes;  // length of the encoding
  std::size_t units;  // UTF-16 code units it stands for
};

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xc0) == 0x80; }

/// The character starting at `at`, tolerating malformed input one byte at a time.
Utf8Character characterAt(std::string_view text, std::size_t at) noexcept {
  auto lead = static_cast<unsigned char>(text[at]);
  // A stray continuation byte gets length 0. Like a truncated or broken sequence, it then counts
  // as one byte and one unit, so callers' loops always advance.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return {1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[at + i]))) return {1, 1};
  }
  // Four-byte characters lie beyond U+FFFF and need a surrogate pair in UTF-16.
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) noexcept {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    Utf8Character character = characterAt(utf8, at);
    at += character.bytes;
    units += character.units;
  }
  return units;
}

// An offset inside a surrogate pair falls back to the start of that character. In "a" plus a
// four-byte character, offsets 1 and 2 both give byte 1, and offset 3 or more gives the end, byte
// 5.
std::size_t utf8OffsetOf(std::string_view utf8, std::size_t utf16Offset) noexcept {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    Utf8Character character = characterAt(utf8, at);
    if (units + character.units > utf16Offset) return at;
    at += character.bytes;
    units += character.units;
  }
  return utf8.size();
}

// Never splits a character: a start inside a surrogate pair includes the whole character, an end
// inside one leaves it out. An end before the start gives an empty slice.
std::string_view utf16Slice(std::string_view utf8, std::size_t start, std::size_t end) noexcept {
  std::size_t from = utf8OffsetOf(utf8, start);
  std::size_t to = std::max(from, utf8OffsetOf(utf8, end));
  return utf8.substr(from, to - from);
}

namespace {

[[noreturn]] void unknownUnit(std::string_view unit) {
  throw KovraError("Unknown lineHeightUnit: " + std::string(unit));
}

std::string_view unitOf(const Value& style) noexcept { return style["lineHeightUnit"].stringOr("px"); }

double lineHeightValue(const Value& style) noexcept { return style["lineHeight"].numberOr(24); }

bool endsWith(std::string_view text, std::string_view tail) noexcept {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

constexpr std::string_view TIMES = "\u00d7";

}  // namespace

// With font size 16, 24 "px", 150 "percent" and 1.5 "auto" all come to 24. Unlike a missing unit,
// which counts as "px", an unknown one throws.
double lineHeightForStyle(const Value& style) {
  std::string_view unit = unitOf(style);
  double value = lineHeightValue(style);
  double fontSize = style["fontSize"].numberOr(16);
  if (unit == "px") return value;
  if (unit == "percent") return fontSize * value / 100;
  if (unit == "auto") return fontSize * value;
  unknownUnit(unit);
}

// Reads the suffixes that formatLineHeight writes, and also a plain "x" or a bare number: "150%"
// is percent, "20px" is px, and "1.5x" and "1.5" are both auto.
std::optional<LineHeight> parseLineHeight(std::string_view text) {
  std::string number(detail::trimSpace(text));
  if (number.empty()) return std::nullopt;
  std::string unit = "auto";
  if (endsWith(number, "%")) {
    unit = "percent";
    // The "px" test must come before the one for "x", or "20px" would be taken for a multiplier.
    number.pop_back();
  } else if (endsWith(number, "px")) {
    unit = "px";
    number.resize(number.size() - 2);
  } else if (number.find(TIMES) != std::string::npos || number.front() == 'x' || number.back() == 'x') {
    for (std::size_t at; (at = number.find(TIMES)) != std::string::npos;) number.erase(at, TIMES.size());
    number.erase(std::remove(number.begin(), number.end(), 'x'), number.end());
  }
  // Trimmed again because removing the unit can leave a space, as in "150 %". Zero is accepted;
  // negative and non-finite values are not.
  std::optional<double> value = detail::parseDecimal(detail::trimSpace(number));
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return LineHeight{*value, std::move(unit)};
}

std::string formatLineHeight(const Value& style) {
  std::string_view unit = unitOf(style);
  std::string value = detail::formatRounded(lineHeightValue(style), 3);
  if (unit == "px") return value + "px";
  if (unit == "percent") return value + "%";
  if (unit == "auto") return value + std::string(TIMES);
  unknownUnit(unit);
}

namespace {

// A half-open range, so runs 0 to 3 and 3 to 5 never both cover offset 3. The record points into
// the node's run list and must not outlive it.
struct Run {
  double start;
  double end;
  const Value* record;
  bool covers(double offset) const noexcept { return start <= offset && offset < end; }
};

// Keeps the list order, which decides precedence, and skips runs whose start or end is not a
// number.
std::vector<Run> runsOf(const Node& node) {
  std::vector<Run> runs;
  for (const Value& run : node.get(Field::runs).asList()) {
    if (run["start"].isNumber() && run["end"].isNumber()) {
      runs.push_back({run["start"].asNumber(), run["end"].asNumber(), &run});
    }
  }
  return runs;
}

void overlay(Record& style, const Value& patch) {
  for (const auto& entry : patch.asRecord()) {
    // An undefined entry does not erase what the base or an earlier run set.
    if (!entry.value.isUndefined()) style.set(entry.name(), entry.value);
  }
}

Value styleAt(const std::vector<Run>& runs, Record style, std::size_t offset) {
  for (const Run& run : runs) {
    if (run.covers(static_cast<double>(offset))) overlay(style, (*run.record)["style"]);
  }
  return Value(std::move(style));
}

Record baseStyle(const Node& node) {
  const Value& style = node.get(Field::style);
  return style.isRecord() ? style.asRecord() : defaultTextStyle().asRecord();
}

// Together with the fill, these decide whether neighbouring spans merge. Other keys, such as
// "list" and "listLevel", do not split a span.
constexpr std::array<std::string_view, 10> SPAN_STYLE_KEYS = {
    "fontFamily", "fontWeight", "fontSize", "lineHeight", "lineHeightUnit",
    "letterSpacing", "decoration", "textCase", "italic", "link"};

// Compares only colour channels, opacity and visibility; a missing fill matches only another
// missing fill.
bool sameFill(const Value& a, const Value& b) noexcept {
  if (a.isUndefined() || b.isUndefined()) return a.isUndefined() && b.isUndefined();
  for (std::string_view channel : {"r", "g", "b"}) {
    if (!deepEqual(a["color"][channel], b["color"][channel])) return false;
  }
  return deepEqual(a["opacity"], b["opacity"]) && deepEqual(a["visible"], b["visible"]);
}

bool sameSpanStyle(const Value& a, const Value& b) noexcept {
  for (std::string_view key : SPAN_STYLE_KEYS) {
    if (!deepEqual(a[key], b[key])) return false;
  }
  return sameFill(a["fill"], b["fill"]);
}

}  // namespace

// Starts from an empty record, so a key is present only if a run sets it; resolveStyleAt starts
// from the node's own style.
Value runStyleAt(const Node& node, std::size_t offset) { return styleAt(runsOf(node), Record(), offset); }

Value resolveStyleAt(const Node& node, std::size_t offset) { return styleAt(runsOf(node), baseStyle(node), offset); }

Value runAt(const Node& node, std::size_t offset) {
  std::vector<Run> runs = runsOf(node);
  // Searches from the back to find the run that takes precedence; the result is null when none
  // covers the offset.
  auto last = std::find_if(runs.rbegin(), runs.rend(),
                           [&](const Run& run) { return run.covers(static_cast<double>(offset)); });
  return last == runs.rend() ? Value(nullptr) : *last->record;
}

namespace {
// Returns sorted, distinct cuts from 0 to the length. For length 10, runs 2 to 5 and 5 to 12 give
// 0, 2, 5, 10. Empty text gives the single edge 0.
std::vector<std::size_t> edgesOf(const std::vector<Run>& runs, std::size_t length) {
  std::vector<std::size_t> edges{0, length};
  for (const Run& run : runs) {
    for (double edge : {run.start, run.end}) {
      if (edge > 0 && edge < static_cast<double>(length)) edges.push_back(static_cast<std::size_t>(edge));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}
}  // namespace

std::vector<std::size_t> runEdges(const Node& node) {
  return edgesOf(runsOf(node), utf16Length(node.text(Field::characters)));
}

std::vector<StyleSpan> styleSpans(const Node& node) {
  std::size_t length = utf16Length(node.text(Field::characters));
  std::vector<Run> runs = runsOf(node);
  Record base = baseStyle(node);
  // Empty text has no pair of cuts and would yield no span, so it gets one here with the base
  // style.
  if (runs.empty() || length == 0) return {StyleSpan{0, length, Value(std::move(base))}};
  std::vector<std::size_t> cuts = edgesOf(runs, length);
  std::vector<StyleSpan> spans;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // No run starts or ends between two cuts, so the style at the first holds for the whole piece.
    Value style = styleAt(runs, base, cuts[i]);
    if (!spans.empty() && sameSpanStyle(spans.back().style, style)) {
      spans.back().end = cuts[i + 1];
    } else {
      spans.push_back({cuts[i], cuts[i + 1], std::move(style)});
    }
  }
  return spans;
}

// Spacing is added for every UTF-16 unit, including the last, and a surrogate pair counts as two.
double approximateMeasure(std::string_view text, double fontSize, double letterSpacing) noexcept {
  return static_cast<double>(utf16Length(text)) * (fontSize * AVG_CHAR_RATIO + letterSpacing);
}

}  // namespace kovra
