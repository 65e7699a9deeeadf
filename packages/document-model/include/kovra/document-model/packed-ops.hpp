#pragma once
// Packed operation streams and packed document snapshots.
//
// A packed stream stores a list of operations as newline-delimited JSON records, gzip
// compressed, under a header that states the counts and sizes and the SHA-256 of the
// compressed bytes, so that a reader refuses damaged or oversized data before expanding
// it. Version 1 holds plain records; version 2 adds dictionary lines
// {"t":"value","id":N,"value":V} so that a large field value repeated by many inserts is
// stored once (an insert names it in `shared`: field name → dictionary id).
//
// Every malformed, oversized, truncated or tampered stream fails with the one sentence
// PACKED_OPS_INVALID before any operation is returned. Streams are outside input: every
// count and size is checked against the limits below before memory is spent on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/packed-gzip.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

inline constexpr std::string_view PACKED_OPS_FORMAT = "kovra-packed-ops";
inline constexpr std::string_view PACKED_DOCUMENT_FORMAT = "kovra-packed-document";
inline constexpr std::string_view PACKED_FRAGMENT_FORMAT = "kovra-packed-fragment";
inline constexpr std::string_view PACKED_OPS_INVALID = "Invalid or oversized packed operation history.";

struct PackedOpsLimits {
  std::uint64_t records = 2'000'000;
  std::uint64_t expandedBytes = std::uint64_t(1) << 30;
  std::uint64_t compressedBytes = std::uint64_t(256) << 20;
  std::uint64_t recordBytes = std::uint64_t(16) << 20;
  /// A version 2 stream of at most encodedForLargeLogical encoded bytes may be this large logically.
  std::uint64_t largeLogicalBytes = std::uint64_t(3) << 29;  // 1.5 GiB
  std::uint64_t encodedForLargeLogical = std::uint64_t(512) << 20;
};
inline constexpr PackedOpsLimits PACKED_OPS_LIMITS{};

struct PackedValueLimits {
  std::uint64_t entries = 65'536;
  std::uint64_t bytes = std::uint64_t(32) << 20;
  std::size_t minChars = 64;
};
inline constexpr PackedValueLimits PACKED_VALUE_LIMITS{};

/// The stream could not be read or written within the limits. Its message is PACKED_OPS_INVALID.
class PackedOpsError : public KovraError {
 public:
  PackedOpsError() : KovraError(std::string(PACKED_OPS_INVALID)) {}
};

/// A packed stream with its bytes. `encodedBytes` is meaningful for version 2 only.
struct PackedOps {
  int version = 1;
  std::uint64_t count = 0;
  std::uint64_t expandedBytes = 0;
  std::uint64_t encodedBytes = 0;
  std::uint64_t compressedBytes = 0;
  std::string sha256;
  std::string data;  // the gzip bytes
};

struct PackOptions {
  /// Try the dictionary form first (falls back to version 1 on a dictionary limit).
  bool values = false;
  /// Retry with the dictionary when version 1 exceeds a limit.
  bool largeImport = false;
  /// Called every 128 records once 6 ms have passed; an exception from it cancels packing.
  std::function<void()> yieldTo;
  /// The platform's gzip; without one the stream is written in stored blocks.
  const GzipCodec* gzip = nullptr;
};

struct UnpackOptions {
  /// Keep one frozen copy of each dictionary value used more than once.
  bool shareValues = false;
  /// The platform's gzip; without one only streams of stored blocks can be read.
  const GzipCodec* gzip = nullptr;
};

// ---- packing ----

/// Version 1 stream of ops; full-node inserts are compacted.
PackedOps packOps(const std::vector<Operation>& ops, const PackOptions& options = {});
/// The inserts that rebuild the document, compact, pre-order from the pages.
PackedOps packDocumentOps(const KovraDocument& doc, const PackOptions& options = {});
/// The inserts of 1..64 distinct existing subtrees, each root with parent null.
PackedOps packDocumentRoots(const KovraDocument& doc, const std::vector<std::string>& roots,
                            const PackOptions& options = {});
/// Whether the dictionary form pays off for this document (sampled; 100,000 nodes or more).
bool preferPackedValues(const KovraDocument& doc);

// ---- stored (JSON) form ----

/// The header with `data` as padded standard base64.
Value storedPackedOps(const PackedOps& packed);
/// Validates the header and the base64 and returns the stream. Throws PackedOpsError.
PackedOps packedOpsFromStored(const Value& stored);
bool isStoredPackedOps(const Value& value) noexcept;

// ---- reading ----

/// The operations with their nodes expanded from compact form. Throws PackedOpsError.
std::vector<Operation> unpackOps(const PackedOps& packed, const UnpackOptions& options = {});
/// The operation records as stored: inserts carry compact node records (shared values put back).
std::vector<Value> unpackCompactOps(const PackedOps& packed, const UnpackOptions& options = {});
/// Operations from packed storage or a plain list of operation records, as text or value.
std::vector<Operation> readStoredOps(const Value& stored, const UnpackOptions& options = {});
/// The validated stored form, or the plain list; anything else is refused.
Value readOpsForTransport(const Value& stored, const UnpackOptions& options = {});

// ---- snapshots and fragments ----

/// {format: "kovra-packed-document", version, header, operations}.
Value packDocumentSnapshot(const KovraDocument& doc, const PackOptions& options = {});
/// A document file record rebuilt from a snapshot (text or record); any other input is
/// returned unchanged. Throws PackedOpsError for a damaged snapshot.
Value readDocumentSnapshot(const Value& value, const UnpackOptions& options = {});
/// {format: "kovra-packed-fragment", version: 55, roots, operations}.
Value packFragment(const KovraDocument& doc, const std::vector<std::string>& roots, const PackOptions& options = {});
/// The clipboard fragment of a packed fragment, with `compact` true.
Value unpackFragment(const Value& fragment, const UnpackOptions& options = {});

}  // namespace kovra
