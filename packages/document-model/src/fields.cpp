#include "kovra/document-model/fields.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kovra {
namespace {

constexpr std::array<std::string_view, FIELD_COUNT> FIELD_NAMES = {
#define KOVRA_FIELD_NAME(name) #name,
    KOVRA_FIELDS(KOVRA_FIELD_NAME)
#undef KOVRA_FIELD_NAME
};

using NameEntry = std::pair<std::string_view, Field>;

constexpr std::array<NameEntry, FIELD_COUNT> sortedNames() {
  std::array<NameEntry, FIELD_COUNT> entries{};
  for (std::size_t i = 0; i < FIELD_COUNT; ++i) entries[i] = {FIELD_NAMES[i], static_cast<Field>(i)};
  // Insertion sort: runs at compile time.
  for (std::size_t i = 1; i < FIELD_COUNT; ++i) {
    for (std::size_t j = i; j > 0 && entries[j].first < entries[j - 1].first; --j) {
      auto swap = entries[j];
      entries[j] = entries[j - 1];
      entries[j - 1] = swap;
    }
  }
  return entries;
}

constexpr auto SORTED_NAMES = sortedNames();

}  // namespace

std::string_view fieldName(Field field) noexcept {
  auto index = static_cast<std::size_t>(field);
  return index < FIELD_COUNT ? FIELD_NAMES[index] : std::string_view();
}

std::optional<Field> fieldFromName(std::string_view name) noexcept {
  auto found = std::lower_bound(SORTED_NAMES.begin(), SORTED_NAMES.end(), name,
                                [](const NameEntry& entry, std::string_view key) { return entry.first < key; });
  if (found != SORTED_NAMES.end() && found->first == name) return found->second;
  return std::nullopt;
}

bool isStructuralKey(std::string_view key) noexcept {
  return key == "id" || key == "type" || key == "parent" || key == "children";
}

}  // namespace kovra
