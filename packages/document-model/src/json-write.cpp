// Writing plain values as JSON text (the reader is json.cpp).

#include "kovra/document-model/json.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "json-numbers.hpp"
#include "json-text.hpp"
#include "json-writer.hpp"
#include "value-heap.hpp"

namespace kovra {

namespace detail {

void JsonWriter::grow(std::size_t bytes) {
  std::size_t used = static_cast<std::size_t>(at_ - out_.data());
  if (used + bytes > out_.capacity()) {
    out_.resize(used);
    out_.reserve(std::max(used + bytes, 2 * out_.capacity()));
  }
  out_.resize(out_.capacity());
  at_ = out_.data() + used;
  end_ = out_.data() + out_.size();
}

void JsonWriter::escape(std::uint32_t code) {
  static const char HEX[] = "0123456789abcdef";
  char* to = room(6);
  to[0] = '\\';
  to[1] = 'u';
  for (int i = 0; i < 4; ++i) to[2 + i] = HEX[(code >> (12 - 4 * i)) & 0xF];
  at_ = to + 6;
}

void JsonWriter::string(std::string_view text) {
  const char* from = text.data();
  const char* end = from + text.size();
  // Room for the quotes and for the last word copied whole (escapes ask for more).
  char* to = room(text.size() + 2 + 8);
  *to++ = '"';
  for (;;) {
    // Plain bytes eight at a time (the last few as one partial word): each word is copied
    // before it is looked at, and only its plain bytes are kept.
    std::size_t left = static_cast<std::size_t>(end - from);
    if (left == 0) break;
    std::uint64_t word = left >= 8 ? loadWord(from) : loadPartialWord(from, left);
    std::uint64_t marks = specialStringBytes(word);
    if (left < 8) marks &= (std::uint64_t(1) << (8 * left)) - 1;
    std::memcpy(to, &word, 8);
    if (!marks) {
      std::size_t taken = std::min<std::size_t>(left, 8);
      from += taken;
      to += taken;
      continue;
    }
    std::size_t plain = firstMarkedByte(marks);
    from += plain;
    to += plain;
    auto c = static_cast<unsigned char>(*from);
    if (c >= 0x80) {
      if (std::size_t length = utf8SequenceLength(from, end)) {
        std::memcpy(to, from, length);
        to += length;
        from += length;
        continue;
      }
    }
    at_ = to;
    const char* shortEscape = nullptr;
    switch (c) {
      case '"': shortEscape = "\\\""; break;
      case '\\': shortEscape = "\\\\"; break;
      case '\b': shortEscape = "\\b"; break;
      case '\f': shortEscape = "\\f"; break;
      case '\n': shortEscape = "\\n"; break;
      case '\r': shortEscape = "\\r"; break;
      case '\t': shortEscape = "\\t"; break;
      default: break;
    }
    if (shortEscape) {
      put(std::string_view(shortEscape, 2));
    } else if (c < 0x20) {
      escape(c);
    } else if (c == 0xED && end - from >= 3 && static_cast<unsigned char>(from[1]) >= 0xA0 &&
               (static_cast<unsigned char>(from[2]) & 0xC0) == 0x80) {
      // A lone surrogate kept as WTF-8 goes back out as its \u escape.
      escape(((c & 0x0F) << 12) | ((static_cast<unsigned char>(from[1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(from[2]) & 0x3F));
      from += 2;
    } else {
      // Bytes that are not UTF-8 cannot be written as JSON text: the replacement character
      // keeps the file readable, as a browser's text encoder would.
      escape(0xFFFD);
    }
    ++from;
    to = room(static_cast<std::size_t>(end - from) + 1 + 8);
  }
  *to++ = '"';
  at_ = to;
}

void JsonWriter::number(double number) { at_ = writeNumber(room(NUMBER_TEXT_CAPACITY), number); }

// Compact and indented text from one body: the compact form (every saved file) checks no
// indentation on its way.
template <bool Indented>
void JsonWriter::write(const Value& value, int indent, int depth) {
  auto newLine = [&](int level) {
    put('\n');
    std::size_t spaces = static_cast<std::size_t>(indent) * static_cast<std::size_t>(level);
    std::memset(room(spaces), ' ', spaces);
    at_ += spaces;
  };
  switch (value.kind()) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      put("null");
      return;
    case ValueKind::Boolean:
      put(value.asBool() ? std::string_view("true") : std::string_view("false"));
      return;
    case ValueKind::Number:
      number(value.asNumber());
      return;
    case ValueKind::String:
      string(ValueAccess::text(value));
      return;
    case ValueKind::List: {
      put('[');
      const HeapList* block = ValueAccess::listBlock(value);
      if (block && block->items.count) {
        bool first = true;
        for (const Value& item : block->items) {
          if (!first) put(',');
          first = false;
          if constexpr (Indented) newLine(depth + 1);
          write<Indented>(item, indent, depth + 1);
        }
        if constexpr (Indented) newLine(depth);
      }
      put(']');
      return;
    }
    case ValueKind::Record: {
      put('{');
      bool first = true;
      if (const HeapRecord* block = ValueAccess::recordBlock(value)) {
        for (const auto& entry : block->entries) {
          if (entry.value.isUndefined()) continue;
          if (!first) put(',');
          first = false;
          if constexpr (Indented) newLine(depth + 1);
          string(ValueAccess::text(entry.key));
          put(':');
          if constexpr (Indented) put(' ');
          write<Indented>(entry.value, indent, depth + 1);
        }
      }
      if (Indented && !first) newLine(depth);
      put('}');
      return;
    }
  }
}

void JsonWriter::value(const Value& value, int indent, int depth) {
  if (indent == 0) {
    write<false>(value, 0, depth);
  } else {
    write<true>(value, indent, depth);
  }
}

}  // namespace detail

std::string toJson(const Value& value, JsonWriteOptions options) {
  std::string out;
  appendJson(out, value, options);
  return out;
}

void appendJson(std::string& out, const Value& value, JsonWriteOptions options) {
  detail::JsonWriter(out).value(value, options.indent, 0);
}

void appendJsonString(std::string& out, std::string_view text) { detail::JsonWriter(out).string(text); }

void appendNumber(std::string& out, double number) {
  char buffer[detail::NUMBER_TEXT_CAPACITY];
  out.append(buffer, detail::writeNumber(buffer, number));
}

std::string formatNumber(double number) {
  std::string out;
  appendNumber(out, number);
  return out;
}

}  // namespace kovra
