#pragma once
// Numbers between binary and decimal for the JSON reader and writer. Private to the
// package.
//
// Both directions are exact. Native builds use the standard library's std::from_chars and
// std::to_chars for what the fast paths below do not take; libc++ 14 (the wasm build) has
// neither for floating point, and its strtod and snprintf cost microseconds a number, so
// the common cases (up to 19 significant digits, decimal exponents within 19 places) are
// done here with 128-bit integer arithmetic, which is exact: a quotient and its remainder
// say on which side of a rounding boundary a value lies.

#include <cstdint>
#include <optional>

namespace kovra::detail {

/// digits × 10^exponent10 rounded to the nearest double (ties to even), when the digits
/// and the exponent are in the range done exactly here (|exponent10| <= 19, no overflow or
/// subnormal result); nothing otherwise.
std::optional<double> exactDecimal(std::uint64_t digits, int exponent10) noexcept;

/// The text of `text`..`end` (a JSON number) as a double, correctly rounded.
double parseDecimalText(const char* text, const char* end);

/// Longest text writeNumber writes.
constexpr int NUMBER_TEXT_CAPACITY = 32;

/// Writes a number as browsers print it (shortest round-trip digits, exponent outside
/// 1e-7..1e21, "null" for non-finite numbers, "0" for both zeros) and returns the end.
char* writeNumber(char* out, double number);

}  // namespace kovra::detail
