#pragma once
// Equal small values read from one text share one stored value. Private to the package.
//
// Node records repeat the same small values over and over: the same colour, the same
// stroke, the same text style. Values are copy-on-write, so handing every node the same
// stored list or record is indistinguishable from handing each its own copy, and it saves
// one allocation per repetition (most of the cost of reading them).
//
// The table is a fixed-size cache indexed by a hash of the items' bits: a list or record
// is found again only when its items are bit for bit the same (same numbers, same inline
// strings, same shared blocks), which implies equal contents. A value enters the table the
// second time its hash is seen: most values are one-offs (a colour picked once), and
// keeping them would only push out the ones that repeat and touch cold memory when they
// are pushed out. The table never grows.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "kovra/document-model/value.hpp"
#include "value-heap.hpp"

namespace kovra::detail {

class JsonInterner {
 public:
  /// Lists and records with more items, and strings longer than this, are not shared.
  static constexpr std::size_t MAX_ITEMS = 16;
  static constexpr std::size_t MAX_STRING = 32;

  /// New blocks are cut from `arena`.
  explicit JsonInterner(ValueArena* arena) : arena_(arena), slots_(SLOT_COUNT), sightings_(SIGHTING_COUNT) {}

  /// Stores into `out` (undefined) the shared string equal to text (15 to MAX_STRING bytes).
  void string(Value& out, std::string_view text) {
    std::uint64_t hash = hashBytes(text.data(), text.size()) ^ 0x5bd1e995u;
    share(
        out, hash, [&](const Value& held) { return held.isString() && held.asString() == text; },
        [&] {
          Value made;
          ValueAccess::setLongString(made, text, arena_);
          return made;
        });
  }

  /// Stores into `out` (undefined) the shared list with these items (bit for bit), or a new
  /// one made from them (the items are then moved from).
  void list(Value& out, Value* items, std::size_t count) {
    std::uint64_t hash = hashBytes(reinterpret_cast<const char*>(items), count * sizeof(Value)) ^ (count * 0x9E37u);
    share(
        out, hash,
        [&](const Value& held) {
          const HeapList* block = held.isList() ? ValueAccess::listBlock(held) : nullptr;
          return block && block->items.count == count && sameBits(block->items.begin(), items, count * sizeof(Value));
        },
        [&] { return Value(ValueAccess::listOf(items, count, arena_)); });
  }

  /// Stores into `out` (undefined) the shared record with these entries (bit for bit), or
  /// a new one made from them (the entries are then moved from).
  void record(Value& out, Record::Entry* entries, std::size_t count) {
    std::uint64_t hash =
        hashBytes(reinterpret_cast<const char*>(entries), count * sizeof(Record::Entry)) ^ (count * 0x7F4Au + 1);
    share(
        out, hash,
        [&](const Value& held) {
          const HeapRecord* block = held.isRecord() ? ValueAccess::recordBlock(held) : nullptr;
          return block && block->entries.count == count &&
                 sameBits(block->entries.begin(), entries, count * sizeof(Record::Entry));
        },
        [&] { return Value(ValueAccess::recordOf(entries, count, arena_)); });
  }

 private:
  static constexpr std::size_t SLOT_COUNT = 1u << 12;
  static constexpr std::size_t SIGHTING_COUNT = 1u << 12;
  struct Slot {
    std::uint64_t hash = 0;
    Value value;
  };

  template <typename Same, typename Make>
  void share(Value& out, std::uint64_t hash, Same&& same, Make&& make) {
    Slot& slot = slots_[hash & (SLOT_COUNT - 1)];
    if (slot.hash == hash && same(slot.value)) {
      out = slot.value;
      return;
    }
    out = make();
    std::uint32_t& sighting = sightings_[(hash >> 40) & (SIGHTING_COUNT - 1)];
    if (sighting != static_cast<std::uint32_t>(hash)) {
      sighting = static_cast<std::uint32_t>(hash);
      return;
    }
    slot.hash = hash;
    slot.value = out;
  }

  static bool sameBits(const void* a, const void* b, std::size_t bytes) noexcept {
    return std::memcmp(a, b, bytes) == 0;
  }

  // Sixteen bytes (one value) a round, the second word turned so the two do not cancel;
  // the tail (strings only) a word at a time.
  static std::uint64_t hashBytes(const char* data, std::size_t size) noexcept {
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ size;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
      std::uint64_t low, high;
      std::memcpy(&low, data + i, 8);
      std::memcpy(&high, data + i + 8, 8);
      hash = (hash ^ low ^ ((high << 29) | (high >> 35))) * 0xFF51AFD7ED558CCDu;
      hash ^= hash >> 31;
    }
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
      hash ^= hash >> 31;
    }
    if (i < size) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + i, size - i);
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    }
    hash ^= hash >> 32;
    return hash * 0xC4CEB9FE1A85EC53u;
  }

  ValueArena* arena_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> sightings_;  // low bits of recently seen hashes
};

}  // namespace kovra::detail
