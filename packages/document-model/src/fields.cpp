/*
 * Maps field codes to names and back. Both directions rest on one name array generated from the
 * KOVRA_FIELDS list, so a field's code is its index there, and a hash table built at compile time
 * holds those indexes for lookup by name.
 */
#include "kovra/document-model/fields.hpp"

#include <array>
#include <utility>

namespace kovra {
namespace {

constexpr std::array<std::string_view, FIELD_COUNT> FIELD_NAMES = {
#define KOVRA_FIELD_NAME(name) #name,
    KOVRA_FIELDS(KOVRA_FIELD_NAME)
#undef KOVRA_FIELD_NAME
};


// Field lookups by name sit on every set operation: an open-addressing table hashed on
// length and two characters finds a name with one or two string compares (the sorted
// binary search took about seven).
constexpr std::size_t NAME_TABLE_SIZE = 512;

// Names that agree in length and in the sampled characters get the same hash, so a lookup must
// still compare the full name.
constexpr std::size_t nameHash(std::string_view name) {
  std::size_t hash = name.size() * 31u;
  if (!name.empty()) hash = hash * 131u + static_cast<unsigned char>(name[0]);
  if (name.size() > 1) hash = hash * 131u + static_cast<unsigned char>(name[name.size() - 1]);
  if (name.size() > 3) hash = hash * 131u + static_cast<unsigned char>(name[name.size() / 2]);
  return hash;
}

constexpr std::array<std::int16_t, NAME_TABLE_SIZE> nameTable() {
  std::array<std::int16_t, NAME_TABLE_SIZE> table{};
  for (auto& slot : table) slot = -1;
  for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
    // The table size is a power of two, so the mask acts as modulo: hash 515 lands in slot 3.
    std::size_t position = nameHash(FIELD_NAMES[i]) & (NAME_TABLE_SIZE - 1);
    while (table[position] >= 0) position = (position + 1) & (NAME_TABLE_SIZE - 1);
    table[position] = static_cast<std::int16_t>(i);
  }
  return table;
}

constexpr auto NAME_TABLE = nameTable();

}  // namespace

std::string_view fieldName(Field field) noexcept {
  auto index = static_cast<std::size_t>(field);
  return index < FIELD_COUNT ? FIELD_NAMES[index] : std::string_view();
}

std::optional<Field> fieldFromName(std::string_view name) noexcept {
  for (std::size_t position = nameHash(name) & (NAME_TABLE_SIZE - 1);; position = (position + 1) & (NAME_TABLE_SIZE - 1)) {
    std::int16_t entry = NAME_TABLE[position];
    // An empty slot ends the probe, since insertion would have used it; the table must stay larger
    // than FIELD_COUNT, or an unknown name would loop forever.
    if (entry < 0) return std::nullopt;
    if (FIELD_NAMES[static_cast<std::size_t>(entry)] == name) return static_cast<Field>(entry);
  }
}

bool isStructuralKey(std::string_view key) noexcept {
  return key == "id" || key == "type" || key == "parent" || key == "children";
}

}  // namespace kovra
