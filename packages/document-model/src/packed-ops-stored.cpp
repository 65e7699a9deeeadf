/*
 * Converts between a packed stream and a record fit for JSON, with the data as base64 and the
 * sizes as numbers. packedOpsFromStored checks the form of that record; digest and size limits are
 * left to forEachRecord, which reads the stream itself. The two entry points at the end accept
 * such a record or a plain list of operations, as text or already parsed: readStoredOps returns
 * operations, readOpsForTransport the checked value.
 */
#include <cmath>

#include "kovra/document-model/assets.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "packed-ops-internal.hpp"

namespace kovra {

namespace {

using packed::invalid;

// Gives -1 for every character outside the alphabet, "=" included, so the caller has to handle
// padding before calling.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::uint64_t headerCount(const Value& value) {
  if (!value.isNumber()) invalid();
  double n = value.asNumber();
  // Written as !(n >= 0) so that NaN is refused too; infinity fails the upper bound. What remains
  // is a whole number that converts exactly.
  if (!(n >= 0) || n != std::floor(n) || n > 9007199254740991.0) invalid();
  return static_cast<std::uint64_t>(n);
}

Value parseStoredText(const Value& stored) {
  if (!stored.isString()) return stored;
  try {
    return parseJson(stored.asString());
  } catch (const JsonError&) {
    invalid();
  }
}

}  // namespace

namespace packed {

std::string decodeStrictBase64(std::string_view text, std::uint64_t bytes) {
  // The limit is tested first, which keeps the length calculation from overflowing. For 4 bytes
  // the text must have 8 characters.
  if (bytes > PACKED_OPS_LIMITS.compressedBytes || text.size() != (bytes + 2) / 3 * 4) invalid();
  // 4 bytes leave a remainder of 1 and need two "=" signs; 5 bytes leave 2 and need one.
  std::size_t padding = bytes % 3 == 0 ? 0 : 3 - bytes % 3;
  std::string out;
  out.reserve(static_cast<std::size_t>(bytes));
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool lastQuad = i + 4 == text.size();
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      bool padPlace = lastQuad && k >= 4 - padding;
      if (padPlace) {
        if (c != '=') invalid();
        // Shifts in zeros for the missing digit, so the bytes taken below sit at the same places
        // as in a full group.
        n <<= 6;
        continue;
      }
      int digit = base64Digit(c);
      if (digit < 0) invalid();  // also "=" anywhere but the end
      n = (n << 6) | static_cast<std::uint32_t>(digit);
    }
    // For "TQ==" with bytes 1, the digits 19 and 16 make n 0x4D0000; padding is 2, so one byte,
    // 0x4D, is taken.
    std::size_t take = lastQuad ? 3 - padding : 3;
    for (std::size_t k = 0; k < take; ++k) out.push_back(static_cast<char>((n >> (16 - 8 * k)) & 0xFF));
  }
  return out;
}

}  // namespace packed

Value storedPackedOps(const PackedOps& packed) {
  Record record;
  record.append("format", Value(PACKED_OPS_FORMAT));
  record.append("version", packed.version);
  record.append("count", Value(static_cast<double>(packed.count)));
  record.append("expandedBytes", Value(static_cast<double>(packed.expandedBytes)));
  // Written for version 2 only, which gives 8 members instead of 7; packedOpsFromStored insists on
  // exactly that number.
  if (packed.version == 2) record.append("encodedBytes", Value(static_cast<double>(packed.encodedBytes)));
  record.append("compressedBytes", Value(static_cast<double>(packed.compressedBytes)));
  record.append("sha256", Value(packed.sha256));
  record.append("data", Value(toBase64(packed.data)));
  return Value(std::move(record));
}

// Looks at the format tag alone, so a true result says nothing about the other members.
bool isStoredPackedOps(const Value& value) noexcept {
  return value.isRecord() && value["format"].isString() && value["format"].asString() == PACKED_OPS_FORMAT;
}

PackedOps packedOpsFromStored(const Value& stored) {
  if (!isStoredPackedOps(stored)) invalid();
  PackedOps packed;
  const Value& version = stored["version"];
  if (!version.isNumber() || (version.asNumber() != 1 && version.asNumber() != 2)) invalid();
  packed.version = static_cast<int>(version.asNumber());
  static constexpr std::string_view KEYS[] = {"format",         "version", "count", "expandedBytes",
                                              "compressedBytes", "sha256",  "data"};
  std::size_t expectedKeys = packed.version == 2 ? 8 : 7;
  // Together with the presence checks below, the exact count leaves no room for an unknown member.
  if (stored.size() != expectedKeys) invalid();
  for (std::string_view key : KEYS)
    if (!stored.asRecord().has(key)) invalid();
  if (packed.version == 2) {
    if (!stored.asRecord().has("encodedBytes")) invalid();
    packed.encodedBytes = headerCount(stored["encodedBytes"]);
  }
  packed.count = headerCount(stored["count"]);
  packed.expandedBytes = headerCount(stored["expandedBytes"]);
  packed.compressedBytes = headerCount(stored["compressedBytes"]);
  if (!stored["sha256"].isString() || !stored["data"].isString()) invalid();
  packed.sha256 = std::string(stored["sha256"].asString());
  // Needs compressedBytes already read, because the expected text length and padding follow from
  // it.
  packed.data = packed::decodeStrictBase64(stored["data"].asString(), packed.compressedBytes);
  return packed;
}

std::vector<Operation> readStoredOps(const Value& stored, const UnpackOptions& options) {
  Value value = parseStoredText(stored);
  if (isStoredPackedOps(value)) return unpackOps(packedOpsFromStored(value), options);
  if (!value.isList()) invalid();
  std::vector<Operation> ops;
  ops.reserve(value.size());
  // Errors from single records are turned into the same error that a bad packed stream gives.
  try {
    for (const Value& record : value.asList()) ops.push_back(operationFromValue(record));
  } catch (const KovraError&) {
    invalid();
  }
  return ops;
}

// Returns the parsed value, still packed if it was packed; the records expanded for checking are
// thrown away.
Value readOpsForTransport(const Value& stored, const UnpackOptions& options) {
  Value value = parseStoredText(stored);
  if (isStoredPackedOps(value)) {
    // Checked in full (header, digest, every record) so that what travels is known good.
    packed::forEachRecord(packedOpsFromStored(value), options, [](Value) {});
    return value;
  }
  if (!value.isList()) invalid();
  // Plain lists get a lighter check than in readStoredOps: each entry must be a record with a
  // string "t", but the kind and other members are not examined.
  for (const Value& record : value.asList())
    if (!record.isRecord() || !record["t"].isString()) invalid();
  return value;
}

}  // namespace kovra
