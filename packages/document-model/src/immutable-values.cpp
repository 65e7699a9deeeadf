/*
 * Attaches the JSON text of a list or record to its own storage block, so that later callers can
 * read the text and its size without serializing again. Packing checks the value, copies it and
 * marks the copy; a value already marked comes back as it is. The remaining helpers edit a value
 * by building a new list or record and assigning it to the target.
 */
#include "kovra/document-model/immutable-values.hpp"

#include <cmath>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/json.hpp"
#include "value-heap.hpp"

namespace kovra {
namespace {

// Undefined, NaN and infinities have no JSON form, so one of them at any depth makes the whole
// value unfit for packing.
bool isPlain(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Undefined:
      return false;
    case ValueKind::Number:
      return std::isfinite(value.asNumber());
    case ValueKind::List:
      for (const Value& item : value.asList()) {
        if (!isPlain(item)) return false;
      }
      return true;
    case ValueKind::Record:
      for (const auto& entry : value.asRecord()) {
        if (!isPlain(entry.value)) return false;
      }
      return true;
    default:
      return true;
  }
}

template <typename Heap>
void remember(Heap* heap, const Value& value) {
  std::string text = toJson(value);
  heap->packedBytes = text.size();
  heap->packedText = Value(std::string_view(text));
}

}  // namespace

Value sharePackedValue(const Value& value) {
  if (sharedValueInfo(value)) return value;
  if (!isPlain(value)) throw KovraError("Expected plain packed values.");
  // reserve() gives the copy a block of its own (the caller's block is shared with it at
  // this point), so marking that block freezes the copy and leaves the caller's alone.
  if (value.isList()) {
    List list = value.asList();
    // remember needs a block to write to, so size + 1 asks for room even when the list is empty.
    list.reserve(list.size() + 1);
    remember(ValueAccess::list(list), value);
    return Value(std::move(list));
  }
  if (value.isRecord()) {
    Record record = value.asRecord();
    record.reserve(record.size() + 1);
    remember(ValueAccess::record(record), value);
    return Value(std::move(record));
  }
  return value;
}

std::optional<SharedValueInfo> sharedValueInfo(const Value& value) noexcept {
  if (value.isList()) {
    const auto* heap = ValueAccess::list(value.asList());
    if (heap && heap->packedText.isString()) return SharedValueInfo{heap->packedText.asString(), heap->packedBytes};
  } else if (value.isRecord()) {
    const auto* heap = ValueAccess::record(value.asRecord());
    if (heap && heap->packedText.isString()) return SharedValueInfo{heap->packedText.asString(), heap->packedBytes};
  }
  return std::nullopt;
}

Value detachSharedValue(const Value& value) {
  auto info = sharedValueInfo(value);
  return info ? parseJson(info->text) : value;
}

void setOwn(Value& target, std::string_view key, Value value) {
  Record record = target.asRecord();
  record.set(key, std::move(value));
  target = Value(std::move(record));
}

void appendAll(Value& target, const Value& source) {
  List list = target.asList();
  list.reserve(list.size() + source.size());
  // target is assigned only after the loop, so source may be the same value.
  for (const Value& item : source.asList()) list.push_back(item);
  target = Value(std::move(list));
}

void prependAll(Value& target, const Value& source) {
  // Starting from source puts its items first: source [1, 2] and target [3] give [1, 2, 3].
  List list = source.asList();
  list.reserve(list.size() + target.size());
  for (const Value& item : target.asList()) list.push_back(item);
  target = Value(std::move(list));
}

}  // namespace kovra
