/*
 * Works out which variant of a component set an instance shows, and builds the edits that create,
 * rename and switch variants. A set is a component with children whose `variantOf` names it; those
 * children carry their coordinates in `variantValues`, and values are compared as the text
 * valueText() gives. Choosing a variant starts from defaults, adds the instance's values and
 * scores the members. The editing functions check their input, throw VariantError when it does not
 * fit, and return operations for the caller to apply instead of changing nodes themselves.
 */
#include "kovra/document-model/variants.hpp"

#include <algorithm>
#include <cmath>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/json.hpp"
#include "number-text.hpp"

namespace kovra {

namespace {

const Node* componentNode(const KovraDocument& doc, std::string_view id) {
  const Node* node = doc.get(id);
  return node && node->type == NodeType::component ? node : nullptr;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Sizes within 0.001 count as equal, so rounding noise is not taken for a manual resize.
bool near(double a, double b) { return std::abs(a - b) <= 0.001; }

// The key that identifies a member's coordinates: its pairs sorted by axis.
std::string coordinateKey(const Value& values) {
  std::vector<std::string> pairs;
  for (const auto& entry : values.asRecord()) pairs.push_back(std::string(entry.name()) + "=" + valueText(entry.value));
  // Sorting makes the key independent of the order in which a member lists its axes.
  std::sort(pairs.begin(), pairs.end());
  return joined(pairs, ", ");
}

}  // namespace

// This text is the common form for comparing values of different kinds: the boolean true and the
// string "true" are the same variant value. Lists and records become JSON.
std::string valueText(const Value& value) {
  switch (value.kind()) {
    case ValueKind::String:
      return std::string(value.asString());
    case ValueKind::Number:
      return formatNumber(value.asNumber());
    case ValueKind::Boolean:
      return value.asBool() ? "true" : "false";
    case ValueKind::Null:
      return "null";
    case ValueKind::Undefined:
      return "undefined";
    default:
      return toJson(value);
  }
}

// Being a set is derived from the children and not stored: a component stops being one when its
// last child with a matching `variantOf` goes.
bool isComponentSet(const KovraDocument& doc, std::string_view id) {
  const Node* node = componentNode(doc, id);
  if (!node) return false;
  for (const auto& childId : node->children) {
    const Node* child = componentNode(doc, childId);
    if (child && child->get(Field::variantOf).isString() && child->text(Field::variantOf) == id) return true;
  }
  return false;
}

bool isVariantMember(const KovraDocument& doc, std::string_view id) {
  const Node* node = componentNode(doc, id);
  return node && node->get(Field::variantOf).isString() && isComponentSet(doc, node->text(Field::variantOf));
}

// A component that is itself a set answers with its own id, even if it is also a variant of
// another set. An empty string means there is no set.
std::string variantSetOf(const KovraDocument& doc, std::string_view id) {
  if (isComponentSet(doc, id)) return std::string(id);
  const Node* node = componentNode(doc, id);
  if (node && node->get(Field::variantOf).isString() && isComponentSet(doc, node->text(Field::variantOf))) {
    return std::string(node->text(Field::variantOf));
  }
  return {};
}

// Returned in child order. resolveVariant() depends on that order for ties and for its fallback.
std::vector<const Node*> variantsOf(const KovraDocument& doc, std::string_view setId) {
  std::vector<const Node*> out;
  const Node* set = componentNode(doc, setId);
  if (!set) return out;
  for (const auto& childId : set->children) {
    const Node* child = componentNode(doc, childId);
    if (child && child->get(Field::variantOf).isString() && child->text(Field::variantOf) == setId) out.push_back(child);
  }
  return out;
}

// Axes and their values come in the order first met. Members S/Default and L/Default give Size
// with [S, L] and State with [Default].
std::vector<VariantAxis> variantAxes(const KovraDocument& doc, std::string_view setId) {
  std::vector<VariantAxis> axes;
  for (const Node* member : variantsOf(doc, setId)) {
    for (const auto& entry : member->get(Field::variantValues).asRecord()) {
      auto axis = std::find_if(axes.begin(), axes.end(), [&](const VariantAxis& a) { return a.first == entry.name(); });
      if (axis == axes.end()) axis = axes.insert(axes.end(), VariantAxis{std::string(entry.name()), {}});
      std::string text = valueText(entry.value);
      if (std::find(axis->second.begin(), axis->second.end(), text) == axis->second.end()) axis->second.push_back(text);
    }
  }
  return axes;
}

// Picks the member agreeing with `values` on the most axes. The result is null only if the set has
// no variants, so it need not match exactly and callers that care must check it.
const Node* resolveVariant(const KovraDocument& doc, std::string_view setId, const Value& values, std::string_view pin) {
  std::vector<const Node*> members = variantsOf(doc, setId);
  if (members.empty()) return nullptr;
  std::vector<const Node*> considered = members;
  // A pinned axis comes before the score. Take members S/Default, L/Default and S/Hover with
  // L/Hover wanted: the last two tie at one match and L/Default wins, but pinning State leaves
  // just S/Hover. If no member carries the pinned value, the pin is ignored.
  if (!pin.empty() && !values[pin].isUndefined()) {
    std::string wanted = valueText(values[pin]);
    std::vector<const Node*> carrying;
    for (const Node* member : members) {
      const Value& own = member->get(Field::variantValues)[pin];
      if (!own.isUndefined() && valueText(own) == wanted) carrying.push_back(member);
    }
    if (!carrying.empty()) considered = std::move(carrying);
  }
  const Node* best = nullptr;
  // Starting at -1 lets a member with no matching axis still be chosen. The strict comparison
  // below leaves ties with the earlier child.
  int bestScore = -1;
  for (const Node* member : considered) {
    const Record& own = member->get(Field::variantValues).asRecord();
    if (own.empty()) continue;
    int score = 0;
    for (const auto& entry : own) {
      const Value& wanted = values[entry.name()];
      if (!wanted.isUndefined() && valueText(wanted) == valueText(entry.value)) ++score;
    }
    if (score > bestScore) {
      best = member;
      bestScore = score;
    }
  }
  return best ? best : members.front();
}

// For a plain component these are the declared defaults; for a set they are adjusted to fit a
// variant that exists. A variant takes its set's defaults with its own coordinates on top.
Value defaultPropertyValues(const KovraDocument& doc, std::string_view componentId) {
  const Node* component = componentNode(doc, componentId);
  if (!component) return Value(Record{});
  if (isVariantMember(doc, componentId)) {
    Value values = defaultPropertyValues(doc, component->text(Field::variantOf));
    return mergeRecords(values, component->get(Field::variantValues));
  }
  Record values;
  for (const Value& property : component->get(Field::properties).asList()) {
    // A property without a default leaves no entry, because setting undefined removes the key.
    if (property["id"].isString()) values.set(property["id"].asString(), property["defaultValue"]);
  }
  if (isComponentSet(doc, componentId)) {
    // Defaults that are not among the axis's present values are left out, so an outdated default
    // does not influence the choice.
    Record chosenBy;
    for (const auto& [axis, options] : variantAxes(doc, componentId)) {
      const Value& declared = values.get(axis);
      if (!declared.isUndefined() && std::find(options.begin(), options.end(), valueText(declared)) != options.end()) {
        chosenBy.set(axis, declared);
      }
    }
    if (!chosenBy.empty()) {
      if (const Node* variant = resolveVariant(doc, componentId, Value(chosenBy))) {
        // All coordinates of the chosen variant are written back, so the axis defaults together
        // describe one real member. With members S/Default and L/Hover and just Size=L declared,
        // State becomes Hover.
        for (const auto& entry : variant->get(Field::variantValues).asRecord()) values.set(entry.name(), entry.value);
      }
    }
  }
  return Value(std::move(values));
}

// Returns the component an instance actually shows. Outside a set that is the referenced component
// itself, and a missing component gives null.
const Node* effectiveComponent(const KovraDocument& doc, const Node& instance, const PropertyResolver* resolver) {
  std::string_view componentId = instance.text(Field::componentId);
  const Node* component = componentNode(doc, componentId);
  if (!component) return nullptr;
  std::string setId = variantSetOf(doc, componentId);
  if (setId.empty()) return component;
  const Node& set = doc.expect(setId);
  Value values = defaultPropertyValues(doc, componentId);
  bool variableAxis = false;
  // Two candidate sets are built side by side: one with the resolved value of variables, the other
  // with the variables' fallbacks. They differ only where a property is driven by a variable.
  Record resolved = values.asRecord();
  Record withFallbacks = values.asRecord();
  for (const Value& property : set.get(Field::properties).asList()) {
    std::string_view id = property["id"].asString();
    ResolvedProperty result = resolveProperty(doc, instance, property, resolver);
    resolved.set(id, result.value);
    if (property["type"].asString() == "variant" && isPropertyVariable(result.source)) variableAxis = true;
    withFallbacks.set(id, isPropertyVariable(result.source) ? result.source["fallback"] : result.value);
  }
  // Literal values stored on the instance go on last. This also brings in axis values for which
  // the set declares no property.
  for (const auto& entry : instance.get(Field::propertyValues).asRecord()) {
    if (!isPropertyVariable(entry.value)) {
      resolved.set(entry.name(), entry.value);
      withFallbacks.set(entry.name(), entry.value);
    }
  }
  // When a variable drives a variant property, its value counts only if it leads to exactly one
  // member. If Size resolves to XL and no member has XL, or two members match, the variant is
  // chosen by the fallbacks.
  if (variableAxis) {
    const Node* match = nullptr;
    int matches = 0;
    for (const Node* member : variantsOf(doc, setId)) {
      bool all = true;
      for (const auto& entry : member->get(Field::variantValues).asRecord()) {
        if (valueText(resolved.get(entry.name())) != valueText(entry.value)) all = false;
      }
      if (all) {
        match = member;
        ++matches;
      }
    }
    if (matches == 1) return match;
    return resolveVariant(doc, setId, Value(std::move(withFallbacks)));
  }
  return resolveVariant(doc, setId, Value(std::move(resolved)));
}

// Lists the set's properties first and then those of the shown variant. A component outside a set
// is its own owner, and the `effective != owner` check keeps its properties from being listed
// twice.
std::vector<Value> propertyDefinitionsFor(const KovraDocument& doc, const Node& instance, const Node* effective) {
  std::vector<Value> out;
  const Node* component = componentNode(doc, instance.text(Field::componentId));
  if (!component) return out;
  std::string setId = variantSetOf(doc, component->id);
  const Node* owner = setId.empty() ? component : &doc.expect(setId);
  for (const Value& property : owner->get(Field::properties).asList()) out.push_back(property);
  if (effective && effective != owner) {
    for (const Value& property : effective->get(Field::properties).asList()) out.push_back(property);
  }
  return out;
}

// Turns property values into patches per layer, keyed by node id. With `literalTextOnly`, just
// text properties whose value does not come from a variable are included.
Value propertyOverrides(const KovraDocument& doc, const Node& instance, bool literalTextOnly,
                        const PropertyResolver* resolver) {
  Record patches;
  const Node* effective = effectiveComponent(doc, instance, resolver);
  if (!effective) return Value(std::move(patches));
  for (const Value& property : propertyDefinitionsFor(doc, instance, effective)) {
    std::string_view type = property["type"].asString();
    // Variant properties have already done their work in choosing `effective`, so they patch no
    // layer.
    if (type == "variant") continue;
    ResolvedProperty result = resolveProperty(doc, instance, property, resolver);
    if (literalTextOnly && (type != "text" || isPropertyVariable(result.source))) continue;
    for (const Value& target : property["targets"].asList()) {
      std::string_view nodeId = target["nodeId"].asString();
      // A set's property can target layers in several variants. Targets outside the one being
      // shown are skipped.
      if (nodeId != effective->id && !doc.isAncestorOf(effective->id, nodeId)) continue;
      // Starts from the patch gathered so far, so two properties aimed at the same layer, such as
      // visibility and text, end up in one patch.
      Value patch = patches.get(nodeId);
      if (!patch.isRecord()) patch = Value(Record{});
      const Value& value = result.value;
      if (type == "boolean") {
        // A value that is not a boolean shows the layer unless it is nullish.
        patch = withMember(patch, "visible", Value(value.isBool() ? value.asBool() : !value.isNullish()));
      } else if (type == "text") {
        patch = withMember(patch, "characters", Value(valueText(value.isNullish() ? Value("") : value)));
      } else if (type == "instance-swap") {
        // An empty or non-string value leaves the layer's own component in place.
        if (value.isString() && !value.asString().empty()) patch = withMember(patch, "componentId", value);
      } else if (type == "number") {
        std::string_view field = target["field"].asString();
        if (std::find(NUMBER_PROPERTY_FIELDS.begin(), NUMBER_PROPERTY_FIELDS.end(), field) ==
                NUMBER_PROPERTY_FIELDS.end() ||
            !value.isNumber()) {
          continue;
        }
        // A corner radius is stored per corner, so 8 becomes [8, 8, 8, 8].
        patch = field == "cornerRadius" ? withMember(patch, field, Value(List{value, value, value, value}))
                                        : withMember(patch, field, value);
      }
      patches.set(nodeId, patch);
    }
  }
  return Value(std::move(patches));
}

// Builds the size and layout edits for an instance that switches from `before` to `incoming`. What
// the instance left as in the old variant follows the new one, and what was changed by hand stays.
std::vector<Operation> boxFollowOps(const Node& instance, const Node& before, const Node& incoming) {
  std::vector<Operation> ops;
  const Value& lc = instance.get(Field::layoutChild);
  const Value& oldLc = before.get(Field::layoutChild);
  const Value& newLc = incoming.get(Field::layoutChild);
  auto follow = [&](Field field, std::string_view mode) {
    bool hugs = lc[mode].isString() && lc[mode].asString() == "hug";
    // With an old variant 100 wide and a new one 140 wide, an instance at 100 goes to 140 while
    // one resized to 120 stays. A side that hugs its content follows in either case.
    if (hugs || near(instance.number(field), before.number(field))) {
      if (!near(instance.number(field), incoming.number(field))) {
        ops.push_back(Operation::set(instance.id, std::string(fieldName(field)), incoming.get(field)));
      }
    }
  };
  follow(Field::width, "widthMode");
  follow(Field::height, "heightMode");
  Value next = lc;
  for (std::string_view key : {"minWidth", "maxWidth", "minHeight", "maxHeight", "widthMode", "heightMode"}) {
    // If the new variant lacks the key, its value is undefined and withMember() removes the key
    // from the instance as well.
    if (lc[key] == oldLc[key] && lc[key] != newLc[key]) next = withMember(next, key, newLc[key]);
  }
  if (next != lc) ops.push_back(Operation::set(instance.id, "layoutChild", next));
  return ops;
}

// Returns the operations that give one property of an instance a new value, switching variant when
// the property is an axis. An id that is not an instance, or whose component is gone, gives no
// operations; a property or value that does not fit throws.
std::vector<Operation> setInstanceProperty(const KovraDocument& doc, std::string_view instanceId,
                                           std::string_view propertyId, const Value& value) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  const Node* component = componentNode(doc, instance->text(Field::componentId));
  if (!component) return {};
  std::vector<Operation> ops;
  Value values = instance->get(Field::propertyValues);
  std::string setId = variantSetOf(doc, component->id);
  // An instance pointing straight at a variant is redirected to the set, since a later switch
  // needs the set as its reference. The variant's coordinates are merged in underneath the
  // instance's own values so that the choice is not lost.
  if (!setId.empty() && setId != component->id) {
    ops.push_back(Operation::set(std::string(instanceId), "componentId", Value(setId)));
    values = mergeRecords(defaultPropertyValues(doc, component->id), values);
  }
  const Node& owner = setId.empty() ? *component : doc.expect(setId);
  const Value& property = findPropertyDefinition(doc, owner, propertyId);
  std::vector<VariantAxis> axes = setId.empty() ? std::vector<VariantAxis>{} : variantAxes(doc, setId);
  bool isAxis = std::any_of(axes.begin(), axes.end(), [&](const VariantAxis& a) { return a.first == propertyId; });
  // An axis is accepted without a declared property, because the members' values alone are enough
  // to define it. It is then treated as type "variant".
  if (property.isUndefined() && !isAxis) {
    std::vector<std::string> known;
    for (const Value& p : owner.get(Field::properties).asList()) known.push_back(std::string(p["id"].asString()));
    for (const auto& axis : axes) {
      if (std::find(known.begin(), known.end(), axis.first) == known.end()) known.push_back(axis.first);
    }
    throw VariantError(quoted(owner.name()) + " has no property called " + quoted(propertyId) +
                       ". It has: " + (known.empty() ? std::string("none") : joined(known, ", ")) + ".");
  }
  std::string_view type = property.isUndefined() ? "variant" : property["type"].asString();
  validatePropertySource(value, type, property["name"].isString() ? property["name"].asString() : propertyId);
  // Declared options are checked here for literal values. Without an options list, the check
  // against the real members further down has to catch a wrong axis value.
  if (!isPropertyVariable(value) && type == "variant" && property["options"].size() > 0) {
    std::vector<std::string> options;
    for (const Value& option : property["options"].asList()) options.push_back(valueText(option));
    if (std::find(options.begin(), options.end(), valueText(value)) == options.end()) {
      throw VariantError(quoted(valueText(value)) + " is not a value of " + quoted(propertyId) +
                         ". Options: " + joined(options, ", ") + ".");
    }
  }
  values = withMember(values, propertyId, value);
  bool variablesPresent = false;
  for (const auto& entry : values.asRecord()) variablesPresent = variablesPresent || isPropertyVariable(entry.value);
  // With a variable anywhere in the values, no variant is settled now and the values are stored as
  // they are; effectiveComponent() picks the variant when it is asked.
  if (isAxis && !isPropertyVariable(value) && !variablesPresent) {
    // Taken from the unchanged document, so this is the variant shown before the edit, which the
    // size and override steps compare against.
    const Node* before = effectiveComponent(doc, *instance);
    // Pinning the edited axis makes the request win over the other axes, which may have to give
    // way.
    const Node* chosen = resolveVariant(doc, setId, values, propertyId);
    const Value& carried = chosen ? chosen->get(Field::variantValues)[propertyId] : Value::undefinedValue();
    // resolveVariant() falls back to other members when nobody carries the pinned value, so the
    // result has to be checked before it is accepted.
    if (!chosen || carried.isUndefined() || valueText(carried) != valueText(value)) {
      std::vector<std::string> axisValues;
      for (const auto& axis : axes) {
        if (axis.first == propertyId) axisValues = axis.second;
      }
      throw VariantError("No variant of " + quoted(owner.name()) + " has " + std::string(propertyId) + "=" +
                         valueText(value) + ". Its variants have: " + joined(axisValues, ", ") + ".");
    }
    // Stores the full coordinates of the chosen variant. If L exists just with Hover, setting
    // Size=L on an S/Default instance also changes State to Hover, so the stored values name a
    // member that exists.
    for (const auto& entry : chosen->get(Field::variantValues).asRecord()) values = withMember(values, entry.name(), entry.value);
    if (before && before != chosen) {
      for (auto& op : boxFollowOps(*instance, *before, *chosen)) ops.push_back(std::move(op));
      // Overrides of layers that exist in both variants (same type and name) keep applying.
      const Value& overrides = instance->get(Field::overrides);
      Value carried = carriedOverrides(doc, *before, *chosen, overrides, false);
      if (carried != overrides) ops.push_back(Operation::set(std::string(instanceId), "overrides", carried));
    }
  }
  ops.push_back(Operation::set(std::string(instanceId), "propertyValues", values));
  return ops;
}

// Checks a new property against its component and returns the operation that adds it, along with
// the id it got. All checks come before the operation is built, so a throw leaves no half-made
// result.
PropertyDefinitionResult defineProperty(KovraDocument& doc, std::string_view componentId, const Value& given) {
  const Node* component = componentNode(doc, componentId);
  if (!component) throw VariantError(std::string(componentId) + " is not a component.");
  Value property = given;
  std::string_view type = property["type"].asString();
  std::string_view name = property["name"].isString() ? property["name"].asString() : property["id"].asString();
  if (!property["defaultValue"].isUndefined()) validatePropertySource(property["defaultValue"], type, name);
  // A missing or empty id is replaced by a new one from the document. A given id is kept and must
  // not be in use on this component.
  std::string id = property["id"].isString() && !property["id"].asString().empty() ? std::string(property["id"].asString())
                                                                                    : doc.newId();
  for (const Value& existing : component->get(Field::properties).asList()) {
    if (existing["id"].asString() == id) {
      throw VariantError(quoted(component->name()) + " already has a property called " + quoted(id) + ".");
    }
  }
  for (const Value& target : property["targets"].asList()) {
    std::string_view nodeId = target["nodeId"].asString();
    if (!doc.has(nodeId)) throw VariantError("Property target " + std::string(nodeId) + " does not exist.");
    if (type == "number") {
      std::string_view field = target["field"].asString();
      if (std::find(NUMBER_PROPERTY_FIELDS.begin(), NUMBER_PROPERTY_FIELDS.end(), field) == NUMBER_PROPERTY_FIELDS.end()) {
        throw VariantError("A number property has to say which field it drives. \"" +
                           (target["field"].isString() ? std::string(field) : std::string("nothing")) +
                           "\" is not one of: opacity, width, height, cornerRadius.");
      }
    }
    // The component itself is a valid target too, for instance to drive its own opacity.
    if (nodeId != componentId && !doc.isAncestorOf(componentId, nodeId)) {
      throw VariantError("Property target " + std::string(nodeId) + " is not inside " + quoted(component->name()) +
                         ". A property can only drive nodes belonging to its own component.");
    }
  }
  property = withMember(property, "id", Value(id));
  // This List shares storage with the document's list until push_back() makes its own copy, so the
  // stored properties are not touched.
  List properties = component->get(Field::properties).asList();
  properties.push_back(property);
  return {{Operation::set(std::string(componentId), "properties", Value(std::move(properties)))}, id};
}

ComponentSetResult createComponentSet(KovraDocument& doc, const std::vector<std::string>& variantIds,
                                      const std::vector<Value>& axisValues, std::string name) {
  // `variantIds` and `axisValues` run in parallel: entry i of one belongs to entry i of the other,
  // which is why their sizes must agree.
  if (variantIds.size() < 2) throw VariantError("A component set needs at least two variants.");
  if (axisValues.size() != variantIds.size()) throw VariantError("Every variant needs its axis values.");
  for (const Value& values : axisValues) {
    if (!values.isRecord()) throw VariantError("Every variant needs its axis values.");
  }
  if (axisValues.front().asRecord().empty()) throw VariantError("A component set needs at least one property axis.");
  auto axesOf = [](const Value& values) {
    std::vector<std::string> names;
    for (const auto& entry : values.asRecord()) names.push_back(std::string(entry.name()));
    return names;
  };
  std::vector<std::string> firstAxes = axesOf(axisValues.front());
  std::vector<std::string> sortedFirst = firstAxes;
  // Axis names are compared sorted, so variants may list them in different orders. The set itself
  // uses the order of the first variant.
  std::sort(sortedFirst.begin(), sortedFirst.end());
  for (std::size_t i = 1; i < axisValues.size(); ++i) {
    std::vector<std::string> axes = axesOf(axisValues[i]);
    std::vector<std::string> sorted = axes;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != sortedFirst) {
      throw VariantError("Variant " + std::to_string(i + 1) + " defines axes (" + joined(axes, ", ") +
                         ") but the first defines (" + joined(firstAxes, ", ") +
                         "). Every variant must define the same axes.");
    }
  }
  std::vector<const Node*> variants;
  for (const auto& id : variantIds) {
    const Node* variant = componentNode(doc, id);
    if (!variant) throw VariantError(id + " is not a component and cannot be a variant.");
    variants.push_back(variant);
  }
  const Node& first = *variants.front();
  if (!first.parent) throw VariantError("Variants must live on a page or in a frame.");
  // The variants are stacked with 16 units around and between them. Heights of 40 and 60 give a
  // set height of 16 + 56 + 76 = 148.
  double width = 0, height = 16;
  for (const Node* variant : variants) {
    width = std::max(width, variant->number(Field::width));
    height += variant->number(Field::height) + 16;
  }
  List properties;
  for (const auto& axis : firstAxes) {
    List options;
    std::vector<std::string> seen;
    for (const Value& values : axisValues) {
      std::string text = valueText(values[axis]);
      if (std::find(seen.begin(), seen.end(), text) == seen.end()) {
        seen.push_back(text);
        options.push_back(Value(text));
      }
    }
    // The axis name doubles as the property id, and defaultPropertyValues() relies on that when it
    // looks up an axis's default. The first variant supplies the defaults.
    properties.push_back(Value(Record{{"id", Value(axis)},
                                      {"name", Value(axis)},
                                      {"type", Value("variant")},
                                      {"defaultValue", Value(valueText(axisValues.front()[axis]))},
                                      {"options", Value(std::move(options))}}));
  }
  // Starting 16 units up and to the left offsets the padding, so the first variant stays where it
  // was on the canvas.
  Node set = doc.make(NodeType::component, Record{{"name", Value(name)},
                                                  {"x", first.number(Field::x) - 16},
                                                  {"y", first.number(Field::y) - 16},
                                                  {"width", width + 32},
                                                  {"height", height},
                                                  {"fills", Value(List{})},
                                                  {"clipsContent", false},
                                                  {"properties", Value(std::move(properties))}});
  // Copied out now because `set` is moved into the insert operation below, and the later
  // operations still need the id.
  std::string setId = set.id;
  const Node& parent = doc.expect(*first.parent);
  auto at = std::find(parent.children.begin(), parent.children.end(), first.id);
  std::vector<Operation> ops;
  // The insert has to come first, since the moves that follow name the new set as their parent.
  // The set takes the first variant's place among its siblings.
  ops.push_back(Operation::insert(std::move(set), *first.parent, at - parent.children.begin()));
  double y = 16;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const Node& variant = *variants[i];
    ops.push_back(Operation::move(variant.id, setId, static_cast<std::int64_t>(i)));
    Record values;
    // Coordinates are stored as text, in line with the options above, so a boolean true is kept as
    // "true".
    for (const auto& entry : axisValues[i].asRecord()) values.set(entry.name(), Value(valueText(entry.value)));
    ops.push_back(Operation::set(variant.id, "variantOf", Value(setId)));
    ops.push_back(Operation::set(variant.id, "variantValues", Value(std::move(values))));
    ops.push_back(Operation::set(variant.id, "x", 16));
    // For heights of 40 and 60 the variants land at y = 16 and y = 72.
    ops.push_back(Operation::set(variant.id, "y", y));
    y += variant.number(Field::height) + 16;
  }
  return {std::move(ops), setId};
}

// Reads "Size=L, State = Hover" as {Size: L, State: Hover}. Parts without an equals sign or with
// an empty side are dropped, and a repeated axis keeps its last value, so plain text gives an
// empty record.
Value parseVariantName(std::string_view name) {
  Record values;
  std::size_t start = 0;
  // The bound includes name.size() so that a trailing comma leads to one last empty part, which is
  // ignored, and substr() stays within range.
  while (start <= name.size()) {
    std::size_t comma = name.find(',', start);
    std::string_view part = name.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Splits at the first equals sign only, so "A=b=c" gives axis A the value "b=c".
    std::size_t equals = part.find('=');
    if (equals != std::string_view::npos) {
      std::string_view axis = detail::trimSpace(part.substr(0, equals));
      std::string_view value = detail::trimSpace(part.substr(equals + 1));
      if (!axis.empty() && !value.empty()) values.set(axis, Value(value));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return Value(std::move(values));
}

// Writes pairs in the record's own order, so two records with equal values can give different
// names; coordinateKey() is the form to compare.
std::string formatVariantName(const Value& values) {
  std::vector<std::string> pairs;
  for (const auto& entry : values.asRecord()) pairs.push_back(std::string(entry.name()) + "=" + valueText(entry.value));
  return joined(pairs, ", ");
}

// Derives one coordinate record per name, in the order of `names`. The names either all use the
// same axes or are all taken whole.
std::vector<Value> inferAxisValues(const std::vector<std::string>& names) {
  std::vector<Value> parsed;
  for (const auto& name : names) parsed.push_back(parseVariantName(name));
  auto axisKey = [](const Value& values) {
    std::vector<std::string> axes;
    for (const auto& entry : values.asRecord()) axes.push_back(std::string(entry.name()));
    std::sort(axes.begin(), axes.end());
    return axes;
  };
  bool shared = !parsed.empty() && !parsed.front().asRecord().empty();
  for (const Value& values : parsed) shared = shared && axisKey(values) == axisKey(parsed.front());
  // A single name that does not fit switches all of them: "Size=S" and "Large" become two values
  // of DEFAULT_AXIS, the first being the full text "Size=S".
  if (!shared) {
    parsed.clear();
    for (const auto& name : names) parsed.push_back(Value(Record{{DEFAULT_AXIS, Value(name)}}));
  }
  std::vector<std::string> keys;
  for (const Value& values : parsed) {
    std::string key = coordinateKey(values);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      throw VariantError("Two of these components would be the same variant (" + key +
                         "). Rename one of them — a set cannot hold two variants at the same values, because "
                         "nothing could ever select the second.");
    }
    keys.push_back(key);
  }
  return parsed;
}

// Applies a typed name to a variant and returns the edits for the whole set, because a new axis
// affects each member. A node that is not a variant gives an empty result.
RenameVariantResult renameVariant(const KovraDocument& doc, std::string_view variantId, std::string_view typed) {
  const Node* variant = componentNode(doc, variantId);
  if (!variant || !isVariantMember(doc, variantId)) return {};
  std::string setId(variant->text(Field::variantOf));
  const Node& set = doc.expect(setId);
  std::vector<VariantAxis> axes = variantAxes(doc, setId);
  Value parsed = parseVariantName(typed);
  if (parsed.asRecord().empty()) {
    std::string_view bare = detail::trimSpace(typed);
    // Bare text is clear enough when the set has one axis: "Hover" in a set with just State means
    // State=Hover. With more axes the pairs have to be written out.
    if (axes.size() != 1 || bare.empty()) {
      std::vector<std::string> names;
      for (const auto& axis : axes) names.push_back(axis.first + "=…");
      throw VariantError("Write the variant as axis=value pairs: " + joined(names, ", ") + ".");
    }
    parsed = Value(Record{{axes.front().first, Value(bare)}});
  }
  RenameVariantResult result;
  for (const auto& entry : parsed.asRecord()) {
    bool known = std::any_of(axes.begin(), axes.end(), [&](const VariantAxis& a) { return a.first == entry.name(); });
    if (!known) result.addedAxes.push_back(std::string(entry.name()));
  }
  // Existing axes keep their order and new ones follow, so renaming can add an axis but does not
  // drop one.
  std::vector<std::string> order;
  for (const auto& axis : axes) order.push_back(axis.first);
  for (const auto& added : result.addedAxes) order.push_back(added);
  std::vector<std::pair<const Node*, Value>> next;
  for (const Node* member : variantsOf(doc, setId)) {
    Value source = member == variant ? parsed : member->get(Field::variantValues);
    Record values;
    for (const auto& axis : order) {
      const Value& value = source[axis];
      // Members receive DEFAULT_VARIANT_VALUE for an axis just added. The renamed variant also
      // gets it for an existing axis left out of the typed name, instead of keeping its old value.
      values.set(axis, value.isUndefined() ? Value(DEFAULT_VARIANT_VALUE) : Value(valueText(value)));
    }
    next.emplace_back(member, Value(std::move(values)));
  }
  const Value& mine = std::find_if(next.begin(), next.end(), [&](const auto& n) { return n.first == variant; })->second;
  for (const auto& [member, values] : next) {
    // Compares the renamed variant with the others after the defaults are filled in, and before an
    // operation is recorded.
    if (member != variant && coordinateKey(values) == coordinateKey(mine)) {
      throw VariantError("That would make two variants the same (" + coordinateKey(mine) + ") — " +
                         quoted(member->name()) +
                         " already has those values. A set cannot hold two variants at the same coordinates, because "
                         "nothing could ever select the second.");
    }
  }
  for (const auto& [member, values] : next) {
    std::string name = formatVariantName(values);
    // Names follow the coordinates, so a new axis renames the other members too. Members whose
    // name and values are already right get no operations.
    if (member->name() != name) result.ops.push_back(Operation::set(member->id, "name", Value(name)));
    if (member->get(Field::variantValues) != values) result.ops.push_back(Operation::set(member->id, "variantValues", values));
  }
  // The set's variant properties in the old axis order plus the new ones; each keeps its id,
  // targets and default while the default is still an option.
  List properties;
  const List& old = set.get(Field::properties).asList();
  for (const auto& axis : order) {
    List options;
    std::vector<std::string> seen;
    for (const auto& n : next) {
      std::string text = valueText(n.second[axis]);
      if (std::find(seen.begin(), seen.end(), text) == seen.end()) {
        seen.push_back(text);
        options.push_back(Value(text));
      }
    }
    Value property(Record{{"id", Value(axis)}, {"name", Value(axis)}, {"type", Value("variant")}});
    for (const Value& p : old) {
      // An existing property replaces the fresh one if its name or its id is the axis; with
      // several matches the last one is used.
      if (p["type"].asString() == "variant" && (p["name"].asString() == axis || p["id"].asString() == axis)) property = p;
    }
    std::string defaultText = valueText(property["defaultValue"]);
    // A default that is no longer an option, or was not set, falls back to the first member's
    // value. `seen` has at least the renamed variant's value.
    if (std::find(seen.begin(), seen.end(), defaultText) == seen.end()) defaultText = seen.front();
    property = withMember(property, "defaultValue", Value(defaultText));
    property = withMember(property, "options", Value(std::move(options)));
    properties.push_back(property);
  }
  // Other properties are carried over unchanged after the variant ones. Variant properties that
  // belong to no axis are left out of the new list.
  for (const Value& p : old) {
    if (p["type"].asString() != "variant") properties.push_back(p);
  }
  Value value(std::move(properties));
  if (value != set.get(Field::properties)) result.ops.push_back(Operation::set(setId, "properties", value));
  return result;
}

}  // namespace kovra
