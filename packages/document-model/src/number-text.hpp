#pragma once
// Numbers read from and written into user-facing text, and trimming. Private to the package.
//
// Rounding follows the editor's front end (half-way cases go towards +infinity), so that
// text written here matches what the browser build prints for the same document.

#include <optional>
#include <string>
#include <string_view>

namespace kovra::detail {

/// value rounded to `decimals` places (half-way cases upwards) and written as formatNumber
/// writes numbers: "1.5", "33.33", "2".
std::string formatRounded(double value, int decimals);

/// A decimal number: optional sign, digits with an optional fraction (".5" and "5." count),
/// optional exponent. Nothing else is accepted, not even surrounding space; the point is
/// the only decimal mark. Independent of the C locale.
std::optional<double> parseDecimal(std::string_view text);

/// text without leading and trailing white space (ASCII and the Unicode space characters).
std::string_view trimSpace(std::string_view text) noexcept;

}  // namespace kovra::detail
