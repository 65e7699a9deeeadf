/*
 * Checks whether a component set contains the variants it declares as required. The declared list
 * is first read into axis and value pairs, where one malformed entry rejects the whole list. Each
 * state is then compared with the set's axes and members and reported as present, missing or
 * unsupported. Nothing in the document is changed.
 */
#include "kovra/document-model/variant-requirements.hpp"

#include <algorithm>

#include "kovra/document-model/variants.hpp"
#include "number-text.hpp"

namespace kovra {

namespace {

// Control characters, and UTF-8 encodings of surrogate halves (ED A0..BF ..).
bool cleanText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return false;
    // The byte after ED decides: ED 9F is still an ordinary character, while ED A0 starts the
    // surrogate range.
    if (byte == 0xed && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xa0) return false;
  }
  return true;
}

std::optional<std::string> term(const Value& value) {
  if (!value.isString()) return std::nullopt;
  std::string_view text = detail::trimSpace(value.asString());
  // Length is counted in bytes after trimming, and a term that is too long is refused, not cut.
  if (text.empty() || text.size() > MAX_REQUIRED_TERM_LENGTH || !cleanText(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

// An empty list gives an empty result, which is different from nullopt, the answer for a list that
// breaks a rule.
std::optional<std::vector<RequiredVariantState>> readRequiredVariantStates(const Value& list) {
  if (!list.isList() || list.size() > MAX_REQUIRED_VARIANT_STATES) return std::nullopt;
  std::vector<RequiredVariantState> states;
  std::vector<std::string> keys;
  for (const Value& entry : list.asList()) {
    if (!entry.isList() || entry.size() < 1 || entry.size() > MAX_REQUIRED_STATE_AXES) return std::nullopt;
    RequiredVariantState state;
    for (const Value& pair : entry.asList()) {
      std::optional<std::string> axis = term(pair["axis"]), value = term(pair["value"]);
      if (!axis || !value) return std::nullopt;
      bool repeated = std::any_of(state.begin(), state.end(), [&](const auto& p) { return p.first == *axis; });
      if (repeated) return std::nullopt;
      state.emplace_back(*axis, *value);
    }
    // The key ignores pair order, so [A=1, B=2] and [B=2, A=1] count as a duplicate and reject the
    // list.
    std::string key = requiredVariantStateKey(state);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return std::nullopt;
    keys.push_back(key);
    states.push_back(std::move(state));
  }
  return states;
}

std::string requiredVariantStateKey(const RequiredVariantState& state) {
  RequiredVariantState sorted = state;
  std::sort(sorted.begin(), sorted.end());
  std::string key;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i) key += ", ";
    key += sorted[i].first + "=" + sorted[i].second;
  }
  return key;
}

// Axes the state does not name are ignored, so Size=L matches a variant with Size=L and
// State=Hover. Values are compared as text, so a boolean true matches "true".
bool variantMatchesRequirement(const Value& variantValues, const RequiredVariantState& state) {
  for (const auto& [axis, value] : state) {
    const Value& own = variantValues[axis];
    if (own.isUndefined() || valueText(own) != value) return false;
  }
  return true;
}

std::vector<RequiredStateReport> checkRequiredVariantStates(const KovraDocument& doc, std::string_view setId) {
  const Node* set = doc.get(setId);
  // The size limit counts all children of the set, not just its variants.
  if (!set || !isComponentSet(doc, setId) || isVariantMember(doc, setId) ||
      set->children.size() > MAX_CHECKED_SET_MEMBERS) {
    return {};
  }
  std::optional<std::vector<RequiredVariantState>> states = readRequiredVariantStates(set->get("requiredVariantStates"));
  if (!states) return {};
  std::vector<VariantAxis> axes = variantAxes(doc, setId);
  std::vector<const Node*> members = variantsOf(doc, setId);
  std::vector<RequiredStateReport> reports;
  for (const auto& state : *states) {
    // An axis that no member carries makes the state unsupported. If the members are S/Default and
    // L/Hover, then S/Hover is missing, while a state naming Theme is unsupported.
    bool supported = std::all_of(state.begin(), state.end(), [&](const auto& pair) {
      return std::any_of(axes.begin(), axes.end(), [&](const VariantAxis& axis) { return axis.first == pair.first; });
    });
    bool present = supported && std::any_of(members.begin(), members.end(), [&](const Node* member) {
      return variantMatchesRequirement(member->get(Field::variantValues), state);
    });
    reports.push_back({requiredVariantStateKey(state), !supported ? "unsupported" : present ? "present" : "missing"});
  }
  return reports;
}

}  // namespace kovra
