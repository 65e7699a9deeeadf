#pragma once
// Document files: the JSON envelope a document is saved as and read back from.
//
//   {"format":"kovra-document","version":55,"compact":true,
//    "document":{"meta":{...},"pageOrder":[...],"nodes":{id: record, ...}},
//    "assets":[...],            only when a stored asset is referenced
//    "extensions":{...}}        only when the document carries design tokens
//
// Node records are compact: a field equal to the default of a fresh node of the same type
// is left out (equality is strict: records must also have the same key order), while
// `id`, `type`, `parent` and `children` and fields the type does not have are always written.
//
// Reading checks the envelope, migrates older files step by step up to SCHEMA_VERSION,
// repairs damage with a list of warnings, builds the store and reads the asset table. A
// file from a newer version raises UnsupportedDocumentVersionError and is never changed.
// Every failure is raised before a store exists, as a KovraError with one sentence.

#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/assets.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/load-pacing.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

constexpr std::string_view DOCUMENT_FORMAT = "kovra-document";
/// Format words of earlier releases, read as DOCUMENT_FORMAT.
constexpr std::string_view LEGACY_DOCUMENT_FORMATS[] = {"pellum-document", "tarvik-document"};

class MigrationRegistry;

struct SerializeOptions {
  /// Values are copy-on-write, so the envelope never aliases the store in a visible way;
  /// the flag is kept for callers that state their intent.
  bool detach = true;
  const AssetStore* assets = nullptr;
  /// `{tokens, tokenSets}`; written as extensions.designSystem when it has either key.
  Value designSystem = Value();
};

struct JsonStringOptions {
  const AssetStore* assets = nullptr;
  Value designSystem = Value();
  bool pretty = false;  // two-space indentation
};

/// The envelope as a record. Throws the "still loading" sentence for an incomplete store.
Value serialize(const KovraDocument& doc, const SerializeOptions& options = {});
/// The file text. Without `pretty` it begins exactly with
/// {"format":"kovra-document","version":55,"compact":true,"document":
std::string toJSONString(const KovraDocument& doc, const JsonStringOptions& options = {});
/// The envelope with an empty `nodes` record.
Value serializeHeader(const KovraDocument& doc, const AssetStore* assets = nullptr);

/// The compact record of a node, fields in the node's write order.
Value compactNode(const Node& node);
Value compactNodeForStorage(const Node& node);
/// The compact record as it would be inserted under parent: that parent, `children` empty.
Value compactInsertNode(const Node& node, const std::optional<std::string>& parent);
/// A fresh node of the stored type overlaid by every stored field (the stored `id` is
/// ignored: the node takes `id`). Throws "Unknown node type: <type>".
Node expandCompactNode(std::string_view id, const Value& stored);

/// Strict structural equality used for compaction: like deepEqual, but records are equal
/// only with the same keys in the same order.
bool strictEqual(const Value& a, const Value& b) noexcept;

struct DeserializeOptions {
  /// Migration steps to use; the built-in ones when null.
  const MigrationRegistry* migrations = nullptr;
};

struct DeserializeResult {
  KovraDocument document;
  std::vector<std::string> warnings;
  std::vector<int> migrationsApplied;
  AssetStore assets;
  /// The file's `extensions` record (undefined when absent), carried for re-saving.
  Value extensions;
};

/// Reads file text. A parse failure raises
/// "Not a Kovra document: the stored text could not be read (<reason>)".
DeserializeResult deserialize(std::string_view text, const DeserializeOptions& options = {});
/// Reads an already parsed file. The input is taken by value: values are copy-on-write,
/// so the caller's copy is never changed, and a moved-in value is adopted without copying.
DeserializeResult deserialize(Value file, const DeserializeOptions& options = {});
inline DeserializeResult deserialize(const std::string& text, const DeserializeOptions& options = {}) {
  return deserialize(std::string_view(text), options);
}
inline DeserializeResult deserialize(const char* text, const DeserializeOptions& options = {}) {
  return deserialize(std::string_view(text), options);
}
inline DeserializeResult fromJSONString(std::string_view text) { return deserialize(text); }

struct DeserializeAsyncOptions {
  const MigrationRegistry* migrations = nullptr;
  /// Builds the store's secondary indexes while filling it (as the editor's file import does).
  bool prepareIndexes = false;
  /// Pauses every LOAD_SLICE_MS of repair (looked at every LOAD_CHECK_EVERY nodes visited),
  /// of filling the store (every LOAD_CHECK_EVERY nodes) and of reading assets (after every
  /// entry); assertCurrent is asked before and after every phase and after every pause, and
  /// whatever it throws ends the read with no store made.
  LoadPacing pacing;
};

/// The same reads, cooperatively (the text itself is parsed in one piece).
DeserializeResult deserializeAsync(std::string_view text, const DeserializeAsyncOptions& options);
DeserializeResult deserializeAsync(Value file, const DeserializeAsyncOptions& options);
inline DeserializeResult deserializeAsync(const std::string& text, const DeserializeAsyncOptions& options) {
  return deserializeAsync(std::string_view(text), options);
}

}  // namespace kovra
