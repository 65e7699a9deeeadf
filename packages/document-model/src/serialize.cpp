/*
 * Turns a document into its compact file form, as a Value tree or directly as JSON text, and turns
 * single compact records back into nodes. Fields equal to their default are left out. The tree
 * path builds a record for each node and wraps them in an envelope with format, version, page
 * order, referenced assets and design tokens. The unindented text path takes only the envelope's
 * header from there and streams the nodes itself, so the key order and the choice of fields exist
 * twice and have to be kept the same.
 */
#include "kovra/document-model/serialize.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/migrations.hpp"
#include "kovra/document-model/asset-references.hpp"
#include "kovra/document-model/repair.hpp"
#include "json-node-table.hpp"
#include "json-writer.hpp"
#include "value-heap.hpp"
#include "node-collector.hpp"

namespace kovra {
namespace {

// A stored field that the node's compact record keeps: present and not equal to the default.
bool keptInCompactRecord(const Node& node, std::optional<Field> field, const Value& value) noexcept {
  // A key that is not a known field has no default to compare with, so it is kept whenever it has
  // a value.
  return !value.isUndefined() && !(field && strictEqual(value, node.fields.defaultOf(*field)));
}

// Structural keys first: id and type, then the name when kept, then parent and children.
template <typename Emit>
void forEachCompactField(const Node& node, Emit&& emit) {
  emit("id", Value(node.id));
  emit("type", Value(node.typeName()));
  // Parent and children are held back until the first kept field other than name turns up, which
  // puts a name visited first right after the type.
  bool wroteStructure = false;
  auto writeStructure = [&] {
    emit("parent", node.field("parent"));
    emit("children", node.field("children"));
    wroteStructure = true;
  };
  node.fields.forEachStored([&](std::string_view key, const Value& value) {
    auto field = fieldFromName(key);
    if (!keptInCompactRecord(node, field, value)) return;
    if (!wroteStructure && key != "name") writeStructure();
    emit(key, value);
  });
  // Reached when a node keeps nothing beyond a name; without it such a record would lack parent
  // and children.
  if (!wroteStructure) writeStructure();
}

// The entry of one node in the node table, as forEachCompactField lists it, written
// straight from the node: its structural keys without making values of them, the names
// of known fields without looking for characters to escape.
void writeCompactNode(detail::JsonWriter& out, const Node& node) {
  // Must list the same keys in the same order as forEachCompactField, or the indented and
  // unindented texts of one document would differ in content.
  out.string(node.id);
  out.put(":{\"id\":");
  out.string(node.id);
  out.put(",\"type\":\"");
  out.put(node.typeName());
  out.put('"');
  bool wroteStructure = false;
  auto writeStructure = [&] {
    out.put(",\"parent\":");
    if (node.parent) {
      out.string(*node.parent);
    } else {
      out.put("null");
    }
    out.put(",\"children\":[");
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i) out.put(',');
      out.string(node.children[i]);
    }
    out.put(']');
    wroteStructure = true;
  };
  node.fields.forEachStored([&](std::string_view key, const Value& value) {
    auto field = fieldFromName(key);
    if (!keptInCompactRecord(node, field, value)) return;
    if (!wroteStructure && key != "name") writeStructure();
    if (field) {
      // The four extra bytes are the comma, two quotes and the colon. For a key of five letters
      // the colon lands at index 8 and nine bytes are used; the size asked for and the advance
      // must stay equal.
      char* to = out.room(key.size() + 4);
      to[0] = ',';
      to[1] = '"';
      std::memcpy(to + 2, key.data(), key.size());
      to[key.size() + 2] = '"';
      to[key.size() + 3] = ':';
      out.advance(to + key.size() + 4);
    } else {
      out.put(',');
      out.string(key);
      out.put(':');
    }
    out.value(value);
  });
  if (!wroteStructure) writeStructure();
  out.put('}');
}

// One of the two is enough for the extensions block, which then names both.
bool hasDesignTokens(const Value& designSystem) {
  return !designSystem["tokens"].isUndefined() || !designSystem["tokenSets"].isUndefined();
}

Value assetEntries(const KovraDocument& doc, const AssetStore* assets) {
  if (!assets || assets->size() == 0) return Value();
  auto referenced = referencedAssetIds(doc);
  Value entries = assets->toJSON(&referenced);
  // An undefined result stands for no store, an empty store or no referenced asset alike, and
  // callers then leave out the assets key instead of writing an empty one.
  return entries.size() ? entries : Value();
}

Value envelope(const KovraDocument& doc, Value nodes, const AssetStore* assets, const Value& designSystem) {
  doc.assertComplete();
  List pageOrder;
  pageOrder.reserve(doc.pageOrder().size());
  for (const auto& id : doc.pageOrder()) pageOrder.push_back(Value(id));
  // The version in meta is set from the same constant as the file's own version, whatever the
  // document's meta carried.
  Value meta = withMember(doc.meta.toValue(), "schemaVersion", SCHEMA_VERSION);
  Record file{{"format", DOCUMENT_FORMAT},
              {"version", SCHEMA_VERSION},
              {"compact", true},
              {"document", Record{{"meta", meta}, {"pageOrder", List(std::move(pageOrder))}, {"nodes", std::move(nodes)}}}};
  Value entries = assetEntries(doc, assets);
  if (!entries.isUndefined()) file.append("assets", std::move(entries));
  if (hasDesignTokens(designSystem)) {
    file.append("extensions", Record{{"designSystem", Record{{"tokens", designSystem["tokens"]},
                                                             {"tokenSets", designSystem["tokenSets"]}}}});
  }
  return Value(std::move(file));
}

}  // namespace

// Compares by content without converting between kinds, so the number 1 and the string "1" differ.
// Records are compared entry by entry in stored order: the same keys in another order count as
// different.
bool strictEqual(const Value& a, const Value& b) noexcept {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Number:
      return a.asNumber() == b.asNumber();
    case ValueKind::Boolean:
      return a.asBool() == b.asBool();
    case ValueKind::String:
      return ValueAccess::text(a) == ValueAccess::text(b);
    case ValueKind::List: {
      // Shared storage settles the answer without walking the items, which spares a deep
      // comparison for values copied from one another.
      if (a.sharesStorageWith(b)) return true;
      const detail::HeapList* x = ValueAccess::listBlock(a);
      const detail::HeapList* y = ValueAccess::listBlock(b);
      // A list without a block counts as empty, so it equals a list whose block holds no items.
      std::size_t count = x ? x->items.count : 0;
      if (count != (y ? y->items.count : 0)) return false;
      for (std::size_t i = 0; i < count; ++i) {
        if (!strictEqual(x->items[i], y->items[i])) return false;
      }
      return true;
    }
    case ValueKind::Record: {
      if (a.sharesStorageWith(b)) return true;
      const detail::HeapRecord* x = ValueAccess::recordBlock(a);
      const detail::HeapRecord* y = ValueAccess::recordBlock(b);
      std::size_t count = x ? x->entries.count : 0;
      if (count != (y ? y->entries.count : 0)) return false;
      for (std::size_t i = 0; i < count; ++i) {
        const Record::Entry& left = x->entries[i];
        const Record::Entry& right = y->entries[i];
        if (ValueAccess::text(left.key) != ValueAccess::text(right.key) || !strictEqual(left.value, right.value)) {
          return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

Value compactNode(const Node& node) {
  Record record;
  // Room for all stored fields plus id, type, parent and children; defaults that are skipped leave
  // some of it unused.
  record.reserve(node.fields.storedCount() + 4);
  forEachCompactField(node, [&](std::string_view key, Value value) { record.append(key, std::move(value)); });
  return Value(std::move(record));
}

Value compactNodeForStorage(const Node& node) { return compactNode(node); }

Value compactInsertNode(const Node& node, const std::optional<std::string>& parent) {
  Record record;
  forEachCompactField(node, [&](std::string_view key, Value value) {
    // The two structural values are replaced in place, so the key order stays that of compactNode.
    // The node's own parent and children do not reach the record.
    if (key == "parent") value = parent ? Value(*parent) : Value(nullptr);
    if (key == "children") value = List();
    record.append(key, std::move(value));
  });
  return Value(std::move(record));
}

// The id comes from the argument, and an id inside the record is ignored. The type is read first
// because the node is constructed with it. Fields missing from the record are not set, which is
// how defaults dropped on writing stay defaults.
Node expandCompactNode(std::string_view id, const Value& stored) {
  Node node(std::string(id), parseNodeType(stored["type"].asString()));
  for (const auto& entry : stored.asRecord()) {
    std::string_view key = entry.name();
    if (key == "parent") {
      // A null parent, as written for a node without one, leaves node.parent unset.
      if (entry.value.isString()) node.parent = std::string(entry.value.asString());
    } else if (key == "children") {
      for (const Value& child : entry.value.asList()) node.children.emplace_back(child.asString());
    } else if (key != "id" && key != "type") {
      node.set(key, entry.value);
    }
  }
  return node;
}

Value serialize(const KovraDocument& doc, const SerializeOptions& options) {
  // Checked here although envelope checks again, because the node walk below comes before that
  // call.
  doc.assertComplete();
  Record nodes;
  nodes.reserve(doc.size());
  doc.forEachNode([&](const Node& node) { nodes.append(node.id, compactNode(node)); });
  return envelope(doc, Value(std::move(nodes)), options.assets, options.designSystem);
}

Value serializeHeader(const KovraDocument& doc, const AssetStore* assets) {
  // The node table is left empty on purpose of the caller: toJSONString takes meta, page order and
  // assets from this header and writes the nodes and extensions itself.
  return envelope(doc, Value(Record()), assets, Value());
}

std::string toJSONString(const KovraDocument& doc, const JsonStringOptions& options) {
  if (options.pretty) {
    return toJson(serialize(doc, {.detach = false, .assets = options.assets, .designSystem = options.designSystem}),
                  {.indent = 2});
  }
  // Written straight from the store, without building the envelope's node records first.
  Value header = serializeHeader(doc, options.assets);
  std::string text;
  // A first guess of 512 bytes a node, capped at 256 nodes: 10 nodes reserve 9216 bytes, and 256
  // or more reserve 135168.
  text.reserve(std::min<std::size_t>(doc.size(), 256) * 512 + 4096);
  detail::JsonWriter out(text);
  // These literals repeat the keys and the format name that envelope builds from DOCUMENT_FORMAT,
  // so a change to either has to be made in both.
  out.put("{\"format\":\"kovra-document\",\"version\":");
  out.number(SCHEMA_VERSION);
  out.put(",\"compact\":true,\"document\":{\"meta\":");
  out.value(header["document"]["meta"]);
  out.put(",\"pageOrder\":");
  out.value(header["document"]["pageOrder"]);
  out.put(",\"nodes\":{");
  bool firstNode = true;
  // The text's size is estimated from its first nodes, so that it is made at about its
  // final size at once instead of being moved several times as it grows.
  constexpr std::size_t SAMPLE = 256;
  std::size_t written = 0;
  // Taken after the header, so that a long meta or page order does not inflate the average node
  // size.
  std::size_t sampleStart = out.size();
  doc.forEachNode([&](const Node& node) {
    // Runs once, just before node 257 is written, and only for documents of more than 1024 nodes;
    // smaller ones grow as needed.
    if (++written == SAMPLE + 1 && doc.size() > 4 * SAMPLE) {
      std::size_t perNode = (out.size() - sampleStart) / SAMPLE;
      // With 2048 nodes averaging 400 bytes, the 1792 remaining ones need 716800 bytes, and 761600
      // are requested.
      out.reserve(perNode * (doc.size() - SAMPLE) / 16 * 17);  // and a sixteenth more
    }
    if (!firstNode) out.put(',');
    firstNode = false;
    writeCompactNode(out, node);
  });
  // Closes the node table and the document object; assets and extensions belong to the top level,
  // in the order envelope appends them.
  out.put("}}");
  const Value& assets = header["assets"];
  if (!assets.isUndefined()) {
    out.put(",\"assets\":");
    out.value(assets);
  }
  if (hasDesignTokens(options.designSystem)) {
    out.put(",\"extensions\":");
    out.value(Value(Record{{"designSystem", Record{{"tokens", options.designSystem["tokens"]},
                                                    {"tokenSets", options.designSystem["tokenSets"]}}}}));
  }
  out.put('}');
  out.finish();
  return text;
}

}  // namespace kovra
