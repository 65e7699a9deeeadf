/*
 * Chooses the ids for copied layers and renames the keys of instance overrides to match. Plain ids
 * get a new id, while derived ids, which contain a ~, are rebuilt from the new ids of the parts
 * they are made of. Results are remembered, so the ids returned at once and those asked for later
 * through copyId agree.
 */
#include "kovra/document-model/clone-ids.hpp"

#include <memory>

#include "kovra/document-model/errors.hpp"

namespace kovra {

namespace {

// Text equal to the prefix does not count, so the part after the prefix is never empty.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::int64_t indexIn(const std::vector<std::string>& list, const std::string& id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == id) return static_cast<std::int64_t>(i);
  }
  return -1;
}

}  // namespace

CopiedIds copiedNodeIds(const std::vector<std::string>& copied, const std::function<const Node*(const std::string&)>& get,
                        const std::function<std::string()>& newId, bool remapSources, const IdMap* externalIds) {
  auto set = std::make_shared<std::unordered_set<std::string>>(copied.begin(), copied.end());
  // The climb through ancestors further down has no cycle check of its own and could run forever,
  // so cycles are refused here.
  for (const auto& id : copied) {
    std::unordered_set<std::string> path{id};
    const Node* node = get(id);
    while (node && node->parent) {
      if (!path.insert(*node->parent).second) throw KovraError("Copied layers contain a parent cycle.");
      node = get(*node->parent);
    }
  }
  auto memo = std::make_shared<IdMap>();
  // The function calls itself through a weak pointer; a shared one would make it own itself and
  // never be freed. externalIds is kept as a pointer and must outlive copyId.
  auto copy = std::make_shared<std::function<std::string(const std::string&)>>();
  *copy = [=, copyRef = std::weak_ptr<std::function<std::string(const std::string&)>>(copy)](const std::string& id) {
    auto found = memo->find(id);
    if (found != memo->end()) return found->second;
    auto self = copyRef.lock();
    std::string result;
    if (!set->count(id)) {
      auto external = externalIds ? externalIds->find(id) : IdMap::const_iterator{};
      // A layer outside the copied set keeps its id unless externalIds gives a replacement.
      result = externalIds && external != externalIds->end() ? external->second : id;
    } else if (id.find('~') == std::string::npos) {
      result = newId();
    } else {
      // Climb to the first copied repeat frame or instance whose derived prefix the id carries.
      const Node* child = get(id);
      const Node* ancestor = child && child->parent ? get(*child->parent) : nullptr;
      while (ancestor && result.empty()) {
        if (set->count(ancestor->id)) {
          if (!ancestor->get(Field::repeat).isNullish()) {
            // The first child gives -1 and so has no derived prefix. For the child at position 3
            // of frame f the prefix is f~2#, so f~2#t becomes n1~2#n2 when f maps to n1 and t to
            // n2.
            std::int64_t index = indexIn(ancestor->children, child->id) - 1;
            std::string prefix = ancestor->id + "~" + std::to_string(index) + "#";
            if (index >= 0 && startsWith(id, prefix)) {
              result = (*self)(ancestor->id) + "~" + std::to_string(index) + "#" + (*self)(id.substr(prefix.size()));
            }
          } else if (ancestor->type == NodeType::instance && startsWith(id, ancestor->id + "~")) {
            std::string source = id.substr(ancestor->id.size() + 1);
            result = (*self)(ancestor->id) + "~" + (remapSources ? (*self)(source) : source);
          }
        }
        child = ancestor;
        ancestor = ancestor->parent ? get(*ancestor->parent) : nullptr;
      }
      // No copied ancestor explains the derived id, so it is treated like a plain one.
      if (result.empty()) result = newId();
    }
    memo->emplace(id, result);
    return result;
  };
  CopiedIds out;
  for (const auto& id : copied) out.ids.emplace(id, (*copy)(id));
  // The returned function keeps the memo and itself alive.
  out.copyId = [copy](const std::string& id) { return (*copy)(id); };
  return out;
}

// Ids missing from the map stay as they are. Two keys that end up equal throw, since one override
// would otherwise hide the other.
Value remapInstanceOverrides(const Value& overrides, const IdMap& ids) {
  auto mapped = [&](std::string_view id) {
    auto found = ids.find(std::string(id));
    return found == ids.end() ? std::string(id) : found->second;
  };
  Record out;
  for (const auto& entry : overrides.asRecord()) {
    std::string key = mapped(entry.name());
    if (out.has(key)) throw KovraError("Two instance override identities map to the same layer.");
    Value value = entry.value;
    if (value["componentId"].isString()) value = withMember(value, "componentId", Value(mapped(value["componentId"].asString())));
    out.append(key, value);
  }
  return Value(std::move(out));
}

}  // namespace kovra
