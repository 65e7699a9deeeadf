#pragma once
// SVG path data to and from Path.
//
// Reading never throws: it keeps the commands before the first malformed one.
// Tokens are, at each position, the first of: one ASCII letter; a number
// (optional minus, digits, optional point, at least one digit, optional
// exponent with optional sign and digits); any other single character that is
// not white space or a comma. So 1.5.5 reads as 1.5 and .5, -3-4 as -3 and -4,
// and arc flags written together (0110) read as one number (any non-zero flag
// is 1). Numbers without a command letter repeat the previous command (after M
// as L, after m as l); a letter that is no command, numbers after Z, a missing
// or non-finite number, or data that starts with a number end the reading.
// S, Q and T become cubics; relative commands become absolute.
//
// Writing prints each command as its letter and numbers separated by single
// spaces ("M 0 0 L 10 0 L 10 10 Z"), every number but the arc flags rounded to
// `precision` decimals (half-way cases upwards) in its shortest form; a number
// that is not finite is written as 0.

#include <string>
#include <string_view>

#include "kovra/canvas/path.hpp"

namespace kovra {

constexpr int DEFAULT_PATH_PRECISION = 3;

Path parsePathData(std::string_view data);
std::string pathToSvgData(const Path& path, int precision = DEFAULT_PATH_PRECISION);

}  // namespace kovra
