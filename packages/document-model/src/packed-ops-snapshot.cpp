/*
 * Wraps packed operation streams in two envelopes, one for a whole document and one for chosen
 * subtrees, and turns them back into node tables. Both readers take the expected top-level ids
 * from the envelope and hand them with the stream to rebuildNodes, which replays the inserts and
 * derives the children lists. They differ on foreign input: readDocumentSnapshot returns it
 * unchanged, while unpackFragment refuses it.
 */
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/immutable-values.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/document-model/serialize.hpp"
#include "packed-ops-internal.hpp"

namespace kovra {

namespace {

using packed::invalid;

constexpr std::size_t MAX_PAGES = 2'000'000;
constexpr std::size_t MAX_FRAGMENT_ROOTS = 64;

/// Distinct non-empty string ids, at most limit of them.
std::vector<std::string> distinctIds(const Value& list, std::size_t minimum, std::size_t limit) {
  // The size is checked first, so the reservation below stays within limit.
  if (!list.isList() || list.size() < minimum || list.size() > limit) invalid();
  std::vector<std::string> ids;
  // The views point into the strings of list, which outlives this set.
  std::unordered_set<std::string_view> seen;
  ids.reserve(list.size());
  for (const Value& id : list.asList()) {
    if (!id.isString() || id.asString().empty() || !seen.insert(id.asString()).second) invalid();
    ids.emplace_back(id.asString());
  }
  return ids;
}

Value parseSnapshotText(std::string_view text) {
  try {
    return parseJson(text);
  } catch (const JsonError&) {
    invalid();
  }
}

// The envelope repeats the version of its stream, and the two must agree.
PackedOps streamOf(const Value& container, const Value& version) {
  PackedOps packed = packedOpsFromStored(container["operations"]);
  if (!version.isNumber() || version.asNumber() != packed.version) invalid();
  return packed;
}

}  // namespace

namespace packed {

// Works in one pass: placeOf maps an id to its position in built, and child ids are collected
// there until the end. With tops [p], the inserts p at 0, a under p at 0 and b under p at 1 give p
// the children [a, b]; b at 2 would be refused.
Value rebuildNodes(const PackedOps& packed, const std::vector<std::string>& tops, const UnpackOptions& options) {
  struct Built {
    Value record;
    std::vector<std::string> children;
  };
  std::vector<Built> built;
  std::unordered_map<std::string, std::size_t> placeOf;
  std::size_t topsSeen = 0;
  forEachRecord(packed, options, [&](Value record) {
    if (record["t"].asString() != "insert") invalid();
    const Value& node = record["node"];
    std::string id(node["id"].asString());
    const Value& parent = record["parent"];
    const Value& children = node["children"];
    // Ids must be unique, and children must arrive as an empty list because the real list is
    // derived here.
    if (placeOf.count(id) || !children.isList() || children.size() != 0) invalid();
    // The parent is stated twice, on the node and on the record: both must be null or the same
    // string.
    if (!(node["parent"].isNull() ? parent.isNull() : (parent.isString() && node["parent"] == parent))) invalid();
    double index = record["index"].asNumber();
    if (parent.isNull()) {
      // Tops have to arrive in the order of the list, each with its place there as index.
      if (topsSeen >= tops.size() || index != static_cast<double>(topsSeen) || tops[topsSeen] != id) invalid();
      ++topsSeen;
    } else {
      auto found = placeOf.find(std::string(parent.asString()));
      // A parent has to come before its children, which also rules out cycles.
      if (found == placeOf.end()) invalid();
      auto& siblings = built[found->second].children;
      if (index != static_cast<double>(siblings.size())) invalid();
      // This reference points into built, so it must not be used after the push_back below, which
      // may move the elements.
      siblings.push_back(id);
    }
    // Must run before the push_back, while built.size() is still the position the new node will
    // get.
    placeOf.emplace(id, built.size());
    built.push_back({node, {}});
  });
  // Catches listed tops that never appeared in the stream.
  if (topsSeen != tops.size()) invalid();
  Record nodes;
  nodes.reserve(built.size());
  for (auto& item : built) {
    List children;
    children.reserve(item.children.size());
    for (auto& child : item.children) children.push_back(Value(child));
    std::string id(item.record["id"].asString());
    nodes.append(id, withMember(item.record, "children", Value(std::move(children))));
  }
  return Value(std::move(nodes));
}

}  // namespace packed

Value packDocumentSnapshot(const KovraDocument& doc, const PackOptions& options) {
  Value header = serializeHeader(doc);
  PackedOps packed = packDocumentOps(doc, options);
  Record snapshot;
  // Has to stay the first member, since readDocumentSnapshot recognises snapshot text by its
  // opening characters.
  snapshot.append("format", Value(PACKED_DOCUMENT_FORMAT));
  snapshot.append("version", packed.version);
  snapshot.append("header", std::move(header));
  snapshot.append("operations", storedPackedOps(packed));
  return Value(std::move(snapshot));
}

Value readDocumentSnapshot(const Value& value, const UnpackOptions& options) {
  static const std::string PREFIX = "{\"format\":\"" + std::string(PACKED_DOCUMENT_FORMAT) + "\",";
  Value snapshot;
  if (value.isString()) {
    // Compares only the start, so other documents are not parsed. Snapshot text with different
    // spacing or member order does not match and is returned as it came.
    if (value.asString().substr(0, PREFIX.size()) != PREFIX) return value;
    snapshot = parseSnapshotText(value.asString());
  } else if (value.isRecord() && value["format"].isString() && value["format"].asString() == PACKED_DOCUMENT_FORMAT) {
    snapshot = value;
  } else {
    return value;
  }
  if (!snapshot.isRecord()) invalid();
  const Value& header = snapshot["header"];
  const Value& document = header["document"];
  // The header must carry an empty nodes record, because the nodes come from the stream alone.
  if (!header["format"].isString() || header["format"].asString() != "kovra-document" ||
      header["version"] != Value(SCHEMA_VERSION) || header["compact"] != Value(true) || !document.isRecord() ||
      !document["nodes"].isRecord() || document["nodes"].size() != 0)
    invalid();
  // A document without pages is allowed, hence the minimum of 0.
  std::vector<std::string> pages = distinctIds(document["pageOrder"], 0, MAX_PAGES);
  PackedOps packed = streamOf(snapshot, snapshot["version"]);
  Value nodes = packed::rebuildNodes(packed, pages, options);
  // The result is the header with its nodes filled in; the envelope itself is dropped.
  return withMember(header, "document", withMember(document, "nodes", std::move(nodes)));
}

Value packFragment(const KovraDocument& doc, const std::vector<std::string>& roots, const PackOptions& options) {
  PackedOps packed = packDocumentRoots(doc, roots, options);
  List rootList;
  for (const auto& id : roots) rootList.push_back(Value(id));
  Record fragment;
  fragment.append("format", Value(PACKED_FRAGMENT_FORMAT));
  // This is the schema version, not the stream version that a snapshot carries here.
  fragment.append("version", SCHEMA_VERSION);
  // Order matters: unpackFragment expects the top-level inserts in the order of this list.
  fragment.append("roots", Value(std::move(rootList)));
  fragment.append("operations", storedPackedOps(packed));
  return Value(std::move(fragment));
}

Value unpackFragment(const Value& fragment, const UnpackOptions& options) {
  if (!fragment.isRecord() || !fragment["format"].isString() ||
      fragment["format"].asString() != PACKED_FRAGMENT_FORMAT || fragment["version"] != Value(SCHEMA_VERSION))
    invalid();
  std::vector<std::string> roots = distinctIds(fragment["roots"], 1, MAX_FRAGMENT_ROOTS);
  PackedOps packed = packedOpsFromStored(fragment["operations"]);
  Value nodes = packed::rebuildNodes(packed, roots, options);
  Record out;
  out.append("format", "kovra-fragment");
  out.append("version", SCHEMA_VERSION);
  out.append("roots", fragment["roots"]);
  out.append("nodes", std::move(nodes));
  // The nodes are passed on in the compact form they had in the stream, not expanded.
  out.append("compact", true);
  return Value(std::move(out));
}

}  // namespace kovra
