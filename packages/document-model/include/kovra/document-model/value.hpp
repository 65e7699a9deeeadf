#pragma once
// Plain values: the data every node field, operation and file entry is made of.
//
// A Value is one of undefined (absent), null, boolean, number (64-bit float),
// string, list or record (string keys, insertion order kept). Values have value
// semantics but share their storage: copying a Value is a reference-count bump,
// and mutation of a list or record copies its top level first when it is shared
// (copy on write). A copy is therefore indistinguishable from a deep copy, which
// is what lets one default record serve every node of a type and lets the store
// "deep-copy" incoming values in constant time.
//
// Reference counts are not atomic: values belong to one thread (the editor's).
// Strings of up to 14 bytes are stored inline; a Value is 16 bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra {

enum class ValueKind : std::uint8_t { Undefined, Null, Boolean, Number, String, List, Record };

class Value;
class List;
class Record;

namespace detail {
struct HeapString;
struct HeapList;
struct HeapRecord;
}  // namespace detail

class Value {
 public:
  Value() noexcept { clearBits(); }
  Value(std::nullptr_t) noexcept;
  Value(bool boolean) noexcept;
  Value(double number) noexcept;
  Value(int number) noexcept : Value(static_cast<double>(number)) {}
  Value(long number) noexcept : Value(static_cast<double>(number)) {}
  Value(long long number) noexcept : Value(static_cast<double>(number)) {}
  Value(unsigned number) noexcept : Value(static_cast<double>(number)) {}
  Value(unsigned long number) noexcept : Value(static_cast<double>(number)) {}
  Value(unsigned long long number) noexcept : Value(static_cast<double>(number)) {}
  Value(const char* text);
  Value(std::string_view text);
  Value(const std::string& text) : Value(std::string_view(text)) {}
  Value(List list) noexcept;
  Value(Record record) noexcept;
  template <typename T>
  Value(T*) = delete;  // no accidental pointer-to-bool conversions

  // Copies and destruction sit on every hot path; values that own no heap block (numbers,
  // booleans, short strings, empty lists) take the inline branch.
  Value(const Value& other) noexcept {
    copyBits(other);
    if (isHeap()) retainHeap();
  }
  Value(Value&& other) noexcept {
    copyBits(other);
    other.clearBits();
  }
  Value& operator=(const Value& other) noexcept {
    if (this != &other) {
      if (other.isHeap()) other.retainHeap();
      if (isHeap()) releaseHeap();
      copyBits(other);
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      if (isHeap()) releaseHeap();
      copyBits(other);
      other.clearBits();
    }
    return *this;
  }
  ~Value() {
    if (isHeap()) releaseHeap();
  }

  static Value null() noexcept { return Value(nullptr); }

  ValueKind kind() const noexcept { return static_cast<ValueKind>(bits_[KIND_BYTE]); }
  bool isUndefined() const noexcept { return kind() == ValueKind::Undefined; }
  bool isNull() const noexcept { return kind() == ValueKind::Null; }
  /// True for undefined or null: the two "no value" forms.
  bool isNullish() const noexcept { return kind() <= ValueKind::Null; }
  bool isBool() const noexcept { return kind() == ValueKind::Boolean; }
  bool isNumber() const noexcept { return kind() == ValueKind::Number; }
  bool isString() const noexcept { return kind() == ValueKind::String; }
  bool isList() const noexcept { return kind() == ValueKind::List; }
  bool isRecord() const noexcept { return kind() == ValueKind::Record; }

  /// Typed reads. Each returns a neutral value (false, 0, "", empty) for another kind.
  bool asBool() const noexcept;
  double asNumber() const noexcept;
  std::string_view asString() const noexcept;
  const List& asList() const noexcept;
  const Record& asRecord() const noexcept;

  bool boolOr(bool fallback) const noexcept { return isBool() ? asBool() : fallback; }
  double numberOr(double fallback) const noexcept { return isNumber() ? asNumber() : fallback; }
  std::string_view stringOr(std::string_view fallback) const noexcept {
    return isString() ? asString() : fallback;
  }

  /// Member of a record, or undefined for a missing key or a non-record.
  const Value& operator[](std::string_view key) const noexcept;
  const Value& operator[](const char* key) const noexcept { return (*this)[std::string_view(key)]; }
  /// Element of a list, or undefined when out of range or not a list.
  const Value& operator[](std::size_t index) const noexcept;
  const Value& operator[](int index) const noexcept {
    return index < 0 ? undefinedValue() : (*this)[static_cast<std::size_t>(index)];
  }
  /// Number of list elements or record entries; 0 otherwise.
  std::size_t size() const noexcept;

  /// True when both values are the same stored object (or equal inline bits).
  bool sharesStorageWith(const Value& other) const noexcept {
    std::uint64_t a[2], b[2];
    __builtin_memcpy(a, bits_, 16);
    __builtin_memcpy(b, other.bits_, 16);
    return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
  }

  static const Value& undefinedValue() noexcept;

 private:
  friend class List;
  friend class Record;
  friend struct ValueAccess;
  static constexpr int KIND_BYTE = 15;
  static constexpr int INLINE_LENGTH_BYTE = 14;
  static constexpr std::size_t INLINE_CAPACITY = 14;

  void clearBits() noexcept {
    for (auto& b : bits_) b = 0;
  }
  static constexpr unsigned char HEAP_STRING = 0xFF;
  void copyBits(const Value& other) noexcept {
    for (int i = 0; i < 16; ++i) bits_[i] = other.bits_[i];
  }
  void* pointer() const noexcept;
  void setPointer(ValueKind kind, void* pointer) noexcept;
  bool isHeap() const noexcept {
    switch (kind()) {
      case ValueKind::String:
        return bits_[INLINE_LENGTH_BYTE] == HEAP_STRING;
      case ValueKind::List:
      case ValueKind::Record:
        return pointer() != nullptr;
      default:
        return false;
    }
  }
  void retainHeap() const noexcept;
  void releaseHeap() noexcept;  // also clears the bits

  alignas(8) unsigned char bits_[16];
};

/// An ordered list of values with shared, copy-on-write storage.
class List {
 public:
  List() noexcept = default;
  List(std::initializer_list<Value> values);
  explicit List(std::vector<Value> values);
  List(const List& other) noexcept;
  List(List&& other) noexcept;
  List& operator=(const List& other) noexcept;
  List& operator=(List&& other) noexcept;
  ~List();

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const Value& operator[](std::size_t index) const noexcept;
  const Value* begin() const noexcept;
  const Value* end() const noexcept;

  void reserve(std::size_t capacity);
  void push_back(Value value);
  void insert(std::size_t index, Value value);
  void erase(std::size_t index);
  void set(std::size_t index, Value value);
  void clear();
  /// Mutable element access; unshares the storage first.
  Value& at(std::size_t index);

 private:
  friend class Value;
  friend struct ValueAccess;
  explicit List(detail::HeapList* heap) noexcept : heap_(heap) {}
  void makeUnique(std::size_t extra);
  detail::HeapList* heap_ = nullptr;
};

/// A record: string keys in insertion order, shared copy-on-write storage.
/// Setting an existing key keeps its position; setting undefined removes it.
class Record {
 public:
  struct Entry {
    Value key;  // always a string
    Value value;
    std::string_view name() const noexcept { return key.asString(); }
  };

  Record() noexcept = default;
  Record(std::initializer_list<std::pair<std::string_view, Value>> entries);
  Record(const Record& other) noexcept;
  Record(Record&& other) noexcept;
  Record& operator=(const Record& other) noexcept;
  Record& operator=(Record&& other) noexcept;
  ~Record();

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const Entry* begin() const noexcept;
  const Entry* end() const noexcept;

  /// Value under key, or undefined.
  const Value& get(std::string_view key) const noexcept;
  const Value& operator[](std::string_view key) const noexcept { return get(key); }
  bool has(std::string_view key) const noexcept { return find(key) >= 0; }
  /// Position of key, or -1.
  std::ptrdiff_t find(std::string_view key) const noexcept;

  void reserve(std::size_t capacity);
  /// Sets key to value (undefined removes the key).
  void set(std::string_view key, Value value);
  /// Appends without checking for an existing key; for builders that know keys are new.
  void append(std::string_view key, Value value);
  void appendEntry(Value key, Value value);
  bool remove(std::string_view key);
  /// Mutable access to an existing or new (null) entry; unshares first.
  Value& at(std::string_view key);

 private:
  friend class Value;
  friend struct ValueAccess;
  explicit Record(detail::HeapRecord* heap) noexcept : heap_(heap) {}
  void makeUnique(std::size_t extra, bool keysStay = false);
  detail::HeapRecord* heap_ = nullptr;
};

/// Deep equality: lists element by element, records key by key regardless of key order,
/// numbers by value (so NaN differs from itself, as in JavaScript), different kinds unequal.
bool deepEqual(const Value& a, const Value& b) noexcept;
inline bool operator==(const Value& a, const Value& b) noexcept { return deepEqual(a, b); }
inline bool operator!=(const Value& a, const Value& b) noexcept { return !deepEqual(a, b); }

/// A deep copy. Because storage is copy-on-write this shares the storage; it exists so
/// that callers can say what they mean where a fresh, independent value is needed.
inline Value clonePlain(const Value& value) { return value; }

/// Returns a record with one key set, leaving the input untouched.
Value withMember(const Value& record, std::string_view key, Value value);

/// Overlays every entry of `patch` over `base` (both records; a non-record base counts as empty).
Value mergeRecords(const Value& base, const Value& patch);

}  // namespace kovra
