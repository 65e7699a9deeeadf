/*
 * Collects the asset ids that nodes refer to through image nodes, image fills and strokes, and
 * image attachments on tasks, with one set shared over the whole document so that an asset used in
 * several places is listed once.
 */
#include "kovra/document-model/asset-references.hpp"

namespace kovra {
namespace {

void addImagePaint(const Value& paint, AssetIdSet& into) {
  if (paint["type"].asString() == "image" && paint["assetId"].isString()) into.emplace(paint["assetId"].asString());
}

}  // namespace

// Adds to `into` and never clears it, so calls for several nodes can share a set.
void referencedAssetIdsOfNode(const Node& node, AssetIdSet& into) {
  if (node.type == NodeType::image && node.get(Field::assetId).isString()) into.emplace(node.text(Field::assetId));
  for (const Value& fill : node.get(Field::fills).asList()) addImagePaint(fill, into);
  for (const Value& stroke : node.get(Field::strokes).asList()) addImagePaint(stroke["paint"], into);
  for (const Value& attachment : node.get(Field::task)["attachments"].asList()) {
    if (attachment["kind"].asString() == "image" && attachment["assetId"].isString()) {
      into.emplace(attachment["assetId"].asString());
    }
  }
}

AssetIdSet referencedAssetIdsOfNode(const Node& node) {
  AssetIdSet ids;
  referencedAssetIdsOfNode(node, ids);
  return ids;
}

AssetIdSet referencedAssetIds(const KovraDocument& doc) {
  AssetIdSet ids;
  doc.forEachNode([&](const Node& node) { referencedAssetIdsOfNode(node, ids); });
  return ids;
}

}  // namespace kovra
