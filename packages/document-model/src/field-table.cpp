#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "kovra/document-model/nodes.hpp"
#include "node-templates.hpp"
#include "value-heap.hpp"

namespace kovra {
namespace detail {

// Stored differences of one node: known fields sorted by code, unknown keys in a record.
// Shared between copies of a node and copied on first write (one allocation per block).
// The values come first and their field codes after them, so that a block with room for
// eight fields (most nodes read from a file have five to eight) takes the bytes that six
// code-and-value pairs took. Blocks of nodes read from a file are cut from an arena at
// their exact size; a write that needs more room copies the block to malloc'd memory.
struct FieldBlock {
  std::uint32_t refs;
  std::uint8_t count;     // known fields are distinct, so FIELD_COUNT bounds both
  std::uint8_t capacity;
  bool inArena;
  Record extras;

  static_assert(FIELD_COUNT < 256);

  Value* values() noexcept { return reinterpret_cast<Value*>(this + 1); }
  const Value* values() const noexcept { return reinterpret_cast<const Value*>(this + 1); }
  Field* keys() noexcept { return reinterpret_cast<Field*>(values() + capacity); }
  const Field* keys() const noexcept { return reinterpret_cast<const Field*>(values() + capacity); }

  static FieldBlock* make(std::size_t capacity, ValueArena* arena = nullptr) {
    capacity = std::min(capacity, FIELD_COUNT);
    std::size_t bytes = sizeof(FieldBlock) + (sizeof(Value) + sizeof(Field)) * capacity;
    bool cut = arena && bytes <= ValueArena::LARGEST_BLOCK;
    void* memory = cut ? arena->allocate(bytes) : std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    auto* block = static_cast<FieldBlock*>(memory);
    block->refs = 1;
    block->count = 0;
    block->capacity = static_cast<std::uint8_t>(capacity);
    block->inArena = cut;
    new (&block->extras) Record();
    return block;
  }

  static void release(FieldBlock* block) noexcept {
    if (!block || --block->refs != 0) return;
    Value* values = block->values();
    for (std::uint16_t i = 0; i < block->count; ++i) values[i].~Value();
    block->extras.~Record();
    if (block->inArena) {
      ValueArena::release(block);
    } else {
      std::free(block);
    }
  }

  // A copy with room for `extra` more entries.
  FieldBlock* copy(std::size_t extra) const {
    auto* block = make(count + extra);
    for (std::uint16_t i = 0; i < count; ++i) {
      new (&block->values()[i]) Value(values()[i]);
      block->keys()[i] = keys()[i];
    }
    block->count = count;
    block->extras = extras;
    return block;
  }

  // Position of key, or where it would go.
  std::uint16_t position(Field key) const noexcept {
    const Field* codes = keys();
    std::uint16_t at = 0;
    while (at < count && codes[at] < key) ++at;
    return at;
  }

  const Value* find(Field key) const noexcept {
    std::uint16_t at = position(key);
    return at < count && keys()[at] == key ? &values()[at] : nullptr;
  }

  void insertAt(std::uint16_t at, Field key, Value value) {
    Value* slots = values();
    Field* codes = keys();
    for (std::uint16_t i = count; i > at; --i) {
      new (&slots[i]) Value(std::move(slots[i - 1]));
      slots[i - 1].~Value();
      codes[i] = codes[i - 1];
    }
    new (&slots[at]) Value(std::move(value));
    codes[at] = key;
    ++count;
  }

  void eraseAt(std::uint16_t at) {
    Value* slots = values();
    Field* codes = keys();
    slots[at].~Value();
    for (std::uint16_t i = at; i + 1 < count; ++i) {
      new (&slots[i]) Value(std::move(slots[i + 1]));
      slots[i + 1].~Value();
      codes[i] = codes[i + 1];
    }
    --count;
  }
};

// Where each known field is written among a node's fields, per type: the type's own fields
// in model order, then the others in Field order. Built once from the templates.
using WriteRanks = std::array<std::uint16_t, FIELD_COUNT>;

const WriteRanks& writeRanks(NodeType type) noexcept {
  static const std::array<WriteRanks, NODE_TYPE_COUNT> ranks = [] {
    std::array<WriteRanks, NODE_TYPE_COUNT> all{};
    for (std::size_t t = 0; t < NODE_TYPE_COUNT; ++t) {
      const NodeTemplate& shape = templateFor(static_cast<NodeType>(t));
      for (std::size_t f = 0; f < FIELD_COUNT; ++f) all[t][f] = static_cast<std::uint16_t>(shape.order.size() + f);
      for (std::size_t i = 0; i < shape.order.size(); ++i) {
        all[t][static_cast<std::size_t>(shape.order[i])] = static_cast<std::uint16_t>(i);
      }
    }
    return all;
  }();
  return ranks[static_cast<std::size_t>(type)];
}

}  // namespace detail

using detail::FieldBlock;

FieldTable::FieldTable(NodeType type) noexcept : template_(&detail::templateFor(type)) {}

FieldTable::FieldTable(const FieldTable& other) noexcept : template_(other.template_), block_(other.block_) {
  if (block_) ++block_->refs;
}

FieldTable::FieldTable(FieldTable&& other) noexcept : template_(other.template_), block_(other.block_) {
  other.block_ = nullptr;
}

FieldTable& FieldTable::operator=(const FieldTable& other) noexcept {
  if (other.block_) ++other.block_->refs;
  FieldBlock::release(block_);
  template_ = other.template_;
  block_ = other.block_;
  return *this;
}

FieldTable& FieldTable::operator=(FieldTable&& other) noexcept {
  if (this != &other) {
    FieldBlock::release(block_);
    template_ = other.template_;
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

FieldTable::~FieldTable() { FieldBlock::release(block_); }

NodeType FieldTable::type() const noexcept { return template_->type; }

const Value& FieldTable::defaultOf(Field field) const noexcept {
  auto index = static_cast<std::size_t>(field);
  return template_->present[index] ? template_->defaults[index] : Value::undefinedValue();
}

const Value& FieldTable::get(Field field) const noexcept {
  if (block_) {
    if (const Value* stored = block_->find(field)) return *stored;
  }
  return defaultOf(field);
}

const Value& FieldTable::get(std::string_view key) const noexcept {
  if (auto field = fieldFromName(key)) return get(*field);
  if (!block_) return Value::undefinedValue();
  return block_->extras.get(key);
}

bool FieldTable::isStored(Field field) const noexcept { return block_ && block_->find(field); }

std::size_t FieldTable::storedCount() const noexcept {
  return block_ ? block_->count + block_->extras.size() : 0;
}

void FieldTable::set(Field field, Value value) {
  bool inTemplate = template_->present[static_cast<std::size_t>(field)];
  // Storing a value that shares storage with the default is the same as not storing it.
  bool isDefault = inTemplate && value.sharesStorageWith(template_->defaults[static_cast<std::size_t>(field)]);
  bool removeEntry = isDefault || (value.isUndefined() && !inTemplate);

  std::uint16_t position = block_ ? block_->position(field) : 0;
  bool found = block_ && position < block_->count && block_->keys()[position] == field;
  if (removeEntry) {
    if (!found) return;
    if (block_->refs > 1) {
      auto* copy = block_->copy(0);
      FieldBlock::release(block_);
      block_ = copy;
    }
    block_->eraseAt(position);
    return;
  }
  if (found) {
    if (block_->refs > 1) {
      auto* copy = block_->copy(0);
      FieldBlock::release(block_);
      block_ = copy;
    }
    block_->values()[position] = std::move(value);
    return;
  }
  if (!block_) {
    // Room for the usual few: name, position, size, a fill and a stroke.
    block_ = FieldBlock::make(8);
  } else if (block_->refs > 1 || block_->count == block_->capacity) {
    std::size_t grow = block_->count == block_->capacity ? std::max(2, block_->count / 2) : 1;
    auto* copy = block_->copy(grow);
    FieldBlock::release(block_);
    block_ = copy;
  }
  block_->insertAt(position, field, std::move(value));
}

Value FieldTable::exchange(Field field, Value value) {
  // The common case of a batch of sets: the field is already stored in an unshared block.
  if (block_ && block_->refs == 1 && !value.isUndefined()) {
    const Field* codes = block_->keys();
    for (std::uint16_t i = 0; i < block_->count; ++i) {
      if (codes[i] == field) {
        Value old = std::move(block_->values()[i]);
        block_->values()[i] = std::move(value);
        return old;
      }
    }
  }
  Value old = get(field);
  set(field, std::move(value));
  return old;
}

void FieldTable::setMany(std::pair<Field, Value>* fields, std::size_t count, Record extras, detail::ValueArena* arena) {
  if (block_) {
    for (std::size_t i = 0; i < count; ++i) set(fields[i].first, std::move(fields[i].second));
    for (const auto& extra : extras) set(extra.name(), extra.value);
    return;
  }
  // Positions sorted by code, then by position, so that of a repeated field the last
  // comes last (records of nodes list few fields). Larger counts take the general path.
  if (count > 64) {
    for (std::size_t i = 0; i < count; ++i) set(fields[i].first, std::move(fields[i].second));
    for (const auto& extra : extras) set(extra.name(), extra.value);
    return;
  }
  std::array<std::uint32_t, 64> order;
  for (std::size_t i = 0; i < count; ++i) {
    auto key = (static_cast<std::uint32_t>(fields[i].first) << 8) | static_cast<std::uint32_t>(i);
    std::size_t j = i;
    for (; j > 0 && order[j - 1] > key; --j) order[j] = order[j - 1];
    order[j] = key;
  }
  // Kept: the last of each code, unless set() would not store it (a value sharing the
  // default's storage, or undefined for a field the type does not have).
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && (order[i + 1] >> 8) == (order[i] >> 8)) continue;
    std::uint32_t code = order[i] >> 8;
    const Value& value = fields[order[i] & 0xFF].second;
    if (template_->present[code] ? value.sharesStorageWith(template_->defaults[code]) : value.isUndefined()) continue;
    order[kept++] = order[i];
  }
  if (kept == 0 && extras.empty()) return;
  FieldBlock* block = FieldBlock::make(kept, arena);
  for (std::size_t i = 0; i < kept; ++i) {
    new (&block->values()[i]) Value(std::move(fields[order[i] & 0xFF].second));
    block->keys()[i] = static_cast<Field>(order[i] >> 8);
  }
  block->count = static_cast<std::uint8_t>(kept);
  block->extras = std::move(extras);
  block_ = block;
}

void FieldTable::set(std::string_view key, Value value) {
  if (auto field = fieldFromName(key)) {
    set(*field, std::move(value));
    return;
  }
  if (!block_) {
    if (value.isUndefined()) return;
    block_ = FieldBlock::make(2);
  } else if (block_->refs > 1) {
    auto* copy = block_->copy(0);
    FieldBlock::release(block_);
    block_ = copy;
  }
  if (value.isUndefined()) {
    // Keep the key's place (as undefined, which reads and writes as absent) so that
    // setting it again, as a rolled-back batch does, restores the same key order.
    if (block_->extras.has(key)) block_->extras.at(key) = Value();
    return;
  }
  block_->extras.set(key, std::move(value));
}

void FieldTable::visitAll(void (*visit)(void*, std::string_view, const Value&), void* context,
                          bool storedOnly) const {
  if (!storedOnly) {
    for (Field field : template_->order) {
      const Value* stored = block_ ? block_->find(field) : nullptr;
      if (!stored) {
        visit(context, fieldName(field), template_->defaults[static_cast<std::size_t>(field)]);
      } else if (!stored->isUndefined()) {
        visit(context, fieldName(field), *stored);
      }
    }
    if (!block_) return;
    for (std::uint16_t i = 0; i < block_->count; ++i) {
      Field field = block_->keys()[i];
      if (template_->present[static_cast<std::size_t>(field)]) continue;
      visit(context, fieldName(field), block_->values()[i]);
    }
  } else if (block_) {
    // The stored fields in write order: usually the order they are kept in already.
    const detail::WriteRanks& ranks = detail::writeRanks(template_->type);
    const Field* codes = block_->keys();
    auto rank = [&](std::uint16_t i) { return ranks[static_cast<std::size_t>(codes[i])]; };
    std::uint16_t count = block_->count;
    std::array<std::uint16_t, 64> order;
    if (count > order.size()) {
      std::vector<std::uint16_t> many(count);
      for (std::uint16_t i = 0; i < count; ++i) many[i] = i;
      std::sort(many.begin(), many.end(), [&](std::uint16_t a, std::uint16_t b) { return rank(a) < rank(b); });
      for (std::uint16_t i : many) visit(context, fieldName(codes[i]), block_->values()[i]);
    } else {
      bool sorted = true;
      for (std::uint16_t i = 0; i < count; ++i) {
        order[i] = i;
        if (i && rank(i - 1) > rank(i)) sorted = false;
      }
      if (!sorted) {
        std::sort(order.begin(), order.begin() + count, [&](std::uint16_t a, std::uint16_t b) { return rank(a) < rank(b); });
      }
      for (std::uint16_t i = 0; i < count; ++i) visit(context, fieldName(codes[order[i]]), block_->values()[order[i]]);
    }
  }
  if (!block_) return;
  for (const auto& extra : block_->extras) {
    if (!extra.value.isUndefined()) visit(context, extra.key.asString(), extra.value);
  }
}

std::size_t FieldTable::ownBytes() const noexcept {
  if (!block_) return 0;
  return sizeof(FieldBlock) + (sizeof(Value) + sizeof(Field)) * block_->capacity;
}

}  // namespace kovra
