#pragma once
// Appending JSON text to a string through a raw pointer. Private to the package.
//
// std::string's append checks and grows on every call, which cost more than the bytes
// written for the many short keys and numbers of a document file. The writer makes the
// string's capacity writable (a little at first, all of it once more is needed), writes
// through a pointer, grows it geometrically and trims it to what was written when done.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kovra/document-model/value.hpp"

namespace kovra::detail {

class JsonWriter {
 public:
  /// Appends to `out` (its current text stays); the text is final after finish() or
  /// destruction.
  explicit JsonWriter(std::string& out) : out_(out) {
    // A small window first: a short value appended to a long string with much spare room
    // should not clear all of that room.
    std::size_t used = out.size();
    out.resize(std::min(out.capacity(), used + 256));
    at_ = out.data() + used;
    end_ = out.data() + out.size();
  }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  ~JsonWriter() { finish(); }

  void finish() {
    if (!at_) return;
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
    at_ = end_ = nullptr;
  }

  /// Makes room for `bytes` more; returns where they go.
  char* room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes) grow(bytes);
    return at_;
  }
  void advance(char* to) noexcept { at_ = to; }

  void put(char c) {
    room(1);
    *at_++ = c;
  }
  void put(std::string_view text) {
    room(text.size());
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  /// A string literal with quotes and escapes (see appendJsonString).
  void string(std::string_view text);
  void number(double number);
  /// Any value (see appendJson); `indent` 0 writes the compact form.
  void value(const Value& value, int indent = 0, int depth = 0);
  /// Makes room for `bytes` more at once (one move of the text instead of several).
  void reserve(std::size_t bytes) { room(bytes); }
  /// Bytes of the string so far, its text before the writer included.
  std::size_t size() const noexcept { return static_cast<std::size_t>(at_ - out_.data()); }

 private:
  template <bool Indented>
  void write(const Value& value, int indent, int depth);
  void grow(std::size_t bytes);
  void escape(std::uint32_t code);

  std::string& out_;
  char* at_;
  char* end_;
};

}  // namespace kovra::detail
