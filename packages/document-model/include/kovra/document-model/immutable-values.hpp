#pragma once
// Shared packed values: one frozen copy of a large field value that many nodes hold.
//
// sharePackedValue freezes a list or record and remembers its JSON text and the UTF-8
// byte length of that text beside it, so that loading and packing a big file can keep
// one copy of a repeated value and write it without walking it again. A frozen value is
// never changed in place: writing to a copy of it copies it first, even with one owner.

#include <cstdint>
#include <optional>
#include <string_view>

#include "kovra/document-model/value.hpp"

namespace kovra {

struct SharedValueInfo {
  std::string_view text;  // the value's JSON text
  std::uint64_t bytes;    // its UTF-8 byte length
};

/// Freezes value and records its text. Throws KovraError("Expected plain packed values.")
/// for a value holding undefined or a non-finite number. Sharing a shared value returns it.
/// Numbers, strings, booleans and null are returned as they are (they share nothing).
Value sharePackedValue(const Value& value);
/// The remembered text of a shared value; nothing for any other value.
std::optional<SharedValueInfo> sharedValueInfo(const Value& value) noexcept;
/// A fresh, unfrozen copy of a shared value (read back from its text), or value itself.
Value detachSharedValue(const Value& value);

/// Sets key on a record value as an own entry (any key, "__proto__" included).
void setOwn(Value& target, std::string_view key, Value value);
/// Appends or prepends every element of source to the list target (a non-list counts as empty).
void appendAll(Value& target, const Value& source);
void prependAll(Value& target, const Value& source);

}  // namespace kovra
