/*
 * Finds the instances that use a component, its variants or a library's components, and reports
 * where each one sits. The query is first turned into a set of accepted component ids and a list
 * of roots. One walk over those roots then filters each node by visibility, component, ancestors,
 * variant values and property values, cheaper tests first. Matches turned away for certain reasons
 * are counted in the result instead of being listed.
 */
#include "kovra/document-model/instance-query.hpp"

#include <algorithm>
#include <unordered_set>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/property-sources.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {

namespace {

// Dereferences libraryId, so the query must have one. Without a libraryKey, any component of that
// library matches.
bool libraryMatches(const Node& component, const InstanceQuery& query) {
  const Value& library = component.get(Field::library);
  return library.isRecord() && library["libraryId"].stringOr("") == *query.libraryId &&
         (!query.libraryKey || library["key"].stringOr("") == *query.libraryKey);
}

}  // namespace

InstanceQueryResult queryInstanceUses(const KovraDocument& doc, const InstanceQuery& query) {
  InstanceQueryResult result;
  std::size_t limit = std::min(query.limit, MAX_INSTANCE_QUERY_ROWS);
  std::unordered_set<std::string> wanted{query.componentId};
  std::string setId = query.componentId.empty() ? std::string() : variantSetOf(doc, query.componentId);
  // A query for one variant also finds instances of the set and of its other variants.
  if (!setId.empty()) {
    wanted.insert(setId);
    for (const Node* member : variantsOf(doc, setId)) wanted.insert(member->id);
  }
  std::vector<std::string> roots;
  if (query.scope == "page") {
    roots.push_back(query.pageId);
  } else if (query.scope == "selection") {
    roots = query.selection;
  } else {
    roots = doc.pageOrder();
  }
  std::unordered_set<std::string> seen;
  for (const auto& root : roots) {
    if (!doc.has(root)) continue;
    doc.walk(root, [&](const Node& node, int) {
      // Selected roots can overlap. A node met before is neither counted nor entered again, so it
      // cannot give two rows.
      if (!seen.insert(node.id).second) return false;
      ++result.scanned;
      // Skips the whole hidden subtree, though the hidden node itself has been counted as scanned.
      if (!query.includeHidden && !node.get(Field::visible).boolOr(true)) return false;
      if (node.type != NodeType::instance || node.flag(Field::detached)) return true;
      const Node* component = doc.get(node.text(Field::componentId));
      bool matches = query.libraryId ? component && libraryMatches(*component, query)
                                     : wanted.count(std::string(node.text(Field::componentId))) > 0;
      // With no component there is nothing to check against a library, so only a wanted id counts
      // as missing.
      if (!component) {
        if (wanted.count(std::string(node.text(Field::componentId)))) ++result.missingComponents;
        return true;
      }
      if (!matches) return true;
      // Hidden ancestors above the walk's root count too.
      for (const Node* ancestor : doc.ancestors(node.id)) {
        if (ancestor->type == NodeType::component) {
          ++result.excludedDefinitions;
          return true;
        }
        if (ancestor->isPage() && ancestor->get(Field::library).asBool()) {
          ++result.excludedLibrary;
          return true;
        }
        if (!query.includeHidden && !ancestor->get(Field::visible).boolOr(true)) return true;
      }
      const Node* effective = effectiveComponent(doc, node);
      for (const auto& entry : query.variantValues.asRecord()) {
        if (!effective || valueText(effective->get(Field::variantValues)[entry.name()]) != valueText(entry.value)) {
          return true;
        }
      }
      for (const auto& entry : query.propertyValues.asRecord()) {
        // Properties are looked up on the variant set when the queried component has one,
        // otherwise on the instance's own component.
        const Value& property = findPropertyDefinition(doc, setId.empty() ? *component : doc.expect(setId), entry.name());
        if (property.isUndefined()) return true;
        ResolvedProperty resolved = resolveProperty(doc, node, property);
        if (resolved.status != "resolved") {
          ++result.unresolvedProperties;
          return true;
        }
        if (valueText(resolved.value) != valueText(entry.value)) return true;
      }
      // The walk goes on after the limit, so the counters still cover the rest of the roots.
      if (result.rows.size() >= limit) {
        result.truncated = true;
        return true;
      }
      const Node* page = doc.pageOf(node.id);
      result.rows.push_back({node.id, page ? page->id : std::string(), effective ? effective->id : component->id});
      return true;
    });
  }
  return result;
}

}  // namespace kovra
