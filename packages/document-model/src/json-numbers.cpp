#include "json-numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kovra::detail {
namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t POWERS_OF_TEN[] = {1u,
                                           10u,
                                           100u,
                                           1000u,
                                           10000u,
                                           100000u,
                                           1000000u,
                                           10000000u,
                                           100000000u,
                                           1000000000u,
                                           10000000000u,
                                           100000000000u,
                                           1000000000000u,
                                           10000000000000u,
                                           100000000000000u,
                                           1000000000000000u,
                                           10000000000000000u,
                                           100000000000000000u,
                                           1000000000000000000u,
                                           10000000000000000000u};

int bitLength(Wide value) noexcept {
  auto high = static_cast<std::uint64_t>(value >> 64);
  if (high) return 128 - __builtin_clzll(high);
  auto low = static_cast<std::uint64_t>(value);
  return low ? 64 - __builtin_clzll(low) : 0;
}

// (value + tail) × 2^binaryExponent as the nearest double, where 0 <= tail < 1 and
// `tail` is only known as zero or not. Nothing for a result that would be subnormal or
// infinite.
std::optional<double> roundToDouble(Wide value, bool tail, int binaryExponent) noexcept {
  int bits = bitLength(value);
  if (bits == 0) return 0.0;
  std::uint64_t mantissa;
  int exponent = binaryExponent;
  if (bits <= 53) {
    // Only exact products are this short (quotients keep 64 bits or more): no tail.
    mantissa = static_cast<std::uint64_t>(value) << (53 - bits);
    exponent -= 53 - bits;
  } else {
    int shift = bits - 53;
    mantissa = static_cast<std::uint64_t>(value >> shift);
    Wide rest = value & ((Wide(1) << shift) - 1);
    Wide half = Wide(1) << (shift - 1);
    exponent += shift;
    if (rest > half || (rest == half && (tail || (mantissa & 1)))) {
      if (++mantissa == (std::uint64_t(1) << 53)) {
        mantissa >>= 1;
        ++exponent;
      }
    }
  }
  // mantissa is in [2^52, 2^53): the double is mantissa × 2^exponent.
  int biased = exponent + 52 + 1023;
  if (biased <= 0 || biased >= 2047) return std::nullopt;
  std::uint64_t bitsOut = (static_cast<std::uint64_t>(biased) << 52) | (mantissa & ((std::uint64_t(1) << 52) - 1));
  double result;
  std::memcpy(&result, &bitsOut, sizeof result);
  return result;
}

// The correctly rounded `precision`-digit decimal of a positive non-integer below 2^53
// (fraction × 2^binaryExponent, binaryExponent < 0): its digits, the decimal exponent of
// its first digit, and whether it reads back as the same double. Nothing outside the range
// done exactly (scaling by 10^(precision - 1 - firstExponent) must stay within 0..19).
struct Rounded {
  std::uint64_t digits;
  int firstExponent;  // value ≈ digits × 10^(firstExponent - precision + 1)
  bool readsBack;
  int valueExponent;  // floor(log10(value)): firstExponent less one when rounding reached a power of ten
};

std::optional<Rounded> roundDecimal(std::uint64_t fraction, int binaryExponent, bool narrowBelow, int precision,
                                    int firstExponent) noexcept {
  int shift = -binaryExponent;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int scale = precision - 1 - firstExponent;
    if (scale < 0 || scale > 19 || shift < 1 || shift > 62) return std::nullopt;
    // value × 10^scale = scaled / 2^shift, exactly.
    Wide scaled = Wide(fraction) * POWERS_OF_TEN[scale];
    Wide whole = scaled >> shift;
    Wide rest = scaled - (whole << shift);
    Wide half = Wide(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) ++whole;
    Wide low = POWERS_OF_TEN[precision - 1];
    Wide high = low * 10;
    if (whole > high || whole < low) {
      firstExponent += whole > high ? 1 : -1;  // the estimate of the first digit's place was off by one
      continue;
    }
    // The candidate reads back when it lies within half a unit in the last place of the
    // value (a quarter below a power of two, where the gap below is half as wide); exactly
    // on that boundary it reads back when the value's last bit is even.
    Wide candidate = whole << shift;
    bool below = candidate < scaled;
    Wide distance = below ? scaled - candidate : candidate - scaled;
    Wide measure = distance * (below && narrowBelow ? 4 : 2);
    Wide limit = POWERS_OF_TEN[scale];
    bool readsBack = measure < limit || (measure == limit && (fraction & 1) == 0);
    // Rounded up to the next power of ten: one digit more before the point.
    if (whole == high) return Rounded{POWERS_OF_TEN[precision - 1], firstExponent + 1, readsBack, firstExponent};
    return Rounded{static_cast<std::uint64_t>(whole), firstExponent, readsBack, firstExponent};
  }
  return std::nullopt;
}

// Shortest round-trip digits of a positive non-integer below 2^53 and at least 1e-3, with
// the number of digits in `precisionOut`, or nothing. When some decimal of at most 15
// significant digits reads back exactly it is the 15-digit rounding with its trailing
// zeros removed (15-digit steps are wider than two units in the last place); otherwise the
// 16-digit rounding is the only 16-digit candidate, and the 17-digit rounding always
// reads back. These are the digits std::to_chars gives.
std::optional<Rounded> shortestDigits(double value, int& precisionOut) noexcept {
  if (!(value >= 1e-3 && value < 9007199254740992.0)) return std::nullopt;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
  int binaryExponent = biased - 1075;
  bool narrowBelow = fraction == (std::uint64_t(1) << 52) && biased > 1;
  // floor(log10(value)) from the binary exponent, corrected by roundDecimal.
  int firstExponent = static_cast<int>(std::floor((binaryExponent + 52) * 0.30102999566398120));
  for (int precision = 15; precision <= 17; ++precision) {
    auto rounded = roundDecimal(fraction, binaryExponent, narrowBelow, precision, firstExponent);
    if (!rounded) return std::nullopt;
    if (rounded->readsBack || precision == 17) {
      precisionOut = precision;
      return rounded;
    }
    firstExponent = rounded->valueExponent;
  }
  return std::nullopt;
}

// [-]d[.ddd]e(+|-)x from the library, for what shortestDigits does not take.
std::string_view libraryScientific(double number, char* buffer, std::size_t size) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  auto result = std::to_chars(buffer, buffer + size, number, std::chars_format::scientific);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
#else
  // The same rule as shortestDigits, through snprintf and strtod (the C locale is the
  // only locale in the wasm build). Subnormals have fewer digits.
  int length = 0;
  int shortest = std::fabs(number) < 2.2250738585072014e-308 ? 0 : 14;
  for (int precision = shortest; precision <= 16; ++precision) {
    length = std::snprintf(buffer, size, "%.*e", precision, number);
    if (std::strtod(buffer, nullptr) == number) break;
  }
  return {buffer, static_cast<std::size_t>(length)};
#endif
}

// Lays out digits (no trailing zeros) with value 0.digits × 10^n as browsers do.
char* layOut(char* out, const char* digits, int count, int n) {
  auto put = [&](const char* from, int length) {
    std::memcpy(out, from, static_cast<std::size_t>(length));
    out += length;
  };
  if (count <= n && n <= 21) {
    put(digits, count);
    std::memset(out, '0', static_cast<std::size_t>(n - count));
    out += n - count;
  } else if (0 < n && n <= 21) {
    put(digits, n);
    *out++ = '.';
    put(digits + n, count - n);
  } else if (-6 < n && n <= 0) {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<std::size_t>(-n));
    out += -n;
    put(digits, count);
  } else {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      put(digits + 1, count - 1);
    }
    *out++ = 'e';
    int exponent = n - 1;
    *out++ = exponent < 0 ? '-' : '+';
    out = std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
  }
  return out;
}

}  // namespace

std::optional<double> exactDecimal(std::uint64_t digits, int exponent10) noexcept {
  if (digits == 0) return 0.0;
  if (exponent10 >= 0) {
    if (exponent10 > 19) return std::nullopt;
    return roundToDouble(Wide(digits) * POWERS_OF_TEN[exponent10], false, 0);
  }
  if (exponent10 < -19) return std::nullopt;
  // digits / 10^k, with the digits shifted up to 128 bits so the quotient keeps 64 or more.
  int lead = __builtin_clzll(digits);
  Wide numerator = Wide(digits << lead) << 64;
  std::uint64_t divisor = POWERS_OF_TEN[-exponent10];
  Wide quotient = numerator / divisor;
  bool tail = numerator - quotient * divisor != 0;
  return roundToDouble(quotient, tail, -64 - lead);
}

double parseDecimalText(const char* text, const char* end) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  double value = 0;
  std::from_chars(text, end, value);
  return value;
#else
  // Up to 19 significant digits and a small exponent: exact here. The rest (rare) through
  // strtod on a terminated copy.
  const char* at = text;
  bool negative = *at == '-';
  if (negative) ++at;
  std::uint64_t digits = 0;
  int significant = 0, exponent = 0;
  bool exact = true;
  for (; at != end && *at >= '0' && *at <= '9'; ++at) {
    if (digits == 0 && *at == '0') continue;
    if (significant == 19) {
      exact = false;
      break;
    }
    digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    ++significant;
  }
  if (exact && at != end && *at == '.') {
    for (++at; at != end && *at >= '0' && *at <= '9'; ++at) {
      if (digits == 0 && *at == '0') {
        --exponent;
        continue;
      }
      if (significant == 19) {
        exact = false;
        break;
      }
      digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
      ++significant;
      --exponent;
    }
  }
  if (exact && at != end && (*at == 'e' || *at == 'E')) {
    ++at;
    bool negativeExponent = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    int written = 0;
    for (; at != end && *at >= '0' && *at <= '9'; ++at) {
      if (written < 100000) written = written * 10 + (*at - '0');
    }
    exponent += negativeExponent ? -written : written;
  }
  if (exact) {
    if (auto value = exactDecimal(digits, exponent)) return negative ? -*value : *value;
  }
  std::string copy(text, end);
  return std::strtod(copy.c_str(), nullptr);
#endif
}

char* writeNumber(char* out, double number) {
  if (!std::isfinite(number)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  if (number == 0) {
    *out = '0';
    return out + 1;
  }
  // Whole numbers below 2^53 are the common case (positions, sizes, counts).
  if (std::fabs(number) < 9007199254740992.0) {
    auto whole = static_cast<std::int64_t>(number);
    if (static_cast<double>(whole) == number) return std::to_chars(out, out + NUMBER_TEXT_CAPACITY, whole).ptr;
  }
  if (number < 0) *out++ = '-';
  double magnitude = std::fabs(number);
  char digits[24];
  int count = 0;
  int n = 0;  // value = 0.digits × 10^n
  int precision = 0;
  if (auto rounded = shortestDigits(magnitude, precision)) {
    std::uint64_t value = rounded->digits;
    while (value % 10 == 0) {
      value /= 10;
      --precision;
    }
    count = precision;
    for (int i = count - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    n = rounded->firstExponent + 1;
  } else {
    char buffer[40];
    std::string_view text = libraryScientific(magnitude, buffer, sizeof buffer);
    std::size_t ePosition = text.find('e');
    for (std::size_t i = 0; i < ePosition; ++i) {
      if (text[i] != '.') digits[count++] = text[i];
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    int exponent = 0;
    std::size_t at = ePosition + 1;
    bool negativeExponent = text[at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    for (; at < text.size(); ++at) exponent = exponent * 10 + (text[at] - '0');
    n = (negativeExponent ? -exponent : exponent) + 1;
  }
  return layOut(out, digits, count, n);
}

}  // namespace kovra::detail
