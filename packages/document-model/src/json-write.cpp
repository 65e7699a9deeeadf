// Writing plain values as JSON text (the reader is json.cpp).

#include "kovra/document-model/json.hpp"

#include "json-text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kovra {
namespace {

using detail::utf8SequenceLength;

void appendIndent(std::string& out, int indent, int depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
}

void appendValue(std::string& out, const Value& value, int indent, int depth) {
  switch (value.kind()) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::Boolean:
      out += value.asBool() ? "true" : "false";
      return;
    case ValueKind::Number:
      appendNumber(out, value.asNumber());
      return;
    case ValueKind::String:
      appendJsonString(out, value.asString());
      return;
    case ValueKind::List: {
      const List& list = value.asList();
      out.push_back('[');
      bool first = true;
      for (const Value& item : list) {
        if (!first) out.push_back(',');
        first = false;
        if (indent) appendIndent(out, indent, depth + 1);
        appendValue(out, item, indent, depth + 1);
      }
      if (indent && !list.empty()) appendIndent(out, indent, depth);
      out.push_back(']');
      return;
    }
    case ValueKind::Record: {
      out.push_back('{');
      bool first = true;
      for (const auto& entry : value.asRecord()) {
        if (entry.value.isUndefined()) continue;
        if (!first) out.push_back(',');
        first = false;
        if (indent) appendIndent(out, indent, depth + 1);
        appendJsonString(out, entry.key.asString());
        out.push_back(':');
        if (indent) out.push_back(' ');
        appendValue(out, entry.value, indent, depth + 1);
      }
      if (indent && !first) appendIndent(out, indent, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

std::string toJson(const Value& value, JsonWriteOptions options) {
  std::string out;
  appendJson(out, value, options);
  return out;
}

void appendJson(std::string& out, const Value& value, JsonWriteOptions options) {
  appendValue(out, value, options.indent, 0);
}

void appendJsonString(std::string& out, std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  auto appendEscape = [&](std::uint32_t code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX[(code >> shift) & 0xF]);
  };
  out.push_back('"');
  const char* end = text.data() + text.size();
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: break;
    }
    if (!escape && c >= 0x20 && c < 0x80) continue;
    if (!escape && c >= 0x80) {
      std::size_t length = utf8SequenceLength(text.data() + i, end);
      if (length > 0) {
        i += length - 1;
        continue;
      }
    }
    out.append(text.data() + plainStart, i - plainStart);
    if (escape) {
      out += escape;
    } else if (c < 0x20) {
      appendEscape(c);
    } else if (c == 0xED && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
      // A lone surrogate kept as WTF-8 goes back out as its \u escape.
      appendEscape(((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3F));
      i += 2;
    } else {
      // Bytes that are not UTF-8 cannot be written as JSON text: the replacement character
      // keeps the file readable, as a browser's text encoder would.
      appendEscape(0xFFFD);
    }
    plainStart = i + 1;
  }
  out.append(text.data() + plainStart, text.size() - plainStart);
  out.push_back('"');
}

namespace {
// The shortest scientific form that reads back as the same number.
std::string_view shortestScientific(double number, char* buffer, std::size_t size) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  auto result = std::to_chars(buffer, buffer + size, number, std::chars_format::scientific);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
#else
  // libc++ 14 (the wasm build) has no floating-point to_chars. For a normal number, when
  // some form of at most 15 significant digits reads back exactly, it is the 15-digit
  // rounding with its trailing zeros removed (15-digit steps are wider than two ulps);
  // otherwise 16 digits usually do and 17 always do. Checked against to_chars on ten
  // million random doubles: identical. The C locale is the only locale in that build.
  int length = 0;
  int shortest = std::fabs(number) < 2.2250738585072014e-308 ? 0 : 14;  // subnormals have fewer digits
  for (int precision = shortest; precision <= 16; ++precision) {
    length = std::snprintf(buffer, size, "%.*e", precision, number);
    if (std::strtod(buffer, nullptr) == number) break;
  }
  std::string_view text(buffer, static_cast<std::size_t>(length));
  auto ePosition = text.find('e');
  auto digitsEnd = text.find_last_not_of('0', ePosition - 1) + 1;
  if (text[digitsEnd - 1] == '.') --digitsEnd;
  std::string_view exponent = text.substr(ePosition);
  std::memmove(buffer + digitsEnd, exponent.data(), exponent.size());
  return {buffer, digitsEnd + exponent.size()};
#endif
}
}  // namespace

void appendNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (number == 0) {
    out.push_back('0');
    return;
  }
  // Whole numbers below 2^53 are the common case (positions, sizes, counts).
  if (std::fabs(number) < 9007199254740992.0 && number == std::floor(number)) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
    out.append(buffer, result.ptr);
    return;
  }
  char buffer[40];
  // buffer holds [-]d[.ddd]e(+|-)xx: split into digits and decimal exponent.
  std::string_view text = shortestScientific(number, buffer, sizeof buffer);
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  auto ePosition = text.find('e');
  std::string digits;
  for (char c : text.substr(0, ePosition)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = std::atoi(std::string(text.substr(ePosition + 1)).c_str());
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;  // value = 0.digits * 10^n
  if (negative) out.push_back('-');
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
}

std::string formatNumber(double number) {
  std::string out;
  appendNumber(out, number);
  return out;
}

}  // namespace kovra
