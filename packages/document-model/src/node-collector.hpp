#pragma once
// Builds nodes straight from a compact file's node table as it is read (see
// json-node-table.hpp): no record per node is made. Private to the package.
//
// A node's fields are gathered while its record is read and stored in one go at its end
// (see FieldTable::setMany), their block cut from an arena like the values read with it.
// An entry that is not a record or has no known type is dropped with the "Removed
// malformed node" warning, as repair does for a parsed file.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json-node-table.hpp"
#include "kovra/document-model/nodes.hpp"
#include "value-heap.hpp"

namespace kovra::detail {

class NodeCollector final : public NodeTableReader {
 public:
  std::vector<Node> nodes;
  std::vector<std::string> warnings;

  void beginNode(std::string_view id) override;
  void field(std::string_view key, Value& value) override;
  void endNode() override;
  void otherEntry(std::string_view id, Value& value) override;

 private:
  // What a key of a node record names.
  enum class KeyKind : std::uint8_t { field, id, type, parent, children, other };
  struct Key {
    KeyKind kind;
    Field field;  // for KeyKind::field
  };
  // The same few keys come in every node record: what each one names is remembered by
  // its length and end bytes, so most keys cost one comparison instead of a name lookup.
  struct Remembered {
    std::string_view name;  // a field name or a structural key (static text); empty when unused
    Key key;
  };
  std::array<Remembered, 64> remembered_{};

  // The remembered answer inline; a new key out of line.
  Key classify(std::string_view key) noexcept {
    if (key.empty()) return {KeyKind::other, Field::name};
    Remembered& entry = remembered_[slotOf(key)];
    if (entry.name.size() == key.size() && sameShortText(entry.name.data(), key.data(), key.size())) return entry.key;
    return classifyNew(key, entry);
  }
  Key classifyNew(std::string_view key, Remembered& entry) noexcept;

  static std::size_t slotOf(std::string_view key) noexcept {
    return (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back())) & 63;
  }

  // Equal texts of the same length, by fixed-size overlapping loads (a compare of variable
  // length is a call): the first and the last `Word` of each, for sizeof(Word) <= size <=
  // 2 * sizeof(Word).
  template <typename Word>
  static bool sameEnds(const char* a, const char* b, std::size_t size) noexcept {
    Word x, y, u, v;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    std::memcpy(&u, a + size - sizeof u, sizeof u);
    std::memcpy(&v, b + size - sizeof v, sizeof v);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  static bool sameShortText(const char* a, const char* b, std::size_t size) noexcept {
    if (size > 16) return std::memcmp(a, b, size) == 0;
    if (size >= 8) return sameEnds<std::uint64_t>(a, b, size);
    if (size >= 4) return sameEnds<std::uint32_t>(a, b, size);
    for (std::size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  // The entry being read.
  std::string id_;
  std::optional<NodeType> type_;  // once a known type was read
  std::optional<std::string> parent_;
  std::vector<std::string> children_;
  std::vector<std::pair<Field, Value>> fields_;  // known fields in the order read
  Record extras_;                                // other keys
  ValueArena arena_;                             // field blocks
};

}  // namespace kovra::detail
