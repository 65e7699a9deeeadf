#include <algorithm>
#include <cstdlib>
#include <new>

#include "kovra/document-model/nodes.hpp"
#include "node-templates.hpp"

namespace kovra {
namespace detail {

struct FieldEntry {
  Field key;
  Value value;  // undefined marks a removed default
};

// Stored differences of one node: known fields sorted by code, unknown keys in a record.
// Shared between copies of a node and copied on first write (one allocation per block).
struct FieldBlock {
  std::uint32_t refs;
  std::uint16_t count;
  std::uint16_t capacity;
  Record extras;
  FieldEntry entries[1];

  static FieldBlock* make(std::uint16_t capacity) {
    std::size_t bytes = sizeof(FieldBlock) + sizeof(FieldEntry) * (capacity > 0 ? capacity - 1 : 0);
    void* memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    auto* block = static_cast<FieldBlock*>(memory);
    block->refs = 1;
    block->count = 0;
    block->capacity = capacity;
    new (&block->extras) Record();
    return block;
  }

  static void release(FieldBlock* block) noexcept {
    if (!block || --block->refs != 0) return;
    for (std::uint16_t i = 0; i < block->count; ++i) block->entries[i].~FieldEntry();
    block->extras.~Record();
    std::free(block);
  }

  // A copy with room for `extra` more entries.
  FieldBlock* copy(std::uint16_t extra) const {
    auto* block = make(static_cast<std::uint16_t>(count + extra));
    for (std::uint16_t i = 0; i < count; ++i) new (&block->entries[i]) FieldEntry(entries[i]);
    block->count = count;
    block->extras = extras;
    return block;
  }

  const FieldEntry* find(Field key) const noexcept {
    for (std::uint16_t i = 0; i < count; ++i) {
      if (entries[i].key == key) return &entries[i];
      if (entries[i].key > key) break;
    }
    return nullptr;
  }
};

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
    if (const auto* entry = block_->find(field)) return entry->value;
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

  std::uint16_t position = 0;
  bool found = false;
  if (block_) {
    while (position < block_->count && block_->entries[position].key < field) ++position;
    found = position < block_->count && block_->entries[position].key == field;
  }
  if (removeEntry) {
    if (!found) return;
    if (block_->refs > 1) {
      auto* copy = block_->copy(0);
      FieldBlock::release(block_);
      block_ = copy;
    }
    block_->entries[position].~FieldEntry();
    for (std::uint16_t i = position; i + 1 < block_->count; ++i) {
      new (&block_->entries[i]) detail::FieldEntry(std::move(block_->entries[i + 1]));
      block_->entries[i + 1].~FieldEntry();
    }
    --block_->count;
    return;
  }
  if (found) {
    if (block_->refs > 1) {
      auto* copy = block_->copy(0);
      FieldBlock::release(block_);
      block_ = copy;
    }
    block_->entries[position].value = std::move(value);
    return;
  }
  if (!block_) {
    // Room for the usual few: name, position, size and a fill.
    block_ = FieldBlock::make(6);
  } else if (block_->refs > 1 || block_->count == block_->capacity) {
    auto grow = static_cast<std::uint16_t>(block_->count == block_->capacity ? std::max(2, block_->count / 2) : 1);
    auto* copy = block_->copy(grow);
    FieldBlock::release(block_);
    block_ = copy;
  }
  for (std::uint16_t i = block_->count; i > position; --i) {
    new (&block_->entries[i]) detail::FieldEntry(std::move(block_->entries[i - 1]));
    block_->entries[i - 1].~FieldEntry();
  }
  new (&block_->entries[position]) detail::FieldEntry{field, std::move(value)};
  ++block_->count;
}

Value FieldTable::exchange(Field field, Value value) {
  // The common case of a batch of sets: the field is already stored in an unshared block.
  if (block_ && block_->refs == 1 && !value.isUndefined()) {
    for (std::uint16_t i = 0; i < block_->count; ++i) {
      if (block_->entries[i].key == field) {
        Value old = std::move(block_->entries[i].value);
        block_->entries[i].value = std::move(value);
        return old;
      }
    }
  }
  Value old = get(field);
  set(field, std::move(value));
  return old;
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
  for (Field field : template_->order) {
    const detail::FieldEntry* entry = block_ ? block_->find(field) : nullptr;
    if (entry) {
      if (storedOnly || !entry->value.isUndefined()) visit(context, fieldName(field), entry->value);
    } else if (!storedOnly) {
      visit(context, fieldName(field), template_->defaults[static_cast<std::size_t>(field)]);
    }
  }
  if (!block_) return;
  for (std::uint16_t i = 0; i < block_->count; ++i) {
    const auto& entry = block_->entries[i];
    if (template_->present[static_cast<std::size_t>(entry.key)]) continue;
    visit(context, fieldName(entry.key), entry.value);
  }
  for (const auto& extra : block_->extras) {
    if (!extra.value.isUndefined()) visit(context, extra.key.asString(), extra.value);
  }
}

std::size_t FieldTable::ownBytes() const noexcept {
  if (!block_) return 0;
  return sizeof(FieldBlock) + sizeof(detail::FieldEntry) * (block_->capacity > 0 ? block_->capacity - 1 : 0);
}

}  // namespace kovra
