#include "kovra/document-model/serialize.hpp"

#include <algorithm>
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

// Structural keys first: id and type, then the name when kept, then parent and children.
template <typename Emit>
void forEachCompactField(const Node& node, Emit&& emit) {
  emit("id", Value(node.id));
  emit("type", Value(node.typeName()));
  bool wroteStructure = false;
  auto writeStructure = [&] {
    emit("parent", node.field("parent"));
    emit("children", node.field("children"));
    wroteStructure = true;
  };
  node.fields.forEachStored([&](std::string_view key, const Value& value) {
    if (value.isUndefined()) return;
    auto field = fieldFromName(key);
    if (field && strictEqual(value, node.fields.defaultOf(*field))) return;
    if (!wroteStructure && key != "name") writeStructure();
    emit(key, value);
  });
  if (!wroteStructure) writeStructure();
}

bool hasDesignTokens(const Value& designSystem) {
  return !designSystem["tokens"].isUndefined() || !designSystem["tokenSets"].isUndefined();
}

Value assetEntries(const KovraDocument& doc, const AssetStore* assets) {
  if (!assets || assets->size() == 0) return Value();
  auto referenced = referencedAssetIds(doc);
  Value entries = assets->toJSON(&referenced);
  return entries.size() ? entries : Value();
}

Value envelope(const KovraDocument& doc, Value nodes, const AssetStore* assets, const Value& designSystem) {
  doc.assertComplete();
  List pageOrder;
  pageOrder.reserve(doc.pageOrder().size());
  for (const auto& id : doc.pageOrder()) pageOrder.push_back(Value(id));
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

[[noreturn]] void notADocument(const std::string& reason) { throw KovraError("Not a Kovra document: " + reason); }

bool isDocumentFormat(const Value& format) {
  if (!format.isString()) return false;
  if (format.asString() == DOCUMENT_FORMAT) return true;
  return std::find(std::begin(LEGACY_DOCUMENT_FORMATS), std::end(LEGACY_DOCUMENT_FORMATS), format.asString()) !=
         std::end(LEGACY_DOCUMENT_FORMATS);
}

}  // namespace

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
      if (a.sharesStorageWith(b)) return true;
      const detail::HeapList* x = ValueAccess::listBlock(a);
      const detail::HeapList* y = ValueAccess::listBlock(b);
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
  record.reserve(node.fields.storedCount() + 4);
  forEachCompactField(node, [&](std::string_view key, Value value) { record.append(key, std::move(value)); });
  return Value(std::move(record));
}

Value compactNodeForStorage(const Node& node) { return compactNode(node); }

Value compactInsertNode(const Node& node, const std::optional<std::string>& parent) {
  Record record;
  forEachCompactField(node, [&](std::string_view key, Value value) {
    if (key == "parent") value = parent ? Value(*parent) : Value(nullptr);
    if (key == "children") value = List();
    record.append(key, std::move(value));
  });
  return Value(std::move(record));
}

Node expandCompactNode(std::string_view id, const Value& stored) {
  Node node(std::string(id), parseNodeType(stored["type"].asString()));
  for (const auto& entry : stored.asRecord()) {
    std::string_view key = entry.name();
    if (key == "parent") {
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
  doc.assertComplete();
  Record nodes;
  nodes.reserve(doc.size());
  doc.forEachNode([&](const Node& node) { nodes.append(node.id, compactNode(node)); });
  return envelope(doc, Value(std::move(nodes)), options.assets, options.designSystem);
}

Value serializeHeader(const KovraDocument& doc, const AssetStore* assets) {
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
  text.reserve(std::min<std::size_t>(doc.size(), 256) * 512 + 4096);
  detail::JsonWriter out(text);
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
  std::size_t sampleStart = out.size();
  doc.forEachNode([&](const Node& node) {
    if (++written == SAMPLE + 1 && doc.size() > 4 * SAMPLE) {
      std::size_t perNode = (out.size() - sampleStart) / SAMPLE;
      out.reserve(perNode * (doc.size() - SAMPLE) / 16 * 17);  // and a sixteenth more
    }
    if (!firstNode) out.put(',');
    firstNode = false;
    out.string(node.id);
    out.put(":{");
    bool firstField = true;
    forEachCompactField(node, [&](std::string_view key, const Value& value) {
      if (!firstField) out.put(',');
      firstField = false;
      out.string(key);
      out.put(':');
      out.value(value);
    });
    out.put('}');
  });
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

namespace {

// Steps after repair, shared by both readers: the store, the assets, the missing pictures.
DeserializeResult finishLoad(const Record& file, RepairedDocument repaired, std::vector<std::string> warnings,
                             std::vector<int> migrated) {
  std::vector<std::string> pictures;  // assetIds of image nodes
  for (const Node& node : repaired.nodes) {
    if (node.type == NodeType::image && !node.text(Field::assetId).empty()) pictures.emplace_back(node.text(Field::assetId));
  }
  KovraDocument doc = KovraDocument::adoptNodes(repaired.meta, std::move(repaired.nodes), std::move(repaired.pageOrder));
  AssetStore assets = AssetStore::fromJSON(file.get("assets"));
  std::unordered_set<std::string_view> missing;
  for (const std::string& assetId : pictures) {
    if (!assets.has(assetId)) missing.insert(assetId);
  }
  if (!missing.empty()) {
    warnings.push_back(std::to_string(missing.size()) + " image(s) are missing their data and will show as placeholders.");
  }
  return DeserializeResult{std::move(doc), std::move(warnings), std::move(migrated), std::move(assets),
                           file.get("extensions")};
}

// The common case read in one pass: a compact file of the current version, its nodes built
// straight from the text. Anything else (older versions, full records, odd envelopes,
// repeated node ids, malformed node entries, bad JSON) returns nothing and is read the ordinary way, which also
// produces the exact messages.
std::optional<DeserializeResult> readCurrentCompactText(std::string_view text) {
  detail::NodeCollector nodes;
  // Compact node records take a few hundred bytes of text each: room for that many saves
  // moving every node as the list grows.
  nodes.nodes.reserve(text.size() / 320);
  Value parsed;
  try {
    parsed = detail::parseDocumentText(text, nodes);
  } catch (const JsonError&) {
    return std::nullopt;
  } catch (const detail::NodeTableFallback&) {
    return std::nullopt;
  }
  const Record& file = parsed.asRecord();
  const Value& document = file.get("document");
  if (!parsed.isRecord() || !isDocumentFormat(file.get("format")) || file.get("version") != Value(SCHEMA_VERSION) ||
      file.get("compact") != Value(true) || !document.isRecord()) {
    return std::nullopt;
  }
  const Value& schemaVersion = document["meta"]["schemaVersion"];
  if (!schemaVersion.isUndefined() && schemaVersion != Value(SCHEMA_VERSION)) return std::nullopt;
  // A malformed entry may share its id with a later record that wins; the ordinary
  // reader settles that (damaged files are rare).
  if (!nodes.warnings.empty()) return std::nullopt;
  std::vector<std::string> warnings;
  auto repaired = repairExpandedNodes(document, std::move(nodes.nodes), warnings);
  if (!repaired) return std::nullopt;
  return finishLoad(file, std::move(*repaired), std::move(warnings), {});
}

}  // namespace

DeserializeResult deserialize(std::string_view text, const DeserializeOptions& options) {
  if (auto fast = readCurrentCompactText(text)) return std::move(*fast);
  Value file;
  try {
    file = parseJson(text);
  } catch (const JsonError& e) {
    notADocument(std::string("the stored text could not be read (") + e.what() + ")");
  }
  return deserialize(std::move(file), options);
}

DeserializeResult deserialize(Value input, const DeserializeOptions& options) {
  if (!input.isRecord()) notADocument("expected an object or the text of one");
  Record file = input.asRecord();
  input = Value();
  const Value& format = file.get("format");
  if (!isDocumentFormat(format)) {
    notADocument("format was " + (format.isString()      ? std::string(format.asString())
                                  : format.isUndefined() ? std::string("undefined")
                                                         : toJson(format)));
  }
  const Value& version = file.get("version");
  if (!version.isNumber()) notADocument("missing version");
  assertDocumentSchemaVersion(version);
  const Value& storedMeta = file.get("document")["meta"];
  if (!storedMeta["schemaVersion"].isUndefined()) assertDocumentSchemaVersion(storedMeta["schemaVersion"]);
  if (!file.get("document").isRecord()) notADocument("the file holds no document record");

  std::vector<std::string> warnings;
  std::vector<int> migrated = migrateFile(file, static_cast<int>(version.asNumber()),
                                          options.migrations ? *options.migrations : MigrationRegistry::builtin(),
                                          warnings);
  RepairedDocument repaired = repairSteps(file.get("document"), file.get("compact").asBool(), warnings);
  return finishLoad(file, std::move(repaired), std::move(warnings), std::move(migrated));
}

}  // namespace kovra
