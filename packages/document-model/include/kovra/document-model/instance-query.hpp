#pragma once
// Where a component is used: a scan of the document for its instances.
//
// Matches instances of the component, of any member of its set, or of a library component
// with the same `libraryId` and `key`; filters by scope, visibility, expected variant values
// and property values (compared as text, only when resolved). Instances inside component
// definitions or on library storage pages are counted as excluded, not listed.

#include <optional>
#include <string>
#include <vector>

#include "kovra/document-model/document.hpp"

namespace kovra {

constexpr std::size_t MAX_INSTANCE_QUERY_ROWS = 10000;

struct InstanceQuery {
  std::string componentId;
  std::optional<std::string> libraryId, libraryKey;  // match library components instead
  std::string scope = "document";                    // "document", "page" or "selection"
  std::string pageId;                                // for "page"
  std::vector<std::string> selection;                // for "selection": these nodes and their content
  bool includeHidden = false;
  Value variantValues;   // axis → expected value
  Value propertyValues;  // property id → expected value
  std::size_t limit = MAX_INSTANCE_QUERY_ROWS;
};

struct InstanceUse {
  std::string instanceId;
  std::string pageId;
  std::string componentId;  // the component the instance shows
};

struct InstanceQueryResult {
  std::vector<InstanceUse> rows;
  std::size_t scanned = 0;
  bool truncated = false;
  std::size_t unresolvedProperties = 0;
  std::size_t missingComponents = 0;
  std::size_t excludedDefinitions = 0;
  std::size_t excludedLibrary = 0;
};

InstanceQueryResult queryInstanceUses(const KovraDocument& doc, const InstanceQuery& query);

}  // namespace kovra
