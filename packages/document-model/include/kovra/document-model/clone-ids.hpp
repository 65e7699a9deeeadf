#pragma once
// New ids for copied layers.
//
// Plain ids get fresh ones. Derived ids keep their shape: content of a copied instance
// becomes new instance id + "~" + source part, and repeat copies are rebuilt from the
// copied repeat frame's new id, the same index and the copy of the source part.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

using IdMap = std::unordered_map<std::string, std::string>;

struct CopiedIds {
  IdMap ids;  // every copied id → its new id
  std::function<std::string(const std::string&)> copyId;
};

/// Fails with "Copied layers contain a parent cycle." when a parent chain loops.
/// `remapSources` also renews the source part of instance-derived ids (pasting into
/// another document); ids outside the copied set map through `externalIds` or stay.
CopiedIds copiedNodeIds(const std::vector<std::string>& copied, const std::function<const Node*(const std::string&)>& get,
                        const std::function<std::string()>& newId, bool remapSources = false,
                        const IdMap* externalIds = nullptr);

/// Re-keys an instance's override table (and `componentId` values inside entries).
/// Fails with "Two instance override identities map to the same layer." on a collision.
Value remapInstanceOverrides(const Value& overrides, const IdMap& ids);

}  // namespace kovra
