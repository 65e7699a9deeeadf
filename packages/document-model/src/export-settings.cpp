/*
 * Turns export settings, held as loosely typed records, into what an export needs: a default or
 * follow-up setting, a scale factor, a file name and a short size text that can be parsed back. A
 * setting pairs a number with a constraint saying whether it is a multiplier, a width or a height.
 * Missing fields fall back to a scale of 1 as png.
 */
#include "kovra/document-model/export-settings.hpp"

#include <cmath>

#include "kovra/document-model/json.hpp"
#include "number-text.hpp"

namespace kovra {

namespace {
double valueOf(const Value& setting) noexcept { return setting["value"].numberOr(1); }
std::string_view constraintOf(const Value& setting) noexcept { return setting["constraint"].stringOr("scale"); }
}  // namespace

Value defaultExportSetting() {
  return Record{{"format", "png"}, {"constraint", "scale"}, {"value", 1}, {"suffix", ""}};
}

Value nextExportSetting(const Value& existing) {
  if (existing.size() == 0) return defaultExportSetting();
  const Value& last = existing[existing.size() - 1];
  // An existing scale steps up by one, so 2 gives 3 with suffix "@3x"; after a width or height
  // there is no multiplier to continue, so it restarts at 2.
  double scale = constraintOf(last) == "scale" ? valueOf(last) + 1 : 2;
  std::string suffix = "@";
  suffix += formatNumber(scale);
  suffix += 'x';
  return Record{{"format", last["format"].stringOr("png")},
                {"constraint", "scale"},
                {"value", scale},
                {"suffix", suffix}};
}

std::optional<ExportSize> parseExportSize(std::string_view text) {
  std::string number(detail::trimSpace(text));
  std::string constraint = "scale";
  constexpr std::string_view TIMES = "\u00d7";
  // The multiplication sign takes two bytes in UTF-8, so it is matched as a string; the
  // single-character check below would see only its last byte.
  if (number.size() >= TIMES.size() && number.compare(number.size() - TIMES.size(), TIMES.size(), TIMES) == 0) {
    number.resize(number.size() - TIMES.size());
  } else if (!number.empty()) {
    char unit = number.back();
    if (unit == 'w' || unit == 'W') constraint = "width";
    if (unit == 'h' || unit == 'H') constraint = "height";
    if (constraint != "scale" || unit == 'x' || unit == 'X') number.pop_back();
  }
  // A decimal comma is accepted: "2,5x" has lost its x by now and becomes 2.5.
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  std::optional<double> value = detail::parseDecimal(detail::trimSpace(number));
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  // The cap of 8 applies to multipliers only: "9x" is rejected, "9w" passes as a width.
  if (constraint == "scale" && *value > 8) return std::nullopt;
  return ExportSize{std::move(constraint), *value};
}

std::string formatExportSize(const Value& setting) {
  double value = valueOf(setting);
  std::string text = value == std::floor(value) ? formatNumber(value) : detail::formatRounded(value, 2);
  std::string_view constraint = constraintOf(setting);
  return text + (constraint == "width" ? "w" : constraint == "height" ? "h" : "x");
}

double exportScale(const Value& setting, double width, double height) noexcept {
  std::string_view constraint = constraintOf(setting);
  double value = valueOf(setting);
  // A 256-wide layer with width 512 gives 2; a zero side gives 1 instead of dividing by zero.
  if (constraint == "width") return width == 0 ? 1 : value / width;
  if (constraint == "height") return height == 0 ? 1 : value / height;
  return value;
}

namespace {
/// Each run of characters that file systems refuse becomes one "-".
std::string safeForFileName(std::string_view text) {
  constexpr std::string_view UNSAFE = "\\/:*?\"<>|";
  std::string safe;
  bool inRun = false;
  for (char c : text) {
    bool unsafe = UNSAFE.find(c) != std::string_view::npos;
    if (!unsafe) {
      safe += c;
    } else if (!inRun) {
      safe += '-';
    }
    inRun = unsafe;
  }
  return safe;
}
}  // namespace

std::string exportFileName(std::string_view layerName, const Value& setting) {
  std::string_view name = detail::trimSpace(layerName);
  // Trimming comes first, so a name of only spaces also becomes "export".
  std::string fileName = name.empty() ? "export" : safeForFileName(name);
  fileName += safeForFileName(setting["suffix"].asString());
  fileName += '.';
  fileName += setting["format"].stringOr("png");
  return fileName;
}

bool isRasterFormat(std::string_view format) noexcept {
  return format == "png" || format == "jpg" || format == "webp";
}

}  // namespace kovra
