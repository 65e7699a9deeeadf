/*
 * Packs operations or whole document subtrees into compressed text with one JSON record per line.
 * Records pass one by one through StreamWriter::add, which enforces the size limits while the text
 * grows; finish then compresses the text and hashes the result. With a dictionary, a large field
 * value is written once on a line of its own and inserts refer to it by id, so the writer tracks
 * both the bytes written and the logical bytes they stand for. The public functions supply a
 * callback that feeds the writer, and that callback may run twice because a failed form can be
 * retried in the other one.
 */
#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/immutable-values.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/document-model/sha256.hpp"
#include "packed-ops-internal.hpp"

namespace kovra {

namespace {

using packed::invalid;

/// Writes records one line at a time, with or without a value dictionary.
class StreamWriter {
 public:
  StreamWriter(bool dictionary, const PackOptions& options)
      : dictionary_(dictionary), options_(options), lastYield_(std::chrono::steady_clock::now()) {}

  void add(Value record) {
    // Counts records handed to add; dictionary lines are not included.
    if (++count_ > PACKED_OPS_LIMITS.records) invalid();
    // The clock is read once per 128 records to keep the check cheap, and the callback runs only
    // when at least 6 ms have passed.
    if (count_ % 128 == 0 && options_.yieldTo) {
      auto now = std::chrono::steady_clock::now();
      if (now - lastYield_ >= std::chrono::milliseconds(6)) {
        options_.yieldTo();
        // Read again after the callback, so time spent inside it does not count towards the next
        // interval.
        lastYield_ = std::chrono::steady_clock::now();
      }
    }
    std::uint64_t logical = 0;
    std::size_t lineStart = text_.size();
    if (dictionary_ && record["t"].asString() == "insert" && record["node"].isRecord()) {
      logical = writeSharedInsert(record);
    } else {
      appendJson(text_, record);
      logical = text_.size() - lineStart;
    }
    // The limit applies to the logical size, so a record cannot pass by moving its bulk into the
    // dictionary.
    if (logical > PACKED_OPS_LIMITS.recordBytes) invalid();
    text_.push_back('\n');
    expanded_ += logical + 1;
    // Dictionary form allows a larger logical total, but the text really written stays under
    // expandedBytes in both forms.
    std::uint64_t logicalLimit = dictionary_ ? PACKED_OPS_LIMITS.largeLogicalBytes : PACKED_OPS_LIMITS.expandedBytes;
    if (expanded_ > logicalLimit || text_.size() > PACKED_OPS_LIMITS.expandedBytes) invalid();
  }

  PackedOps finish() {
    // A logical total above the plain limit is accepted only when the encoded text is small
    // enough. Both totals only grow, so one check at the end suffices.
    if (dictionary_ && text_.size() > PACKED_OPS_LIMITS.encodedForLargeLogical &&
        expanded_ > PACKED_OPS_LIMITS.expandedBytes)
      invalid();
    PackedOps packed;
    packed.version = dictionary_ ? 2 : 1;
    packed.count = count_;
    packed.expandedBytes = expanded_;
    // Zero marks the plain form, where the text length already equals expandedBytes.
    packed.encodedBytes = dictionary_ ? text_.size() : 0;
    packed.data = (options_.gzip ? *options_.gzip : storedGzipCodec()).compress(text_);
    packed.compressedBytes = packed.data.size();
    if (packed.compressedBytes > PACKED_OPS_LIMITS.compressedBytes) invalid();
    // The hash covers the compressed bytes, not the text.
    packed.sha256 = sha256Hex(packed.data);
    return packed;
  }

 private:
  // Moves large field values of the insert's node into dictionary lines; returns the
  // record's logical size (as if every shared value were written in place).
  std::uint64_t writeSharedInsert(const Value& record) {
    const Value& node = record["node"];
    Record kept;
    Record shared;
    std::uint64_t sharedLogical = 0;
    for (const auto& entry : node.asRecord()) {
      std::string_view key = entry.name();
      const Value& value = entry.value;
      // Structural keys, numbers, booleans and short strings stay in place. Records and lists are
      // let through here and measured below, once their JSON text is known.
      bool candidate = !packed::isStructuralKey(key) &&
                       (value.isRecord() || value.isList() ||
                        (value.isString() && value.asString().size() >= PACKED_VALUE_LIMITS.minChars));
      std::optional<std::uint32_t> id;
      std::uint64_t valueBytes = 0;
      if (candidate) {
        // Declared outside the branch below because text may view it until lookup has run.
        std::string ownText;
        std::string_view text;
        if (auto info = sharedValueInfo(value)) {
          text = info->text;
        } else {
          ownText = toJson(value);
          text = ownText;
        }
        if (text.size() >= PACKED_VALUE_LIMITS.minChars) {
          valueBytes = text.size();
          // lookup may append a dictionary line at once, which puts the value ahead of the insert
          // that refers to it. With no id, the field simply stays in the node.
          id = lookup(text);
        }
      }
      if (id) {
        shared.append(key, Value(*id));
        sharedLogical += packed::sharedFieldLogicalBytes(key, valueBytes);
      } else {
        kept.appendEntry(entry.key, value);
      }
    }
    // Taken after the loop, since lookup may have added value lines that are not part of this
    // record.
    std::size_t lineStart = text_.size();
    if (shared.empty()) {
      appendJson(text_, record);
      return text_.size() - lineStart;
    }
    Record written;
    // Keeps the record's member order and swaps in the reduced node; the ids follow in a last
    // member, "shared".
    for (const auto& entry : record.asRecord())
      written.appendEntry(entry.key, entry.name() == "node" ? Value(std::move(kept)) : entry.value);
    Value sharedValue(std::move(shared));
    std::string sharedText = toJson(sharedValue);
    written.append("shared", std::move(sharedValue));
    appendJson(text_, Value(std::move(written)));
    std::uint64_t line = text_.size() - lineStart;
    // Removes the "shared" member from the line length and adds what its fields would take in
    // place. A 300-byte line with a 20-byte shared object standing for 5,000 logical bytes counts
    // as 5,280 less the fixed overhead.
    return line - packed::SHARED_MEMBER_OVERHEAD - sharedText.size() + sharedLogical;
  }

  // Returns the id of a value's text, adding it on first sight. Known texts are found even when
  // the dictionary is full; a new one that would exceed the entry or byte limit gets no id.
  std::optional<std::uint32_t> lookup(std::string_view text) {
    auto found = dictionary_index_.find(std::string(text));
    if (found != dictionary_index_.end()) return found->second;
    if (dictionary_index_.size() >= PACKED_VALUE_LIMITS.entries ||
        dictionaryBytes_ + text.size() > PACKED_VALUE_LIMITS.bytes)
      return std::nullopt;
    // Ids follow the order of first appearance from 0, so they match the order of the value lines.
    auto id = static_cast<std::uint32_t>(dictionary_index_.size());
    dictionary_index_.emplace(std::string(text), id);
    dictionaryBytes_ += text.size();
    text_ += "{\"t\":\"value\",\"id\":";
    text_ += std::to_string(id);
    text_ += ",\"value\":";
    // The text is already JSON, so it is spliced in without escaping.
    text_ += text;
    text_ += "}\n";
    return id;
  }

  bool dictionary_;
  // Held by reference: the options must outlive the writer.
  const PackOptions& options_;
  std::chrono::steady_clock::time_point lastYield_;
  std::string text_;
  std::uint64_t count_ = 0;
  // Logical bytes, including one newline per record; dictionary lines are left out.
  std::uint64_t expanded_ = 0;
  std::unordered_map<std::string, std::uint32_t> dictionary_index_;
  std::uint64_t dictionaryBytes_ = 0;
};

Value parentValue(const std::optional<std::string>& parent) { return parent ? Value(*parent) : Value(nullptr); }

Value insertRecord(Value node, const std::optional<std::string>& parent, std::int64_t index) {
  Record record;
  record.append("t", "insert");
  record.append("node", std::move(node));
  record.append("parent", parentValue(parent));
  record.append("index", Value(static_cast<double>(index)));
  return Value(std::move(record));
}

/// Writes node and its subtree in pre-order, each as the compact insert at its place.
void writeSubtree(const KovraDocument& doc, const Node& top, std::int64_t topIndex, bool topIsRoot,
                  StreamWriter& writer) {
  struct Item {
    const Node* node;
    std::int64_t index;
  };
  // An explicit stack keeps deep trees off the call stack.
  std::vector<Item> stack{{&top, topIndex}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    // A top node packed as a root gets a null parent even if it has one in the document, so the
    // result does not refer to a node outside it.
    std::optional<std::string> parent = (topIsRoot && item.node == &top) ? std::nullopt : item.node->parent;
    writer.add(insertRecord(compactInsertNode(*item.node, parent), parent, item.index));
    const auto& children = item.node->children;
    // Pushed last to first so the first child is popped next: children a, b, c go on as c, b, a. k
    // is also the child's index in its parent.
    for (std::size_t k = children.size(); k-- > 0;) stack.push_back({&doc.expect(children[k]), std::int64_t(k)});
  }
}

// Each call starts a fresh writer, so nothing from a failed attempt leaks into the next. The
// callback must therefore produce the same records every time.
template <typename Write>
PackedOps packWith(bool dictionary, const PackOptions& options, const Write& write) {
  StreamWriter writer(dictionary, options);
  write(writer);
  return writer.finish();
}

// Tries the preferred form first. With values set that is the dictionary form, with the plain one
// as fallback; otherwise plain comes first and the dictionary is tried only for a large import.
// Only PackedOpsError triggers the second attempt, and an error from that attempt reaches the
// caller.
template <typename Write>
PackedOps packChoosingForm(const PackOptions& options, const Write& write) {
  if (options.values) {
    try {
      return packWith(true, options, write);
    } catch (const PackedOpsError&) {
    }
    return packWith(false, options, write);
  }
  try {
    return packWith(false, options, write);
  } catch (const PackedOpsError&) {
    if (!options.largeImport) throw;
  }
  return packWith(true, options, write);
}

}  // namespace

// Uses the plain form whatever options.values says. An insert that carries a node is compacted
// first; other operations are written as they are.
PackedOps packOps(const std::vector<Operation>& ops, const PackOptions& options) {
  return packWith(false, options, [&](StreamWriter& writer) {
    for (const auto& op : ops) {
      if (op.t == OpKind::insert && op.node) writer.add(insertRecord(compactNode(*op.node), op.parent, op.index));
      else writer.add(operationToValue(op));
    }
  });
}

PackedOps packDocumentOps(const KovraDocument& doc, const PackOptions& options) {
  doc.assertComplete();
  return packChoosingForm(options, [&](StreamWriter& writer) {
    const auto& pages = doc.pageOrder();
    for (std::size_t i = 0; i < pages.size(); ++i) writeSubtree(doc, doc.expect(pages[i]), std::int64_t(i), true, writer);
  });
}

PackedOps packDocumentRoots(const KovraDocument& doc, const std::vector<std::string>& roots,
                            const PackOptions& options) {
  std::unordered_set<std::string> distinct(roots.begin(), roots.end());
  bool allExist = std::all_of(roots.begin(), roots.end(), [&](const std::string& id) { return doc.has(id); });
  if (roots.empty() || roots.size() > 64 || distinct.size() != roots.size() || !allExist)
    throw KovraError("A packed fragment needs 1 to 64 distinct existing layers.");
  return packChoosingForm(options, [&](StreamWriter& writer) {
    // The index is the root's place in the given list, not its place under its old parent.
    for (std::size_t i = 0; i < roots.size(); ++i) writeSubtree(doc, doc.expect(roots[i]), std::int64_t(i), true, writer);
  });
}

// Estimates from a sample whether the dictionary form would pay off. Small documents, and those
// where a sampled record is over 64 KiB, get false.
bool preferPackedValues(const KovraDocument& doc) {
  constexpr std::size_t MIN_NODES = 100'000, MAX_SAMPLES = 2048;
  constexpr std::size_t MAX_SAMPLED_BYTES = 4u << 20, MAX_RECORD_BYTES = 64u << 10;
  std::size_t size = doc.size();
  if (size < MIN_NODES) return false;
  // Rounded up so the samples spread over the whole document: 100,000 nodes give a step of 49 and
  // about 2,041 samples.
  std::size_t step = (size + MAX_SAMPLES - 1) / MAX_SAMPLES;
  std::size_t visited = 0, samples = 0, sampledBytes = 0, reuses = 0;
  double saving = 0;
  bool refused = false;
  std::unordered_set<std::string> seen;
  doc.forEachNode([&](const Node& node) {
    if (refused || samples >= MAX_SAMPLES || sampledBytes >= MAX_SAMPLED_BYTES || visited++ % step != 0) return;
    ++samples;
    Value record = compactInsertNode(node, node.parent);  // as packed: children empty
    std::string text = toJson(record);
    if (text.size() > MAX_RECORD_BYTES) {
      refused = true;
      return;
    }
    sampledBytes += text.size();
    for (const auto& entry : record.asRecord()) {
      if (packed::isStructuralKey(entry.name())) continue;
      std::string valueText = toJson(entry.value);
      if (valueText.size() < PACKED_VALUE_LIMITS.minChars) continue;
      // A first sighting costs an estimated 64 bytes and each repeat saves its length less 32. A
      // 500-byte value seen three times gives -64 + 2 * 468 = 872.
      if (seen.insert(std::move(valueText)).second) {
        saving -= 64;
      } else {
        ++reuses;
        // Serialized again because valueText was handed to the set by move.
        saving += static_cast<double>(toJson(entry.value).size()) - 32;
      }
    }
  });
  // Asks for at least 32 repeats and a saving above a quarter of the sampled bytes, so a few lucky
  // matches do not decide it.
  return !refused && reuses >= 32 && saving > static_cast<double>(sampledBytes) / 4;
}

}  // namespace kovra
