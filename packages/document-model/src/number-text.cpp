/*
 * Converts between numbers and user-facing text and strips white space at both ends of a string.
 * Parsing checks the text by hand, rewrites it as a JSON number and lets the JSON reader do the
 * conversion. Trimming works on UTF-8 bytes and returns a view into the caller's text, so that
 * text must outlive the result.
 */
#include "number-text.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra::detail {

// Adding 0.5 before floor sends halves upwards for negative values too: -2.5 with 0 decimals gives
// floor(-2.0), so -2, where std::round would give -3.
std::string formatRounded(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  return formatNumber(std::floor(value * scale + 0.5) / scale);
}

namespace {
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && isDigit(text[at])) ++at;
  return at;
}
}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
  // Rewritten into JSON's number grammar, whose reader converts exactly and without locale.
  std::string json;
  std::size_t at = 0;
  // JSON allows no leading plus sign, so "+" is consumed without being copied.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') json += '-';
    ++at;
  }
  std::size_t intEnd = skipDigits(text, at);
  std::string_view whole = text.substr(at, intEnd - at);
  at = intEnd;
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') {
    std::size_t fractionEnd = skipDigits(text, at + 1);
    fraction = text.substr(at + 1, fractionEnd - at - 1);
    at = fractionEnd;
  }
  // At least one digit is needed on either side of the point, which rejects "", "-" and ".".
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // JSON forbids leading zeros and an empty whole part. "007.50" becomes "7.50", and both "000"
  // and "" become "0", so ".5" is written "0.5".
  std::size_t leadingZeros = whole.find_first_not_of('0');
  json += leadingZeros == std::string_view::npos ? std::string_view("0") : whole.substr(leadingZeros);
  if (!fraction.empty()) {
    json += '.';
    json += fraction;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponentStart = at + 1;
    if (exponentStart < text.size() && (text[exponentStart] == '+' || text[exponentStart] == '-')) ++exponentStart;
    std::size_t exponentEnd = skipDigits(text, exponentStart);
    // An exponent mark without digits, as in "1e" or "1e+", rejects the whole text.
    if (exponentEnd == exponentStart) return std::nullopt;
    json += 'e';
    json += text.substr(at + 1, exponentEnd - at - 1);
    at = exponentEnd;
  }
  // Leftover characters mean the text was not purely a number, as in "12px".
  if (at != text.size()) return std::nullopt;
  double value = parseJson(json).asNumber();
  // The reader gives 0 for a magnitude beyond the double range; the text means infinity.
  bool hasSignificantDigit = json.find_first_of("123456789") < json.find('e');
  // A negative exponent can legitimately underflow to 0, so "1e-999" stays 0 while "-1e999"
  // becomes -infinity. Digits after the "e" do not count as significant, so "0e5" is still 0.
  bool negativeExponent = json.find("e-") != std::string::npos;
  if (value == 0 && hasSignificantDigit && !negativeExponent) {
    double infinity = std::numeric_limits<double>::infinity();
    return json[0] == '-' ? -infinity : infinity;
  }
  return value;
}

namespace {
// UTF-8 forms of the non-ASCII white space characters: U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 and the byte-order mark U+FEFF.
constexpr std::array<std::string_view, 19> UNICODE_SPACES = {
    "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"};

bool isAsciiSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns the byte length of one leading space character, or 0 when there is none, which ends the
// loop in trimSpace.
std::size_t spaceAtStart(std::string_view text) noexcept {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.front())) return 1;
  for (std::string_view space : UNICODE_SPACES) {
    if (text.substr(0, space.size()) == space) return space.size();
  }
  return 0;
}

std::size_t spaceAtEnd(std::string_view text) noexcept {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  for (std::string_view space : UNICODE_SPACES) {
    // The size check must come first: the subtraction would wrap around for shorter text and
    // substr would throw out of a noexcept function.
    if (text.size() >= space.size() && text.substr(text.size() - space.size()) == space) return space.size();
  }
  return 0;
}
}  // namespace

// Text made only of white space is emptied by the first loop, and the second then stops at once
// because spaceAtEnd returns 0 for empty text.
std::string_view trimSpace(std::string_view text) noexcept {
  while (std::size_t length = spaceAtStart(text)) text.remove_prefix(length);
  while (std::size_t length = spaceAtEnd(text)) text.remove_suffix(length);
  return text;
}

}  // namespace kovra::detail
