#pragma once
// Shared pieces of the packed stream writer and reader.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kovra/document-model/packed-ops.hpp"

namespace kovra::packed {

[[noreturn]] inline void invalid() { throw PackedOpsError(); }

/// `,"shared":` before the shared map at the end of an insert record.
inline constexpr std::size_t SHARED_MEMBER_OVERHEAD = 10;
/// A shared field counts in the logical size as its key, two quotes, a colon and a comma plus the value.
inline std::uint64_t sharedFieldLogicalBytes(std::string_view key, std::uint64_t valueBytes) {
  return key.size() + 4 + valueBytes;
}

inline bool isStructuralKey(std::string_view key) {
  return key == "id" || key == "type" || key == "parent" || key == "children";
}

/// Calls visit with every record of a validated stream, shared values put back into
/// insert nodes, in stream order. Throws PackedOpsError.
void forEachRecord(const PackedOps& packed, const UnpackOptions& options, const std::function<void(Value)>& visit);

/// Rebuilds a node table from compact insert records: tops (pages or fragment roots) in
/// the given order at parent null, every other node at its parent's next child index.
/// Returns the nodes record (children lists filled). Throws PackedOpsError.
Value rebuildNodes(const PackedOps& packed, const std::vector<std::string>& tops, const UnpackOptions& options);

/// Strict padded standard base64 of exactly 4·ceil(bytes/3) characters. Throws PackedOpsError.
std::string decodeStrictBase64(std::string_view text, std::uint64_t bytes);

}  // namespace kovra::packed
