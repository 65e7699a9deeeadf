/*
 * Turns a packed stream back into operation records. forEachRecord checks the header and digest,
 * expands the data and walks its newline-ended JSON lines, keeping a dictionary of values that
 * version 2 inserts refer to by number. Records reach the callback before the final totals are
 * checked, so whatever a callback builds is valid only once the call has returned.
 * unpackCompactOps keeps the records as they are, while unpackOps turns them into Operation
 * objects.
 */
#include <cmath>

#include "kovra/document-model/immutable-values.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/document-model/sha256.hpp"
#include "packed-ops-internal.hpp"

namespace kovra {

namespace {

using packed::invalid;

bool isLowerHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool isStrictUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // The lead byte ranges below leave out C0, C1 and F5 to FF, which cannot start a well-formed
    // sequence.
    int extra;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    else return false;
    // The sequence needs extra + 1 bytes. With lead byte E2 and only one byte after it, 2 <= 2
    // holds and the text is refused.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // E0 80 80 decodes to 0 and is refused as overlong; ED A0 80 decodes to D800, a surrogate.
    // Two-byte forms need no test, as C2 already starts at 0x80.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += extra + 1;
  }
  return true;
}

// The size limits come before the digest, so oversized headers are refused without hashing the
// data.
void validateHeader(const PackedOps& packed) {
  const auto& limits = PACKED_OPS_LIMITS;
  if (packed.version != 1 && packed.version != 2) invalid();
  if (!isLowerHexDigest(packed.sha256)) invalid();
  if (packed.count > limits.records || packed.compressedBytes > limits.compressedBytes) invalid();
  if (packed.version == 1 && packed.expandedBytes > limits.expandedBytes) invalid();
  // In version 2 encodedBytes is the real text size, while expandedBytes counts a shared value
  // again at each use and so may be larger. Streams with a small enough encoded size get their own
  // limit for it.
  if (packed.version == 2) {
    if (packed.encodedBytes > limits.expandedBytes) invalid();
    std::uint64_t logicalLimit =
        packed.encodedBytes <= limits.encodedForLargeLogical ? limits.largeLogicalBytes : limits.expandedBytes;
    if (packed.expandedBytes > logicalLimit) invalid();
  }
  if (packed.data.size() != packed.compressedBytes) invalid();
  if (sha256Hex(packed.data) != packed.sha256) invalid();
}

// Accepts whole numbers up to 2^53 - 1 in magnitude, which a double holds exactly. Negative ones
// pass, so callers that need a position must check the sign themselves.
bool isSafeIndex(const Value& value) {
  if (!value.isNumber()) return false;
  double n = value.asNumber();
  return std::isfinite(n) && n == std::floor(n) && std::fabs(n) <= 9007199254740991.0;
}

// The field bytes is the JSON length of the value, kept so that each use can be charged without
// serializing again.
struct DictionaryEntry {
  Value value;
  std::uint64_t bytes = 0;
  bool used = false;
};

}  // namespace

namespace packed {

void forEachRecord(const PackedOps& packed, const UnpackOptions& options, const std::function<void(Value)>& visit) {
  validateHeader(packed);
  std::uint64_t declared = packed.version == 2 ? packed.encodedBytes : packed.expandedBytes;
  std::string text;
  // Whatever the codec throws, the size limit error included, becomes the one error for invalid
  // streams.
  try {
    text = (options.gzip ? *options.gzip : storedGzipCodec()).decompress(packed.data, declared);
  } catch (...) {
    invalid();
  }
  if (text.size() != declared || !isStrictUtf8(text)) invalid();
  // The required final newline guarantees that the find in the loop below succeeds.
  if (!text.empty() && text.back() != '\n') invalid();

  std::vector<DictionaryEntry> dictionary;
  std::uint64_t dictionaryBytes = 0, operations = 0, logicalTotal = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.empty() || line.size() >= PACKED_OPS_LIMITS.recordBytes) invalid();
    Value record;
    try {
      record = parseJson(line);
    } catch (const JsonError&) {
      invalid();
    }
    if (!record.isRecord()) invalid();
    const std::string kind(record["t"].asString());  // record is rebuilt below
    if (packed.version == 2 && kind == "value") {
      // Ids must run 0, 1, 2 and so on, which makes an id the position in the dictionary and lets
      // inserts refer only to values already read.
      const Value& id = record["id"];
      if (record.size() != 3 || !record.asRecord().has("value") || !isSafeIndex(id) ||
          id.asNumber() != static_cast<double>(dictionary.size()) || dictionary.size() >= PACKED_VALUE_LIMITS.entries)
        invalid();
      std::uint64_t bytes = toJson(record["value"]).size();
      dictionaryBytes += bytes;
      if (dictionaryBytes > PACKED_VALUE_LIMITS.bytes) invalid();
      Value value = record["value"];
      if (options.shareValues && (value.isRecord() || value.isList())) value = sharePackedValue(value);
      dictionary.push_back({std::move(value), bytes, false});
      // Dictionary records count neither as operations nor towards the logical total.
      continue;
    }
    if (++operations > packed.count) invalid();
    if (kind != "insert" && kind != "set" && kind != "remove" && kind != "move") invalid();
    std::uint64_t logical = line.size();
    const Value& shared = record["shared"];
    if (!shared.isUndefined()) {
      if (packed.version != 2 || kind != "insert" || !shared.isRecord() || shared.size() == 0 ||
          !record["node"].isRecord())
        invalid();
      Value node = record["node"];
      // Works out the size as if the values were written in the node. For {"fill":0} with a
      // 20-byte value, 10 + 10 bytes go and 4 + 4 + 20 come back, 8 more than the line.
      logical -= SHARED_MEMBER_OVERHEAD + toJson(shared).size();
      for (const auto& entry : shared.asRecord()) {
        const Value& id = entry.value;
        // A shared key may not replace a member the node already has, nor supply a structural one.
        if (isStructuralKey(entry.name()) || node.asRecord().has(entry.name()) || !isSafeIndex(id) ||
            id.asNumber() < 0 || id.asNumber() >= static_cast<double>(dictionary.size()))
          invalid();
        DictionaryEntry& value = dictionary[static_cast<std::size_t>(id.asNumber())];
        value.used = true;
        logical += sharedFieldLogicalBytes(entry.name(), value.bytes);
        setOwn(node, entry.name(), value.value);
      }
      // Member order is kept; just "shared" is dropped and the filled-in node put in place.
      Record rebuilt;
      for (const auto& entry : record.asRecord())
        if (entry.name() != "shared") rebuilt.appendEntry(entry.key, entry.name() == "node" ? node : entry.value);
      record = Value(std::move(rebuilt));
    }
    if (logical > PACKED_OPS_LIMITS.recordBytes) invalid();
    // The extra 1 stands for the newline.
    logicalTotal += logical + 1;
    if (logicalTotal > packed.expandedBytes) invalid();
    // Done before visit, so callbacks can read the id, parent and index of an insert without
    // checking their types.
    if (kind == "insert") {
      const Value& node = record["node"];
      if (!node["id"].isString() || !node["type"].isString()) invalid();
      const Value& parent = record["parent"];
      if (!(parent.isNull() || parent.isString()) || !isSafeIndex(record["index"])) invalid();
    }
    visit(std::move(record));
  }
  if (operations != packed.count || logicalTotal != packed.expandedBytes) invalid();
  // Every dictionary value has to be used by at least one insert.
  for (const auto& entry : dictionary)
    if (!entry.used) invalid();
}

}  // namespace packed

std::vector<Value> unpackCompactOps(const PackedOps& packed, const UnpackOptions& options) {
  std::vector<Value> records;
  packed::forEachRecord(packed, options, [&](Value record) { records.push_back(std::move(record)); });
  return records;
}

std::vector<Operation> unpackOps(const PackedOps& packed, const UnpackOptions& options) {
  std::vector<Operation> ops;
  // The count has not been validated yet, so the reservation is capped at 1048576 entries; the
  // vector still grows past that if needed.
  ops.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(packed.count, 1u << 20)));
  packed::forEachRecord(packed, options, [&](Value record) {
    try {
      if (record["t"].asString() == "insert") {
        const Value& node = record["node"];
        const Value& parent = record["parent"];
        std::optional<std::string> parentId;
        if (parent.isString()) parentId = std::string(parent.asString());
        // Inserts do not go through operationFromValue, because their node is in compact form and
        // has to be expanded first. The cast relies on the isSafeIndex check in forEachRecord.
        ops.push_back(Operation::insert(expandCompactNode(node["id"].asString(), node), std::move(parentId),
                                        static_cast<std::int64_t>(record["index"].asNumber())));
      } else {
        ops.push_back(operationFromValue(record));
      }
    } catch (const KovraError&) {
      invalid();
    }
  });
  return ops;
}

}  // namespace kovra
