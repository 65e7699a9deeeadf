#pragma once
// Which stored assets a document uses: the `assetId` of image nodes, of image paints in
// `fills` and in stroke paints, and of "image" attachments of tasks. Only these assets
// are written into a document file.

#include <string>
#include <unordered_set>

#include "kovra/document-model/document.hpp"

namespace kovra {

using AssetIdSet = std::unordered_set<std::string>;

void referencedAssetIdsOfNode(const Node& node, AssetIdSet& into);
AssetIdSet referencedAssetIdsOfNode(const Node& node);
AssetIdSet referencedAssetIds(const KovraDocument& doc);

}  // namespace kovra
