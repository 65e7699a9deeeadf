#pragma once
// In-place editing of parsed file records. Private to the package.
//
// Parsed files are edited in place by migrations and repair. Values are copy-on-write, so
// each helper first takes the record or list out of its Value (leaving it sole owner when
// nobody else shares it), edits it and puts it back: an adopted file is edited without
// copying, a shared one is copied only where it changes.

#include <string_view>
#include <utility>

#include "kovra/document-model/value.hpp"
#include "value-heap.hpp"

namespace kovra::detail {

template <typename Edit>
void editRecord(Value& value, Edit&& edit) {
  if (!value.isRecord()) return;
  Record record = value.asRecord();
  value = Value();
  edit(record);
  value = Value(std::move(record));
}

template <typename Edit>
void editList(Value& value, Edit&& edit) {
  if (!value.isList()) return;
  List list = value.asList();
  value = Value();
  edit(list);
  value = Value(std::move(list));
}

/// Calls visit(key, value&) for every entry; keys must not change.
template <typename Visit>
void forEachEntry(Record& record, Visit&& visit) {
  if (record.empty()) return;
  record.reserve(record.size());  // unshares
  for (auto& entry : ValueAccess::record(record)->entries) visit(entry.name(), entry.value);
}

template <typename Visit>
void forEachElement(List& list, Visit&& visit) {
  if (list.empty()) return;
  list.reserve(list.size());  // unshares
  for (auto& item : ValueAccess::list(list)->items) visit(item);
}

/// Edits the record stored under key (nothing when absent or not a record).
template <typename Edit>
void editMember(Record& record, std::string_view key, Edit&& edit) {
  if (!record.get(key).isRecord()) return;
  editRecord(record.at(key), std::forward<Edit>(edit));
}

inline void setMissing(Record& record, std::string_view key, Value value) {
  if (record.get(key).isUndefined()) record.set(key, std::move(value));
}

}  // namespace kovra::detail
