#pragma once
// Export settings (`exportSettings` entries): {format, constraint, value, suffix}.
//
// `constraint` is "scale" (value is the factor), "width" or "height" (value is the target
// size in pixels); `suffix` is appended to the file name. A missing format reads as "png",
// a missing constraint as "scale", a missing value as 1 and a missing suffix as empty.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kovra/document-model/value.hpp"

namespace kovra {

inline constexpr std::array<std::string_view, 5> EXPORT_FORMATS = {"png", "jpg", "webp", "svg", "pdf"};

/// {format: "png", constraint: "scale", value: 1, suffix: ""}.
Value defaultExportSetting();
/// The setting the "+" button adds after `existing` (a list): the last one's format at the
/// next scale (its scale + 1, or 2 after a size constraint) with the suffix "@<scale>x";
/// the default setting when there are none.
Value nextExportSetting(const Value& existing);

struct ExportSize {
  std::string constraint;  // "scale", "width" or "height"
  double value = 1;
};

/// Reads the size field: a positive number (comma or point as decimal mark) optionally
/// followed by "x" or "×" (a scale, at most 8), "w" (a width) or "h" (a height), in any
/// case. Nothing for anything else.
std::optional<ExportSize> parseExportSize(std::string_view text);
/// The size field text: "2x", "1.5x", "512w", "64.33h" (at most two decimals).
std::string formatExportSize(const Value& setting);
/// The factor to render at for an object of width × height: the value for a scale, the
/// target size over the object's size for a width or height (1 when that size is 0).
double exportScale(const Value& setting, double width, double height) noexcept;
/// "<layer name><suffix>.<format>" with each run of \ / : * ? " < > | in the trimmed name
/// and in the suffix replaced by "-"; "export" stands in for an empty name.
std::string exportFileName(std::string_view layerName, const Value& setting);
/// True for the pixel formats png, jpg and webp.
bool isRasterFormat(std::string_view format) noexcept;

}  // namespace kovra
