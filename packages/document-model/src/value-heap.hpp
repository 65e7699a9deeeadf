#pragma once
// Heap blocks behind Value. Private to the package.
//
// A list or record is one allocation: a header followed by its items. Reading a document
// file makes hundreds of thousands of small records (colours, paints, styles); a separate
// item array per record doubled the allocations and cost a pointer hop on every read.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "kovra/document-model/value.hpp"

namespace kovra::detail {

/// Memory for many small blocks that mostly live and die together: the values read from a
/// document file. Blocks are cut from chunks one after another (no search, no per-block
/// bookkeeping); each chunk counts its live blocks and goes back to the system when the
/// last one is freed. Reading a large file made about four allocations per node through
/// malloc, which in a heap that had been in use spent more time finding room than the rest
/// of making the values. Not thread-safe, like the values themselves.
///
/// Chunks grow from 64 KiB to 1 MiB as the arena fills, so a small file keeps little and a
/// large one needs few chunks. A chunk is made of 64 KiB windows, each starting with a
/// pointer to the chunk's count, so that a block finds its chunk from its address.
class ValueArena {
 public:
  static constexpr std::size_t WINDOW_BYTES = std::size_t(1) << 16;
  /// Larger blocks are left to malloc.
  static constexpr std::size_t LARGEST_BLOCK = WINDOW_BYTES / 16;

  ValueArena() = default;
  ValueArena(const ValueArena&) = delete;
  ValueArena& operator=(const ValueArena&) = delete;
  ~ValueArena() { leaveChunk(); }

  /// Room for a block of `bytes` (at most LARGEST_BLOCK), aligned for values.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t(15);
    if (static_cast<std::size_t>(windowEnd_ - at_) < bytes) nextWindow();
    ++chunk_->live;
    void* block = at_;
    at_ += bytes;
    return block;
  }
  /// A block cut from some arena is no longer used.
  static void release(void* block) noexcept;

 private:
  struct alignas(16) Chunk {
    void* memory;      // as malloc returned it
    std::size_t live;  // blocks in use, plus one while the arena still cuts from it
  };
  struct alignas(16) Window {
    Chunk* chunk;
  };
  void nextWindow();
  void leaveChunk() noexcept;
  Chunk* chunk_ = nullptr;
  char* at_ = nullptr;
  char* windowEnd_ = nullptr;
  char* chunkEnd_ = nullptr;
  std::size_t nextChunkBytes_ = WINDOW_BYTES;
};

struct HeapString {
  static constexpr std::uint32_t IN_ARENA = 0x80000000u;  // a flag in `size`

  std::uint32_t refs;
  std::uint32_t size;  // the length, and IN_ARENA for a block cut from a ValueArena
  char data[1];

  static HeapString* make(std::string_view text, ValueArena* arena = nullptr);
  std::string_view view() const noexcept { return {data, size & ~IN_ARENA}; }
};

/// The items of a block: the first is stored in place, the rest right after it (it is the
/// block's last member, allocated with room for `capacity` items).
template <typename Item>
struct TrailingItems {
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  union Slot {
    Item item;
    Slot() noexcept {}
    ~Slot() {}
  };
  Slot slots[1];

  static constexpr std::size_t bytesFor(std::size_t capacity) noexcept {
    return (capacity > 1 ? capacity - 1 : 0) * sizeof(Slot);
  }
  Item* begin() noexcept { return &slots->item; }
  Item* end() noexcept { return begin() + count; }
  const Item* begin() const noexcept { return &slots->item; }
  const Item* end() const noexcept { return begin() + count; }
  std::size_t size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  Item& operator[](std::size_t index) noexcept { return begin()[index]; }
  const Item& operator[](std::size_t index) const noexcept { return begin()[index]; }
};
static_assert(sizeof(TrailingItems<Value>::Slot) == sizeof(Value));

// Heap lists and records may carry the JSON text of a shared packed value; such a
// block is frozen: copy-on-write always copies it, even when it has one owner.
struct HeapList {
  std::uint32_t refs = 1;
  bool inArena = false;  // cut from a ValueArena
  Value packedText;
  std::uint64_t packedBytes = 0;
  TrailingItems<Value> items;  // last: the items follow

  static HeapList* make(std::size_t capacity, ValueArena* arena = nullptr);
  static void destroy(HeapList* heap) noexcept;
};

struct HeapRecord {
  std::uint32_t refs = 1;
  bool inArena = false;  // cut from a ValueArena
  Value packedText;
  std::uint64_t packedBytes = 0;
  // Key positions, built on first lookup of a large record and dropped by every change.
  std::unique_ptr<std::unordered_map<std::string_view, std::uint32_t>> index;
  TrailingItems<Record::Entry> entries;  // last: the entries follow

  static HeapRecord* make(std::size_t capacity, ValueArena* arena = nullptr);
  static void destroy(HeapRecord* heap) noexcept;
};

constexpr std::size_t RECORD_INDEX_THRESHOLD = 16;

}  // namespace kovra::detail

namespace kovra {

// Access to Value internals for the package's own helpers (packed values).
struct ValueAccess {
  static detail::HeapList* list(const List& list) noexcept { return list.heap_; }
  static detail::HeapRecord* record(const Record& record) noexcept { return record.heap_; }
  // Inline stores into a value that is undefined (freshly made), for the JSON reader's
  // loops: the public constructors are out of line, and temporaries of Value (an array of
  // bytes) are split by the optimiser into byte-wise copies.
  static void setNumber(Value& value, double number) noexcept {
    std::memcpy(value.bits_, &number, sizeof number);
    value.bits_[Value::KIND_BYTE] = static_cast<unsigned char>(ValueKind::Number);
  }
  static void setBoolean(Value& value, bool flag) noexcept {
    value.bits_[0] = flag ? 1 : 0;
    value.bits_[Value::KIND_BYTE] = static_cast<unsigned char>(ValueKind::Boolean);
  }
  static void setKind(Value& value, ValueKind kind) noexcept {
    value.bits_[Value::KIND_BYTE] = static_cast<unsigned char>(kind);
  }
  /// Text of up to 14 bytes, stored inline.
  static void setShortString(Value& value, std::string_view text) noexcept {
    const char* from = text.data();
    std::size_t size = text.size();
    // Fixed-size overlapping copies (a memcpy of variable size is a call).
    if (size >= 8) {
      std::memcpy(value.bits_, from, 8);
      std::memcpy(value.bits_ + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(value.bits_, from, 4);
      std::memcpy(value.bits_ + size - 4, from + size - 4, 4);
    } else if (size > 0) {
      value.bits_[0] = static_cast<unsigned char>(from[0]);
      value.bits_[size / 2] = static_cast<unsigned char>(from[size / 2]);
      value.bits_[size - 1] = static_cast<unsigned char>(from[size - 1]);
    }
    value.bits_[Value::INLINE_LENGTH_BYTE] = static_cast<unsigned char>(size);
    value.bits_[Value::KIND_BYTE] = static_cast<unsigned char>(ValueKind::String);
  }
  static void setList(Value& value, List list) noexcept {
    std::memcpy(value.bits_, &list.heap_, sizeof list.heap_);
    value.bits_[Value::KIND_BYTE] = static_cast<unsigned char>(ValueKind::List);
    list.heap_ = nullptr;
  }
  static void setRecord(Value& value, Record record) noexcept {
    std::memcpy(value.bits_, &record.heap_, sizeof record.heap_);
    value.bits_[Value::KIND_BYTE] = static_cast<unsigned char>(ValueKind::Record);
    record.heap_ = nullptr;
  }
  /// The block of a list or record value (null for an empty one); the kind is the caller's
  /// to check.
  static const detail::HeapList* listBlock(const Value& value) noexcept {
    const detail::HeapList* heap;
    std::memcpy(&heap, value.bits_, sizeof heap);
    return heap;
  }
  static const detail::HeapRecord* recordBlock(const Value& value) noexcept {
    const detail::HeapRecord* heap;
    std::memcpy(&heap, value.bits_, sizeof heap);
    return heap;
  }
  /// The text of a string value (empty for other kinds).
  static std::string_view text(const Value& value) noexcept {
    if (!value.isString()) return {};
    if (value.bits_[Value::INLINE_LENGTH_BYTE] != Value::HEAP_STRING) {
      return {reinterpret_cast<const char*>(value.bits_), value.bits_[Value::INLINE_LENGTH_BYTE]};
    }
    const detail::HeapString* heap;
    std::memcpy(&heap, value.bits_, sizeof heap);
    return heap->view();
  }

  /// A string of more than 14 bytes, its block cut from `arena`.
  static void setLongString(Value& value, std::string_view text, detail::ValueArena* arena);
  /// A list of `count` items moved out of `items`, allocated once at that size.
  static List listOf(Value* items, std::size_t count, detail::ValueArena* arena = nullptr);
  /// A record of `count` entries moved out of `entries` (keys distinct), allocated once.
  static Record recordOf(Record::Entry* entries, std::size_t count, detail::ValueArena* arena = nullptr);
};

}  // namespace kovra
