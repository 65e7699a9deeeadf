/*
 * Implements a compact JSON-like value: numbers, booleans and short strings sit in the value's own
 * bytes, while long strings, lists and records are pointers to reference-counted blocks. Copies
 * share a block, and a change to a list or record first goes through own(), which leaves the
 * caller with a block nobody else holds. Blocks come from malloc or, when an arena is passed and
 * the block is small enough, are cut from large aligned chunks; a flag in the block decides how it
 * is released. Lookups that miss return a shared undefined value instead of failing.
 */
#include "kovra/document-model/value.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "value-heap.hpp"

namespace kovra {
namespace detail {

// Moves the arena to fresh space: the next window of the current chunk, or a new chunk. A window
// starts with a header pointing to its chunk, which is how release() gets from a block's address
// to the chunk's live count.
void ValueArena::nextWindow() {
  static_assert(sizeof(Window) == 16 && sizeof(Chunk) == 16);
  if (windowEnd_ && windowEnd_ != chunkEnd_) {
    // The next window of the same chunk.
    auto* window = reinterpret_cast<Window*>(windowEnd_);
    window->chunk = chunk_;
    at_ = windowEnd_ + sizeof(Window);
    windowEnd_ += WINDOW_BYTES;
    return;
  }
  // This gives up the arena's own hold on the old chunk. Blocks already cut from it keep it alive
  // until the last of them is released.
  leaveChunk();
  std::size_t bytes = nextChunkBytes_;
  // Chunk sizes double up to a ceiling of 16 windows: after a chunk of 4 windows the next has 8,
  // and after 16 it stays at 16.
  nextChunkBytes_ = std::min(nextChunkBytes_ * 2, 16 * WINDOW_BYTES);
  void* memory = std::malloc(bytes + WINDOW_BYTES);
  if (!memory) throw std::bad_alloc();
  // The extra WINDOW_BYTES requested above leaves room to round up to a window boundary, and the
  // mask needs WINDOW_BYTES to be a power of two. The unrounded address is kept in the chunk
  // because free() needs it.
  auto address = (reinterpret_cast<std::uintptr_t>(memory) + WINDOW_BYTES - 1) & ~(WINDOW_BYTES - 1);
  auto* base = reinterpret_cast<char*>(address);
  auto* window = reinterpret_cast<Window*>(base);
  chunk_ = reinterpret_cast<Chunk*>(base + sizeof(Window));
  chunk_->memory = memory;
  // The initial count stands for the arena itself and is taken back by leaveChunk(), so releasing
  // blocks cannot free a chunk that is still being cut.
  chunk_->live = 1;
  window->chunk = chunk_;
  at_ = base + sizeof(Window) + sizeof(Chunk);
  windowEnd_ = base + WINDOW_BYTES;
  chunkEnd_ = base + bytes;
}

// Accepts only blocks cut from an arena. The address is masked down to its window's header, so for
// a malloc block this would read unrelated memory.
void ValueArena::release(void* block) noexcept {
  auto* window = reinterpret_cast<Window*>(reinterpret_cast<std::uintptr_t>(block) & ~(WINDOW_BYTES - 1));
  Chunk* chunk = window->chunk;
  if (--chunk->live == 0) std::free(chunk->memory);
}

void ValueArena::leaveChunk() noexcept {
  if (chunk_ && --chunk_->live == 0) std::free(chunk_->memory);
  chunk_ = nullptr;
  // With these positions null, the next call of nextWindow() takes the path that makes a new
  // chunk.
  at_ = windowEnd_ = chunkEnd_ = nullptr;
}

// The arena flag shares the `size` field with the length, so the length has to stay below
// IN_ARENA. A block larger than LARGEST_BLOCK comes from malloc even when an arena is given.
HeapString* HeapString::make(std::string_view text, ValueArena* arena) {
  if (text.size() >= IN_ARENA) throw std::length_error("A string cannot be that long.");
  std::size_t bytes = sizeof(HeapString) + text.size();
  bool cut = arena && bytes <= ValueArena::LARGEST_BLOCK;
  void* memory = cut ? arena->allocate(bytes) : std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  auto* heap = static_cast<HeapString*>(memory);
  heap->refs = 1;
  heap->size = static_cast<std::uint32_t>(text.size()) | (cut ? IN_ARENA : 0);
  std::memcpy(heap->data, text.data(), text.size());
  // The terminator lands just past the text, which relies on sizeof(HeapString) already covering
  // one byte of `data`.
  heap->data[text.size()] = '\0';
  return heap;
}

namespace {

TrailingItems<Value>& itemsOf(HeapList* heap) noexcept { return heap->items; }
TrailingItems<Record::Entry>& itemsOf(HeapRecord* heap) noexcept { return heap->entries; }

template <typename Heap>
using ItemsOf = std::remove_reference_t<decltype(itemsOf(static_cast<Heap*>(nullptr)))>;
template <typename Heap>
using ItemOf = std::remove_reference_t<decltype(*itemsOf(static_cast<Heap*>(nullptr)).begin())>;

// Makes a block with raw room for `capacity` items. The items are not constructed here: callers
// build them in place and then raise `count`, which is what destroy() goes by.
template <typename Heap>
Heap* allocate(std::size_t capacity, ValueArena* arena = nullptr) {
  if (capacity > UINT32_MAX) throw std::length_error("A list or record cannot hold that many entries.");
  std::size_t bytes = sizeof(Heap) + ItemsOf<Heap>::bytesFor(capacity);
  bool cut = arena && bytes <= ValueArena::LARGEST_BLOCK;
  void* memory = cut ? arena->allocate(bytes) : std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  auto* heap = new (memory) Heap();
  heap->inArena = cut;
  itemsOf(heap).capacity = static_cast<std::uint32_t>(capacity);
  return heap;
}

template <typename Heap>
void destroy(Heap* heap) noexcept {
  for (auto& item : itemsOf(heap)) item.~ItemOf<Heap>();
  // The flag has to be read before the destructor ends the object's life, because it decides below
  // where the memory goes back to.
  bool inArena = heap->inArena;
  heap->~Heap();
  if (inArena) {
    ValueArena::release(heap);
  } else {
    std::free(heap);
  }
}

void releaseString(HeapString* heap) noexcept {
  if (--heap->refs != 0) return;
  if (heap->size & HeapString::IN_ARENA) {
    ValueArena::release(heap);
  } else {
    std::free(heap);
  }
}

template <typename Heap>
void release(Heap* heap) noexcept {
  if (heap && --heap->refs == 0) destroy(heap);
}

// Makes `heap` a block of its own (not shared, not frozen) with room for `needed` items.
// Growing a block of its own doubles it unless `exact`; a copy is made at the size asked.
template <typename Heap>
void own(Heap*& heap, std::size_t needed, bool exact) {
  if (!heap) {
    heap = allocate<Heap>(needed);
    return;
  }
  auto& items = itemsOf(heap);
  bool mine = heap->refs == 1 && heap->packedText.isUndefined();
  if (mine && needed <= items.capacity) return;
  // Asking for less than the current count must not lose items, since all of them are carried
  // over.
  needed = std::max<std::size_t>(needed, items.count);
  // With a capacity of 4 and 5 items needed, an own block grows to 8, or to 5 when `exact`. A
  // shared block holding 4 items is copied into one of 5.
  std::size_t capacity = mine && !exact ? std::max<std::size_t>(needed, 2 * std::size_t(items.capacity)) : needed;
  // No arena is passed, so a block that is grown or copied moves to malloc memory. If this throws,
  // `heap` still points to the unchanged old block.
  Heap* fresh = allocate<Heap>(capacity);
  auto* target = itemsOf(fresh).begin();
  // Items may be moved out when no one else can see the old block; otherwise they are copied and
  // the other holders keep theirs.
  if (mine) {
    for (auto& item : items) new (target++) ItemOf<Heap>(std::move(item));
  } else {
    for (const auto& item : items) new (target++) ItemOf<Heap>(item);
  }
  itemsOf(fresh).count = items.count;
  // Destroys the old block if this was its last holder, and otherwise just lowers its count.
  release(heap);
  heap = fresh;
}

// Taking `item` by value means a caller can push an element of the same list: the copy is made
// before own() may free the block it came from.
template <typename Heap, typename Item>
void pushItem(Heap*& heap, Item item) {
  own(heap, (heap ? itemsOf(heap).count : 0) + 1, false);
  auto& items = itemsOf(heap);
  new (items.end()) Item(std::move(item));
  ++items.count;
}

template <typename Heap>
void eraseItem(Heap* heap, std::size_t index) {
  auto& items = itemsOf(heap);
  // Shifts the tail one place left and then destroys the leftover last slot: erasing index 0 of
  // [a, b, c] gives [b, c]. The index must be below the count, and the block must already be the
  // caller's own.
  for (std::size_t i = index; i + 1 < items.count; ++i) items[i] = std::move(items[i + 1]);
  items[items.count - 1].~ItemOf<Heap>();
  --items.count;
}

}  // namespace

HeapList* HeapList::make(std::size_t capacity, ValueArena* arena) { return allocate<HeapList>(capacity, arena); }
void HeapList::destroy(HeapList* heap) noexcept { detail::destroy(heap); }
HeapRecord* HeapRecord::make(std::size_t capacity, ValueArena* arena) { return allocate<HeapRecord>(capacity, arena); }
void HeapRecord::destroy(HeapRecord* heap) noexcept { detail::destroy(heap); }

}  // namespace detail

namespace {

const List& emptyList() {
  static const List list;
  return list;
}
const Record& emptyRecord() {
  static const Record record;
  return record;
}
}  // namespace

// ---- Value ----

void* Value::pointer() const noexcept {
  void* p;
  std::memcpy(&p, bits_, sizeof p);
  return p;
}

// Overwrites the bytes without releasing what they held, so the value must not own a block at this
// point. The pointer is stored as it is and its count is not raised.
void Value::setPointer(ValueKind kind, void* p) noexcept {
  clearBits();
  std::memcpy(bits_, &p, sizeof p);
  bits_[KIND_BYTE] = static_cast<unsigned char>(kind);
  if (kind == ValueKind::String) bits_[INLINE_LENGTH_BYTE] = HEAP_STRING;
}

// Strings are taken to be heap strings here without looking at the inline marker, and the pointer
// must not be null. The caller has to rule out both, or text bytes would be followed as an
// address.
void Value::retainHeap() const noexcept {
  switch (kind()) {
    case ValueKind::String:
      ++static_cast<detail::HeapString*>(pointer())->refs;
      break;
    case ValueKind::List:
      ++static_cast<detail::HeapList*>(pointer())->refs;
      break;
    case ValueKind::Record:
      ++static_cast<detail::HeapRecord*>(pointer())->refs;
      break;
    default:
      break;
  }
}

// Null lists and records are fine here, but a string must be a heap string, as for retainHeap().
// Clearing the bits afterwards keeps the pointer from being released twice.
void Value::releaseHeap() noexcept {
  switch (kind()) {
    case ValueKind::String:
      detail::releaseString(static_cast<detail::HeapString*>(pointer()));
      break;
    case ValueKind::List:
      detail::release(static_cast<detail::HeapList*>(pointer()));
      break;
    case ValueKind::Record:
      detail::release(static_cast<detail::HeapRecord*>(pointer()));
      break;
    default:
      break;
  }
  clearBits();
}

Value::Value(std::nullptr_t) noexcept {
  clearBits();
  bits_[KIND_BYTE] = static_cast<unsigned char>(ValueKind::Null);
}

Value::Value(bool boolean) noexcept {
  clearBits();
  bits_[0] = boolean ? 1 : 0;
  bits_[KIND_BYTE] = static_cast<unsigned char>(ValueKind::Boolean);
}

Value::Value(double number) noexcept {
  clearBits();
  std::memcpy(bits_, &number, sizeof number);
  bits_[KIND_BYTE] = static_cast<unsigned char>(ValueKind::Number);
}

// A null pointer becomes an empty string, not a Null value.
Value::Value(const char* text) : Value(std::string_view(text ? text : "")) {}

Value::Value(std::string_view text) {
  if (text.size() <= INLINE_CAPACITY) {
    clearBits();
    // Fixed-size overlapping copies: a call to memcpy with a variable size cost more than
    // the rest of making the value.
    const char* from = text.data();
    std::size_t size = text.size();
    // The two copies may overlap, which covers every length in a branch without a loop: 6 bytes
    // are copied as 0 to 3 and 2 to 5. Neither copy reads outside the text.
    if (size >= 8) {
      std::memcpy(bits_, from, 8);
      std::memcpy(bits_ + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(bits_, from, 4);
      std::memcpy(bits_ + size - 4, from + size - 4, 4);
    } else if (size > 0) {
      // First, middle and last byte cover lengths 1 to 3: a length of 3 writes positions 0, 1 and
      // 2, and a length of 1 writes position 0 three times.
      bits_[0] = static_cast<unsigned char>(from[0]);
      bits_[size / 2] = static_cast<unsigned char>(from[size / 2]);
      bits_[size - 1] = static_cast<unsigned char>(from[size - 1]);
    }
    // This byte holds either the inline length or the HEAP_STRING marker, and asString() tells the
    // two forms apart by it.
    bits_[INLINE_LENGTH_BYTE] = static_cast<unsigned char>(text.size());
    bits_[KIND_BYTE] = static_cast<unsigned char>(ValueKind::String);
  } else {
    setPointer(ValueKind::String, detail::HeapString::make(text));
  }
}

// Takes over the list's reference. The parameter's pointer is nulled so that its destructor does
// not release the block. An empty list without a block is stored as a null pointer of kind List.
Value::Value(List list) noexcept {
  setPointer(ValueKind::List, list.heap_);
  list.heap_ = nullptr;
}

Value::Value(Record record) noexcept {
  setPointer(ValueKind::Record, record.heap_);
  record.heap_ = nullptr;
}

bool Value::asBool() const noexcept { return isBool() && bits_[0] != 0; }

double Value::asNumber() const noexcept {
  if (!isNumber()) return 0;
  double number;
  std::memcpy(&number, bits_, sizeof number);
  return number;
}

// For a short string the view points into this Value itself, so it ends when the Value is changed,
// moved or destroyed. Other kinds give an empty view.
std::string_view Value::asString() const noexcept {
  if (!isString()) return {};
  if (bits_[INLINE_LENGTH_BYTE] == HEAP_STRING) {
    return static_cast<detail::HeapString*>(pointer())->view();
  }
  return {reinterpret_cast<const char*>(bits_), bits_[INLINE_LENGTH_BYTE]};
}

// List and Record are a single heap pointer, and a Value of those kinds stores exactly
// that pointer in its first eight bytes, so the Value's bytes can be viewed as one.
static_assert(sizeof(List) == sizeof(void*) && sizeof(Record) == sizeof(void*));

// The reference is to this Value's own bytes, not to a copy, so it must not outlive the Value.
// Other kinds give a static empty list.
const List& Value::asList() const noexcept {
  if (!isList()) return emptyList();
  return *std::launder(reinterpret_cast<const List*>(bits_));
}

const Record& Value::asRecord() const noexcept {
  if (!isRecord()) return emptyRecord();
  return *std::launder(reinterpret_cast<const Record*>(bits_));
}

const Value& Value::operator[](std::string_view key) const noexcept {
  if (!isRecord()) return undefinedValue();
  return asRecord().get(key);
}

const Value& Value::operator[](std::size_t index) const noexcept {
  if (!isList()) return undefinedValue();
  return asList()[index];
}

std::size_t Value::size() const noexcept {
  if (isList()) return asList().size();
  if (isRecord()) return asRecord().size();
  return 0;
}

// One static object serves all misses, so callers can hold a reference to it without worrying
// about its lifetime.
const Value& Value::undefinedValue() noexcept {
  static const Value undefined;
  return undefined;
}

// ---- List ----

List::List(std::initializer_list<Value> values) {
  // The block is made at its final size, so the loop can construct at end() without checking for
  // room.
  heap_ = detail::HeapList::make(values.size());
  for (const Value& value : values) new (heap_->items.end()) Value(value), ++heap_->items.count;
}

List::List(std::vector<Value> values) {
  heap_ = detail::HeapList::make(values.size());
  for (Value& value : values) new (heap_->items.end()) Value(std::move(value)), ++heap_->items.count;
}

List::List(const List& other) noexcept : heap_(other.heap_) {
  if (heap_) ++heap_->refs;
}

List::List(List&& other) noexcept : heap_(other.heap_) { other.heap_ = nullptr; }

List& List::operator=(const List& other) noexcept {
  // Retaining before releasing keeps self-assignment from destroying the block it is about to
  // take.
  if (other.heap_) ++other.heap_->refs;
  detail::release(heap_);
  heap_ = other.heap_;
  return *this;
}

List& List::operator=(List&& other) noexcept {
  if (this != &other) {
    detail::release(heap_);
    heap_ = other.heap_;
    other.heap_ = nullptr;
  }
  return *this;
}

List::~List() { detail::release(heap_); }

std::size_t List::size() const noexcept { return heap_ ? heap_->items.size() : 0; }

const Value& List::operator[](std::size_t index) const noexcept {
  if (!heap_ || index >= heap_->items.size()) return Value::undefinedValue();
  return heap_->items[index];
}

// Without a block both ends are null, which loops see as an empty range.
const Value* List::begin() const noexcept { return heap_ ? heap_->items.begin() : nullptr; }
const Value* List::end() const noexcept { return heap_ ? heap_->items.end() : nullptr; }

void List::makeUnique(std::size_t extra) { detail::own(heap_, size() + extra, false); }

// Allocates exactly what is asked, unlike makeUnique(), whose growth doubles. A capacity below the
// current size drops nothing.
void List::reserve(std::size_t capacity) { detail::own(heap_, std::max(capacity, size()), true); }

void List::push_back(Value value) { detail::pushItem(heap_, std::move(value)); }

// An index past the end appends. `value` is the caller's copy, so inserting an element of this
// same list works.
void List::insert(std::size_t index, Value value) {
  makeUnique(1);
  auto& items = heap_->items;
  index = std::min<std::size_t>(index, items.count);
  // An undefined value gives the shift below a constructed slot to assign into. Inserting x at 1
  // in [a, b] goes through [a, b, -] and [a, -, b] to [a, x, b].
  new (items.end()) Value();
  ++items.count;
  for (std::size_t i = items.count - 1; i > index; --i) items[i] = std::move(items[i - 1]);
  items[index] = std::move(value);
}

void List::erase(std::size_t index) {
  // Checked before makeUnique(), so an erase that changes nothing does not copy a shared block.
  if (index >= size()) return;
  makeUnique(0);
  detail::eraseItem(heap_, index);
}

void List::set(std::size_t index, Value value) {
  if (index >= size()) return;
  makeUnique(0);
  heap_->items[index] = std::move(value);
}

// Gives up the block instead of emptying it, so other holders keep their items, and the capacity
// is lost.
void List::clear() {
  detail::release(heap_);
  heap_ = nullptr;
}

// The reference points into this list's block. Finish writing through it before copying the list,
// or the write shows in the copy too, and before adding items, which may move the block.
Value& List::at(std::size_t index) {
  if (index >= size()) throw std::out_of_range("List::at: index out of range");
  makeUnique(0);
  return heap_->items[index];
}

// ---- Record ----

Record::Record(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  heap_ = detail::HeapRecord::make(entries.size());
  // Going through set() means a repeated key keeps its first position with its last value, and
  // undefined values leave no entry.
  for (const auto& [key, value] : entries) set(key, value);
}

Record::Record(const Record& other) noexcept : heap_(other.heap_) {
  if (heap_) ++heap_->refs;
}

Record::Record(Record&& other) noexcept : heap_(other.heap_) { other.heap_ = nullptr; }

Record& Record::operator=(const Record& other) noexcept {
  if (other.heap_) ++other.heap_->refs;
  detail::release(heap_);
  heap_ = other.heap_;
  return *this;
}

Record& Record::operator=(Record&& other) noexcept {
  if (this != &other) {
    detail::release(heap_);
    heap_ = other.heap_;
    other.heap_ = nullptr;
  }
  return *this;
}

Record::~Record() { detail::release(heap_); }

std::size_t Record::size() const noexcept { return heap_ ? heap_->entries.size() : 0; }

const Record::Entry* Record::begin() const noexcept { return heap_ ? heap_->entries.begin() : nullptr; }
const Record::Entry* Record::end() const noexcept { return heap_ ? heap_->entries.end() : nullptr; }

// Scans small records and uses a hash index above RECORD_INDEX_THRESHOLD. The index is built on
// the first lookup and kept in the block, so records sharing the block share it.
std::ptrdiff_t Record::find(std::string_view key) const noexcept {
  if (!heap_) return -1;
  auto& entries = heap_->entries;
  if (entries.size() <= detail::RECORD_INDEX_THRESHOLD) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].key.asString() == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  if (!heap_->index) {
    try {
      auto index = std::make_unique<std::unordered_map<std::string_view, std::uint32_t>>();
      index->reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // emplace() keeps the first of repeated keys, which matches what the linear scan finds.
        index->emplace(entries[i].key.asString(), static_cast<std::uint32_t>(i));
      }
      heap_->index = std::move(index);
    } catch (...) {
      // This method is noexcept, so failing to allocate the index falls back to a scan, and a
      // later lookup tries again.
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].key.asString() == key) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    }
  }
  auto found = heap_->index->find(key);
  return found == heap_->index->end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

const Value& Record::get(std::string_view key) const noexcept {
  auto position = find(key);
  return position < 0 ? Value::undefinedValue() : heap_->entries[static_cast<std::size_t>(position)].value;
}

void Record::makeUnique(std::size_t extra, bool keysStay) {
  // The index views the keys inside the entries: replacing a value in place keeps it
  // valid; adding or removing an entry may move them. A new block starts without one.
  if (heap_ && heap_->refs == 1 && heap_->packedText.isUndefined() && !keysStay) heap_->index.reset();
  detail::own(heap_, size() + extra, false);
}

void Record::reserve(std::size_t capacity) {
  // Growth moves the entries out of this block, and with them the key text that the index views.
  if (heap_ && heap_->refs == 1 && heap_->packedText.isUndefined() && capacity > heap_->entries.capacity) {
    heap_->index.reset();
  }
  detail::own(heap_, std::max(capacity, size()), true);
}

// Setting undefined removes the key. An existing key keeps its place in the order, and a new one
// goes to the end.
void Record::set(std::string_view key, Value value) {
  if (value.isUndefined()) {
    remove(key);
    return;
  }
  auto position = find(key);
  if (position >= 0) {
    // The position found above still holds after a copy, because own() keeps the entries in order.
    makeUnique(0, true);
    heap_->entries[static_cast<std::size_t>(position)].value = std::move(value);
  } else {
    appendEntry(Value(key), std::move(value));
  }
}

// Does not look for an existing entry, so the caller must know the key is new: find() would go on
// returning the first one.
void Record::append(std::string_view key, Value value) { appendEntry(Value(key), std::move(value)); }

void Record::appendEntry(Value key, Value value) {
  makeUnique(1);
  auto& entries = heap_->entries;
  new (entries.end()) Entry{std::move(key), std::move(value)};
  ++entries.count;
}

bool Record::remove(std::string_view key) {
  auto position = find(key);
  if (position < 0) return false;
  makeUnique(0);
  detail::eraseItem(heap_, static_cast<std::size_t>(position));
  return true;
}

// A missing key is added with Null, so this changes the record even if the caller just reads the
// result.
Value& Record::at(std::string_view key) {
  auto position = find(key);
  if (position >= 0) {
    makeUnique(0, true);
    return heap_->entries[static_cast<std::size_t>(position)].value;
  }
  appendEntry(Value(key), Value(nullptr));
  return heap_->entries[heap_->entries.count - 1].value;
}

// ---- built at their final size ----

void ValueAccess::setLongString(Value& value, std::string_view text, detail::ValueArena* arena) {
  // The old bytes are overwritten without a release, so `value` must not hold a heap block.
  value.setPointer(ValueKind::String, detail::HeapString::make(text, arena));
}

// Moves the items out of the caller's array, which then holds moved-from values. With no items
// there is no block at all.
List ValueAccess::listOf(Value* items, std::size_t count, detail::ValueArena* arena) {
  if (count == 0) return List();
  auto* heap = detail::HeapList::make(count, arena);
  Value* target = heap->items.begin();
  for (std::size_t i = 0; i < count; ++i) new (target + i) Value(std::move(items[i]));
  heap->items.count = static_cast<std::uint32_t>(count);
  return List(heap);
}

// Keys are taken as given without a check for repeats, so the caller has to supply unique ones.
Record ValueAccess::recordOf(Record::Entry* entries, std::size_t count, detail::ValueArena* arena) {
  if (count == 0) return Record();
  auto* heap = detail::HeapRecord::make(count, arena);
  Record::Entry* target = heap->entries.begin();
  for (std::size_t i = 0; i < count; ++i) new (target + i) Record::Entry{std::move(entries[i].key), std::move(entries[i].value)};
  heap->entries.count = static_cast<std::uint32_t>(count);
  return Record(heap);
}

// ---- helpers ----

bool deepEqual(const Value& a, const Value& b) noexcept {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      return true;
    case ValueKind::Boolean:
      return a.asBool() == b.asBool();
    case ValueKind::Number:
      // Ordinary double comparison: NaN differs from itself, and 0 equals -0.
      return a.asNumber() == b.asNumber();
    case ValueKind::String:
      return a.asString() == b.asString();
    case ValueKind::List: {
      if (a.sharesStorageWith(b)) return true;
      const List& left = a.asList();
      const List& right = b.asList();
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!deepEqual(left[i], right[i])) return false;
      }
      return true;
    }
    case ValueKind::Record: {
      if (a.sharesStorageWith(b)) return true;
      const Record& left = a.asRecord();
      const Record& right = b.asRecord();
      // With equal sizes and unique keys, finding each left entry on the right is enough. Key
      // order does not count: {a, b} equals {b, a}.
      if (left.size() != right.size()) return false;
      const auto* rightBegin = right.begin();
      std::size_t position = 0;
      for (const auto& entry : left) {
        // Records built the same way keep the same key order: try the same slot first.
        const Value* other = nullptr;
        if (position < right.size() && rightBegin[position].key.asString() == entry.key.asString()) {
          other = &rightBegin[position].value;
        } else {
          auto found = right.find(entry.key.asString());
          if (found < 0) return false;
          other = &rightBegin[found].value;
        }
        if (!deepEqual(entry.value, *other)) return false;
        ++position;
      }
      return true;
    }
  }
  return false;
}

// The copy shares the block until set() makes its own, so `record` stays as it was. A value that
// is not a record counts as an empty one, and an undefined `value` removes the key.
Value withMember(const Value& record, std::string_view key, Value value) {
  Record copy = record.asRecord();
  copy.set(key, std::move(value));
  return Value(std::move(copy));
}

// Merges one level deep, with the patch winning: {a: 1, b: 2} with {b: 3, c: 4} gives {a: 1, b: 3,
// c: 4}. An undefined entry in the patch removes the key.
Value mergeRecords(const Value& base, const Value& patch) {
  Record merged = base.asRecord();
  for (const auto& entry : patch.asRecord()) merged.set(entry.key.asString(), entry.value);
  return Value(std::move(merged));
}

}  // namespace kovra
