#pragma once
// JSON text to and from plain values.
//
// The reader accepts RFC 8259 JSON (UTF-8, any whitespace, any nesting up to
// JSON_MAX_DEPTH). Escaped lone surrogates are kept as their three-byte WTF-8
// form so that text written by a browser round-trips. A repeated key keeps its
// first position and takes the last value, as browsers do. Bad input raises
// JsonError with one sentence naming the byte offset.
//
// The writer emits numbers the way browsers print them (shortest round-trip
// digits, exponent outside 1e-7..1e21), non-finite numbers as null, and skips
// undefined record members; undefined list elements are written as null.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kovra/document-model/value.hpp"

namespace kovra {

constexpr int JSON_MAX_DEPTH = 1000;

class JsonError : public std::runtime_error {
 public:
  JsonError(const std::string& message, std::size_t offset)
      : std::runtime_error(message), offset_(offset) {}
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

Value parseJson(std::string_view text);

struct JsonWriteOptions {
  int indent = 0;  // spaces per level; 0 writes the compact form
};

std::string toJson(const Value& value, JsonWriteOptions options = {});
void appendJson(std::string& out, const Value& value, JsonWriteOptions options = {});
/// Appends a JSON string literal (quotes and escapes).
void appendJsonString(std::string& out, std::string_view text);
/// A number as browsers print it: "1", "0.1", "1e+21", "-0" prints as "0".
std::string formatNumber(double number);
void appendNumber(std::string& out, double number);

}  // namespace kovra
