#pragma once
// Helpers shared by the text layout modules: style reads with defaults and a UTF-16 index
// over UTF-8 text.

#include <cstddef>
#include <string_view>
#include <vector>

#include "kovra/document-model/value.hpp"

namespace kovra::text_layout {

inline double styleNumber(const Value& style, std::string_view key, double fallback) {
  const Value& value = style[key];
  return value.isNumber() ? value.asNumber() : fallback;
}
inline double fontSizeOf(const Value& style) { return styleNumber(style, "fontSize", 16); }
inline double letterSpacingOf(const Value& style) { return styleNumber(style, "letterSpacing", 0); }

/// Byte offsets of every UTF-16 offset of a UTF-8 text, decoded as the document model's
/// text helpers decode it (a malformed byte is one unit). Both units of a surrogate pair
/// map to the start of its character.
class Utf16Index {
 public:
  explicit Utf16Index(std::string_view text);
  std::size_t length() const noexcept { return bytes_.size() - 1; }
  std::string_view text() const noexcept { return text_; }
  std::string_view slice(std::size_t start, std::size_t end) const noexcept;
  /// True at 0, at the length and between characters, false inside a surrogate pair.
  bool isBoundary(std::size_t offset) const noexcept {
    return offset == 0 || offset >= length() || bytes_[offset] != bytes_[offset - 1];
  }
  /// The next character boundary after offset (the length at the end).
  std::size_t next(std::size_t offset) const noexcept;
  /// The previous character boundary before offset (0 at the start).
  std::size_t previous(std::size_t offset) const noexcept;
  /// The UTF-16 unit at offset as a character code for the ASCII tests of breaking.
  unsigned char byteAtOffset(std::size_t offset) const noexcept {
    return offset < length() ? static_cast<unsigned char>(text_[bytes_[offset]]) : 0;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> bytes_;
};

/// Code points of UTF-8 text with the byte offset each starts at; malformed bytes come out
/// as themselves (values 0x80..0xFF flagged by `raw`).
struct CodePoint {
  char32_t value = 0;
  std::size_t byte = 0;
  std::size_t bytes = 1;
  bool raw = false;
};
std::vector<CodePoint> codePointsOf(std::string_view text);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace kovra::text_layout
