// Reading document files: envelope checks, migrations, repair, the store and the assets,
// at once or cooperatively.

#include <algorithm>
#include <type_traits>
#include <unordered_set>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/load-pacing.hpp"
#include "kovra/document-model/migrations.hpp"
#include "kovra/document-model/repair.hpp"
#include "kovra/document-model/serialize.hpp"
#include "json-node-table.hpp"
#include "node-collector.hpp"

namespace kovra {
namespace {

[[noreturn]] void notADocument(const std::string& reason) { throw KovraError("Not a Kovra document: " + reason); }

bool isDocumentFormat(const Value& format) {
  if (!format.isString()) return false;
  if (format.asString() == DOCUMENT_FORMAT) return true;
  return std::find(std::begin(LEGACY_DOCUMENT_FORMATS), std::end(LEGACY_DOCUMENT_FORMATS), format.asString()) !=
         std::end(LEGACY_DOCUMENT_FORMATS);
}

// How one read runs: at once (no pacer) or cooperatively.
struct ReadContext {
  const MigrationRegistry& migrations;
  LoadPacer* pacer = nullptr;
  bool prepareIndexes = false;

  void checkpoint() const {
    if (pacer) pacer->checkpoint();
  }
};

// Steps after repair, shared by both readers: the store, the assets, the missing pictures.
DeserializeResult finishLoad(const Record& file, RepairedDocument repaired, std::vector<std::string> warnings,
                             std::vector<int> migrated, const ReadContext& context) {
  std::vector<std::string> pictures;  // assetIds of image nodes
  for (const Node& node : repaired.nodes) {
    if (node.type == NodeType::image && !node.text(Field::assetId).empty()) pictures.emplace_back(node.text(Field::assetId));
  }
  KovraDocument doc = KovraDocument::adoptNodes(repaired.meta, std::move(repaired.nodes), std::move(repaired.pageOrder),
                                                AdoptOptions{context.pacer, context.prepareIndexes});
  context.checkpoint();
  AssetStore assets = AssetStore::fromJSONPaced(file.get("assets"), context.pacer);
  context.checkpoint();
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
std::optional<DeserializeResult> readCurrentCompactText(std::string_view text, const ReadContext& context) {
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
  context.checkpoint();
  std::vector<std::string> warnings;
  auto repaired = repairExpandedNodes(document, std::move(nodes.nodes), warnings, context.pacer);
  if (!repaired) return std::nullopt;
  context.checkpoint();
  return finishLoad(file, std::move(*repaired), std::move(warnings), {}, context);
}

DeserializeResult readParsed(Value input, const ReadContext& context) {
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
  context.checkpoint();

  std::vector<std::string> warnings;
  std::vector<int> migrated = migrateFile(file, static_cast<int>(version.asNumber()), context.migrations, warnings);
  context.checkpoint();
  RepairedDocument repaired = repairSteps(file.get("document"), file.get("compact").asBool(), warnings, context.pacer);
  context.checkpoint();
  return finishLoad(file, std::move(repaired), std::move(warnings), std::move(migrated), context);
}

DeserializeResult readText(std::string_view text, const ReadContext& context) {
  if (auto fast = readCurrentCompactText(text, context)) return std::move(*fast);
  Value file;
  try {
    file = parseJson(text);
  } catch (const JsonError& e) {
    notADocument(std::string("the stored text could not be read (") + e.what() + ")");
  }
  context.checkpoint();
  return readParsed(std::move(file), context);
}

const MigrationRegistry& migrationsOf(const MigrationRegistry* given) {
  return given ? *given : MigrationRegistry::builtin();
}

// Runs a cooperative read from the first check to the last.
template <typename Input>
DeserializeResult readCooperatively(Input&& input, const DeserializeAsyncOptions& options) {
  return runPaced(options.pacing, [&](LoadPacer& pacer) {
    ReadContext context{migrationsOf(options.migrations), &pacer, options.prepareIndexes};
    if constexpr (std::is_same_v<std::decay_t<Input>, std::string_view>) {
      return readText(input, context);
    } else {
      return readParsed(std::move(input), context);
    }
  });
}

}  // namespace

DeserializeResult deserialize(std::string_view text, const DeserializeOptions& options) {
  return readText(text, ReadContext{migrationsOf(options.migrations)});
}

DeserializeResult deserialize(Value input, const DeserializeOptions& options) {
  return readParsed(std::move(input), ReadContext{migrationsOf(options.migrations)});
}

DeserializeResult deserializeAsync(std::string_view text, const DeserializeAsyncOptions& options) {
  return readCooperatively(text, options);
}

DeserializeResult deserializeAsync(Value input, const DeserializeAsyncOptions& options) {
  return readCooperatively(std::move(input), options);
}

}  // namespace kovra
