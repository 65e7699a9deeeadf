// Materialising instances: the operations that make an instance's subtree equal to its
// effective component with declared (property) and manual overrides applied.

#include <algorithm>
#include <unordered_map>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/property-sources.hpp"
#include "kovra/document-model/surface.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {

namespace {

// A parent's size change that its children follow by their constraints.
struct Resize {
  // For a parent going from 200x100 to 300x100, dw is 100, dh is 0, sx is 1.5 and sy is 1. The
  // defaults describe no change at all.
  double dw = 0, dh = 0, sx = 1, sy = 1;
};

struct Box {
  double x, y, width, height;
};

// Starts from the source's geometry rather than the target's, so running it again on a placed copy
// gives the same box. With x 10, width 50, dw 100 and sx 1.5: "right" gives x 110, "center" x 60,
// "scale" x 15 and width 75, "stretch" width 150. Other constraint values leave the box as the
// source has it.
Box constrainedBox(const Node& source, const Resize& resize) {
  Box box{source.number(Field::x), source.number(Field::y), source.number(Field::width), source.number(Field::height)};
  const Value& constraints = source.get(Field::constraints);
  std::string_view h = constraints["horizontal"].stringOr("left");
  std::string_view v = constraints["vertical"].stringOr("top");
  if (h == "right") box.x += resize.dw;
  if (h == "center") box.x += resize.dw / 2;
  if (h == "scale") box.x *= resize.sx, box.width *= resize.sx;
  if (h == "stretch") box.width += resize.dw;  // no lower bound inside instances
  if (v == "bottom") box.y += resize.dh;
  if (v == "center") box.y += resize.dh / 2;
  if (v == "scale") box.y *= resize.sy, box.height *= resize.sy;
  if (v == "stretch") box.height += resize.dh;
  return box;
}

// Empty means the children keep the source geometry. That covers an unchanged size as well as a
// zero or negative one, for which the ratios would be undefined or flipped.
std::optional<Resize> resizeBetween(double oldWidth, double oldHeight, double newWidth, double newHeight) {
  if (oldWidth <= 0 || oldHeight <= 0 || newWidth <= 0 || newHeight <= 0) return std::nullopt;
  if (oldWidth == newWidth && oldHeight == newHeight) return std::nullopt;
  return Resize{newWidth - oldWidth, newHeight - oldHeight, newWidth / oldWidth, newHeight / oldHeight};
}

// Under such a parent, callers compute no resize, so constraints do not touch the children's
// boxes.
bool laysOutChildren(const Node& node) {
  const Value& mode = node.get(Field::layout)["mode"];
  return mode.isString() && mode.asString() != "none";
}

// Only instances take componentId and propertyValues from a patch.
Value overridableOnly(const Value& patch, bool forInstance) {
  Record out;
  for (const auto& entry : patch.asRecord()) {
    if (!isOverridableKey(entry.name())) continue;
    if (!forInstance && (entry.name() == "componentId" || entry.name() == "propertyValues")) continue;
    out.append(entry.name(), entry.value);
  }
  return Value(std::move(out));
}

// One field of a source node as materialisation compares it: the code (when known) makes
// the target's lookup cheap, the surface flag is decided once.
struct FieldEntry {
  // Empty when the name has no known code; currentValue then looks the field up by its key.
  std::optional<Field> field;
  std::string key;
  Value value;
  bool surface;
};

// What propagation works out once per source node and shares among all instances.
class MaterializeCache {
 public:
  // The cache keeps the document by reference and uses node addresses as keys, so the document
  // must outlive it and stay unchanged meanwhile. That works because operations are only collected
  // here, not applied.
  explicit MaterializeCache(const KovraDocument& doc) : doc_(doc) {}

  // Callers iterate over the returned reference while other sources may be added. An unordered_map
  // keeps references to its elements valid when it grows, so the list stays usable.
  const std::vector<FieldEntry>& fieldsOf(const Node& source) {
    auto found = fields_.find(&source);
    if (found != fields_.end()) return found->second;
    std::vector<FieldEntry> entries;
    source.fields.forEach([&](std::string_view key, const Value& value) {
      // These two belong to the source itself. Leaving them out means an existing target is not
      // compared on them; new copies have them cleared in placeOne and placeRebuilt.
      if (key == "task" || key == "decisions") return;
      entries.push_back({fieldFromName(key), std::string(key), value, isSurfaceKey(key)});
    });
    return fields_.emplace(&source, std::move(entries)).first->second;
  }

  // An empty answer, meaning no variant set, is stored as well, so a component outside a set is
  // looked up only once.
  const std::string& setOf(std::string_view componentId) {
    auto found = sets_.find(std::string(componentId));
    if (found != sets_.end()) return found->second;
    return sets_.emplace(std::string(componentId), variantSetOf(doc_, componentId)).first->second;
  }

 private:
  const KovraDocument& doc_;
  std::unordered_map<const Node*, std::vector<FieldEntry>> fields_;
  std::unordered_map<std::string, std::string> sets_;
};

const Value& currentValue(const Node& target, const FieldEntry& entry) {
  return entry.field ? target.get(*entry.field) : target.get(entry.key);
}

// Works for one outermost instance. planRoot decides the root's fields, and placeChildren and
// placeOne then walk the component's tree, emitting operations for what differs from the document.
// The document never changes during the pass, so the maps at the end of the class track what the
// emitted inserts and moves would do to it. A rebuilt nested instance goes back through planRoot
// and placeContent on the same object, sharing that state.
class Materializer {
 public:
  Materializer(const KovraDocument& doc, std::vector<Operation>& ops, MaterializeCache& cache)
      : doc_(doc), ops_(ops), cache_(cache) {}

  // Emits nothing when planRoot refuses the instance. Removal must come last, because it relies on
  // produced_ being complete for the whole subtree, nested instances included.
  void run(const Node& instance, const std::unordered_set<std::string>& enclosing, bool outermost) {
    std::optional<RootPlan> plan = planRoot(instance, enclosing);
    if (!plan) return;
    for (const auto& entry : plan->wanted) setIfDifferent(instance, entry.name(), entry.value);
    placeContent(instance.id, *plan);
    // The document is walked for leftovers only if the pass noticed a difference in structure. An
    // instance not yet stored in the document has no stored subtree to walk.
    if (outermost && changed_ && doc_.has(instance.id)) removeStale(instance.id);
  }

 private:
  // What an instance root should hold, and what its content is made from.
  struct RootPlan {
    // Not null in a plan that planRoot returns.
    const Node* effective;
    Value declared;
    Value manual;
    // The enclosing components plus this effective one; handed down so that nested plans can
    // detect a cycle.
    std::unordered_set<std::string> inner;
    Record wanted;  // root key → value: the component's surface unless patched, then the root patch
    // Empty when the component lays out its own children or the size is unchanged.
    std::optional<Resize> resize;
  };

  // Only reads the document and the given node, which may be a shadow carrying values not stored
  // yet. The caller turns the plan into operations.
  std::optional<RootPlan> planRoot(const Node& instance, const std::unordered_set<std::string>& enclosing) {
    if (!isLiveInstance(instance)) return std::nullopt;
    // A plain component without properties needs no variant or property resolution.
    std::string_view pointedAt = instance.text(Field::componentId);
    const Node* pointed = doc_.get(pointedAt);
    // The set lookup goes through the cache, so a component used by many instances is tested
    // cheaply. When this holds, the pointed-at component is itself the effective one and there are
    // no declared overrides to resolve.
    bool plain = pointed && pointed->type == NodeType::component && cache_.setOf(pointedAt).empty() &&
                 pointed->get(Field::properties).size() == 0;
    const Node* effective = plain ? pointed : effectiveComponent(doc_, instance);
    // Stops endless recursion. If component A holds an instance of A that gets rebuilt, the inner
    // set already contains A, so the inner instance gets no plan and no content.
    if (!effective || enclosing.count(effective->id)) return std::nullopt;
    RootPlan plan{effective, plain ? Value(Record{}) : propertyOverrides(doc_, instance), instance.get(Field::overrides),
                  enclosing, {}, std::nullopt};
    plan.inner.insert(effective->id);

    // Override tables are keyed by source node id, and the root's entry sits under the component's
    // own id. Declared and manual entries are merged in that order, as they are for children in
    // placeOne.
    Value rootPatch = mergeRecords(plan.declared[effective->id], plan.manual[effective->id]);
    // The instance may point at one component while another is drawn. slotFor in the overrides
    // code records root changes under the pointed-at id, so those entries are carried across too,
    // limited to surface keys the effective component defines. The effective component's own entry
    // is merged after them.
    if (pointedAt != effective->id) {
      Record setSurface;
      for (const auto& entry : plan.manual[pointedAt].asRecord()) {
        if (isSurfaceKey(entry.name()) && !effective->get(entry.name()).isUndefined()) {
          setSurface.append(entry.name(), entry.value);
        }
      }
      rootPatch = mergeRecords(Value(std::move(setSurface)), rootPatch);
    }
    const Record& rootPatched = rootPatch.asRecord();
    // Only surface fields come from the component. Other root fields, such as the instance's
    // position, stay untouched unless the patch names them.
    for (const FieldEntry& entry : cache_.fieldsOf(*effective)) {
      if (entry.surface && (rootPatched.empty() || !rootPatched.has(entry.key))) plan.wanted.append(entry.key, entry.value);
    }
    for (const auto& entry : rootPatched) {
      // The root's own link to its component is changed by swaps, never by a patch.
      if (entry.name() == "task" || entry.name() == "decisions" || isStructuralKey(entry.name()) ||
          isInstanceKey(entry.name())) {
        continue;
      }
      plan.wanted.set(entry.name(), entry.value);
    }
    // Measured from the component's size to the instance's. With a 200 wide component, an instance
    // 300 wide and a patched width of 250, the children follow a change of 50.
    if (!laysOutChildren(*effective)) {
      double width = rootPatch["width"].numberOr(instance.number(Field::width));
      double height = rootPatch["height"].numberOr(instance.number(Field::height));
      plan.resize = resizeBetween(effective->number(Field::width), effective->number(Field::height), width, height);
    }
    return plan;
  }

  // The context refers to the plan's members and to the id passed in, so both must live until the
  // whole subtree has been placed.
  void placeContent(const std::string& instanceId, const RootPlan& plan) {
    produced_.insert(instanceId);
    Context context{instanceId, plan.declared, plan.manual, plan.inner};
    placeChildren(context, *plan.effective, instanceId, plan.resize);
  }

  // Stays the same through the recursion over one component's content. instanceId is the base of
  // the derived ids at any depth, not the immediate parent.
  struct Context {
    const std::string& instanceId;
    const Value& declared;
    const Value& manual;
    const std::unordered_set<std::string>& enclosing;
  };

  // Compares with the stored document, not with operations emitted earlier in the pass. Running on
  // an instance that already matches therefore emits nothing, and writing two values for one key
  // would go unnoticed.
  void setIfDifferent(const Node& target, std::string_view key, const Value& value) {
    if (target.get(key) != value) ops_.push_back(Operation::set(target.id, std::string(key), value));
  }

  // Copies the stored child list at first use; later changes go to the copy. A parent whose insert
  // has only been emitted is not in the document and starts with an empty list.
  std::vector<std::string>& simulated(const std::string& parentId) {
    auto found = children_.find(parentId);
    if (found != children_.end()) return found->second;
    const Node* parent = doc_.get(parentId);
    return children_.emplace(parentId, parent ? parent->children : std::vector<std::string>{}).first->second;
  }

  // The simulated parent wins over the stored one, since a move emitted earlier makes the stored
  // one out of date.
  std::optional<std::string> currentParent(const std::string& id) {
    auto found = parents_.find(id);
    if (found != parents_.end()) return found->second;
    const Node* node = doc_.get(id);
    return node ? node->parent : std::nullopt;
  }

  // Keeps the simulated child lists in step with an emitted insert or move.
  void place(const std::string& id, const std::string& parentId, std::size_t index, bool existing) {
    // A moved node leaves its old list before it enters the new one, so the index counts positions
    // without it. Moving c to 0 in [a, b, c] gives [c, a, b]. A fresh insert has no old list.
    if (existing) {
      if (std::optional<std::string> old = currentParent(id)) {
        auto& list = simulated(*old);
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
      }
    }
    auto& list = simulated(parentId);
    // An index past the end becomes an append; without the clamp the iterator would run beyond the
    // list.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), id);
    parents_[id] = parentId;
  }

  void placeChildren(const Context& context, const Node& sourceParent, const std::string& targetParent,
                     const std::optional<Resize>& resize) {
    // Counts only the children whose source exists, so a missing source leaves no gap in the
    // target's order.
    std::size_t index = 0;
    for (const auto& sourceId : sourceParent.children) {
      const Node* source = doc_.get(sourceId);
      if (!source) {
        changed_ = true;
        continue;
      }
      placeOne(context, *source, targetParent, index++, resize);
    }
    // Each placed child has been put at its index, so entries beyond the count are children the
    // source no longer has. Noting it here is what lets run go on to remove them.
    if (simulated(targetParent).size() != index) changed_ = true;
  }

  // Makes one target match one source node, then its children. Precedence for a field runs from
  // the source's value, over what size changes demand, over the patch, to the merged fields of a
  // nested instance. Both the insert and the update path keep to this order.
  void placeOne(const Context& context, const Node& source, const std::string& targetParent, std::size_t index,
                const std::optional<Resize>& resize) {
    std::string targetId = derivedChildId(context.instanceId, source.id);
    Value patch = overridableOnly(mergeRecords(context.declared[source.id], context.manual[source.id]),
                                  source.type == NodeType::instance);
    const Record& patched = patch.asRecord();

    // Expected fields beyond the source's own values.
    Record expected;
    // Stays at the source's size without a resize, so the size lookups below have a fallback in
    // either case.
    Box box{source.number(Field::x), source.number(Field::y), source.number(Field::width), source.number(Field::height)};
    if (resize) {
      box = constrainedBox(source, *resize);
      expected.set("x", box.x);
      expected.set("y", box.y);
      expected.set("width", box.width);
      expected.set("height", box.height);
    }
    // Path data holds coordinates, so it must scale with the box. A 20x10 source drawn at 40x10
    // scales by 2 and 1. Scaling starts from the source's paths, so repeated passes do not
    // compound, and a source with a zero side is left alone to avoid dividing by it.
    if (source.type == NodeType::vector) {
      double width = patch["width"].numberOr(box.width), height = patch["height"].numberOr(box.height);
      double oldWidth = source.number(Field::width), oldHeight = source.number(Field::height);
      if (oldWidth > 0 && oldHeight > 0 && (width != oldWidth || height != oldHeight)) {
        List paths;
        for (const Value& entry : source.get(Field::paths).asList()) {
          const Value& data = entry["data"];
          paths.push_back(data.isString() ? withMember(entry, "data", Value(scalePathData(data.asString(), width / oldWidth,
                                                                                          height / oldHeight)))
                                          : entry);
        }
        expected.set("paths", Value(std::move(paths)));
      }
    }
    // A patch on one of these keys clears the frozen value in the target; otherwise the source's
    // value is kept as it is.
    if (source.type == NodeType::text && !source.get(Field::frozen).isNullish()) {
      for (std::string_view key : FREEZE_DROPPING_KEYS) {
        if (patched.has(key)) expected.set("frozen", Value::null());
      }
    }

    // A nested instance takes the outer entries under its own prefix, and may be swapped.
    bool nested = isLiveInstance(source);
    bool rebuild = false;
    Record nestedFields;
    if (nested) {
      // Entries for nodes inside a nested instance are keyed by its id, the separator and the
      // inner key. For a nested instance N, the outer entry N, separator, C becomes entry C in N's
      // own table, merged with what N already has there. The length test skips a name with nothing
      // after the prefix.
      std::string prefix = source.id + DERIVED_SEPARATOR;
      Value overrides = source.get(Field::overrides);
      for (const auto& entry : context.manual.asRecord()) {
        if (entry.name().size() > prefix.size() && entry.name().substr(0, prefix.size()) == prefix) {
          overrides = withMember(overrides, entry.name().substr(prefix.size()),
                                 mergeRecords(overrides[entry.name().substr(prefix.size())], entry.value));
        }
      }
      Value componentId = patched.has("componentId") ? patch["componentId"] : source.get(Field::componentId);
      Value values = mergeRecords(source.get(Field::propertyValues), patch["propertyValues"]);
      // While component and values match the source, the source's own children serve as the
      // pattern to copy. A swap or changed values make them the wrong pattern, and a source
      // without children offers none.
      rebuild = componentId != source.get(Field::componentId) || values != source.get(Field::propertyValues) ||
                source.children.empty();
      if (rebuild) {
        // The patch's look becomes the rebuilt instance's own root override.
        Record rootOverride = overrides[componentId.asString()].asRecord();
        // planRoot will let the component's surface win over the outer fields, so a patched fill
        // would be lost unless it is also in the root entry. Width and height go along because
        // planRoot sizes the content from that entry.
        for (const auto& entry : patched) {
          if (isSurfaceKey(entry.name()) || entry.name() == "width" || entry.name() == "height") {
            rootOverride.set(entry.name(), entry.value);
          }
        }
        if (!rootOverride.empty()) overrides = withMember(overrides, componentId.asString(), Value(rootOverride));
      }
      nestedFields.set("componentId", componentId);
      nestedFields.set("propertyValues", values);
      nestedFields.set("overrides", overrides);
    }

    const Node* target = doc_.get(targetId);
    // Has to be tested before the node is placed, since placing it updates the simulated lists and
    // would hide the difference.
    if (!target || currentParent(targetId) != targetParent || !doc_.has(targetParent) ||
        simulated(targetParent).size() <= index || simulated(targetParent)[index] != targetId) {
      changed_ = true;
    }
    // placeRebuilt also places the content, so the walk over the source's children below must not
    // run as well.
    if (rebuild) {
      placeRebuilt(context, source, target, targetId, targetParent, index, expected, patched, nestedFields);
      return;
    }
    if (!target) {
      // The copy goes in without parent or children: the insert operation names the parent, and
      // the children follow as separate inserts from the recursion.
      Node copy = source;
      copy.id = targetId;
      copy.parent.reset();
      copy.children.clear();
      copy.set(Field::task, Value::null());
      copy.set(Field::decisions, Value(List{}));
      // Later loops overwrite earlier ones. If constraints ask for width 80 and the patch for 120,
      // the copy gets 120.
      for (const auto& entry : expected) copy.set(entry.name(), entry.value);
      for (const auto& entry : patched) {
        if (!nested || !nestedFields.has(entry.name())) copy.set(entry.name(), entry.value);
      }
      for (const auto& entry : nestedFields) copy.set(entry.name(), entry.value);
      ops_.push_back(Operation::insert(std::move(copy), targetParent, static_cast<std::int64_t>(index)));
      place(targetId, targetParent, index, false);
    } else {
      for (const FieldEntry& entry : cache_.fieldsOf(source)) {
        if (!patched.empty() && patched.has(entry.key)) continue;
        if (nested && nestedFields.has(entry.key)) continue;
        // This is also how a removed override is undone: the key is no longer patched, so the
        // source's value is wanted again.
        const Value& wanted = !expected.empty() && expected.has(entry.key) ? expected.get(entry.key) : entry.value;
        if (currentValue(*target, entry) != wanted) ops_.push_back(Operation::set(targetId, entry.key, wanted));
      }
      for (const auto& entry : patched) {
        if (nested && nestedFields.has(entry.name())) continue;
        setIfDifferent(*target, entry.name(), entry.value);
      }
      for (const auto& entry : nestedFields) setIfDifferent(*target, entry.name(), entry.value);
      placeExisting(targetId, targetParent, index);
    }
    // Protects the node from removeStale.
    produced_.insert(targetId);

    if (source.children.empty()) return;
    std::optional<Resize> childResize;
    // Measured from the source's size to the size this node ends up with, so constraints apply
    // level by level. A source 100 wide that is patched to 150 gives its children a change of 50.
    if (!laysOutChildren(source)) {
      double width = patch["width"].numberOr(box.width), height = patch["height"].numberOr(box.height);
      childResize = resizeBetween(source.number(Field::width), source.number(Field::height), width, height);
    }
    placeChildren(context, source, targetId, childResize);
  }

  // Compares with the simulated order, which saves needless moves. With [b, a] stored and [a, b]
  // wanted, moving a to 0 already puts b at 1, so b needs no operation.
  void placeExisting(const std::string& targetId, const std::string& targetParent, std::size_t index) {
    auto& siblings = simulated(targetParent);
    if (currentParent(targetId) != targetParent || index >= siblings.size() || siblings[index] != targetId) {
      ops_.push_back(Operation::move(targetId, targetParent, static_cast<std::int64_t>(index)));
      place(targetId, targetParent, index, true);
    }
  }

  // A nested instance whose component or values the patch changes is rebuilt from its own
  // component. Its root plan is laid over what the outer pass wants for it, so the two
  // never write different values to one key (which would never settle).
  void placeRebuilt(const Context& context, const Node& source, const Node* target, const std::string& targetId,
                    const std::string& targetParent, std::size_t index, const Record& expected, const Record& patched,
                    const Record& nestedFields) {
    // A working copy that receives the values the node will have, because planRoot reads
    // componentId, overrides and size from the node it is given. For a new node it is also what
    // gets inserted.
    Node shadow = target ? *target : source;
    if (!target) {
      shadow.id = targetId;
      shadow.parent.reset();
      shadow.children.clear();
      shadow.set(Field::task, Value::null());
      shadow.set(Field::decisions, Value(List{}));
    }
    Record wanted;
    for (const FieldEntry& entry : cache_.fieldsOf(source)) {
      // The source's surface is left out, since the look now comes from the component being built.
      if ((!patched.empty() && patched.has(entry.key)) || nestedFields.has(entry.key) || entry.surface) continue;
      wanted.append(entry.key, !expected.empty() && expected.has(entry.key) ? expected.get(entry.key) : entry.value);
    }
    for (const auto& entry : patched) {
      if (!nestedFields.has(entry.name())) wanted.set(entry.name(), entry.value);
    }
    for (const auto& entry : nestedFields) wanted.set(entry.name(), entry.value);
    for (const auto& entry : wanted) shadow.set(entry.name(), entry.value);
    // Must follow the loop that fills the shadow; planned earlier, it would still see the old
    // component and overrides.
    std::optional<RootPlan> plan = planRoot(shadow, context.enclosing);
    if (plan) {
      for (const auto& entry : plan->wanted) {
        wanted.set(entry.name(), entry.value);
        shadow.set(entry.name(), entry.value);
      }
    }
    if (!target) {
      ops_.push_back(Operation::insert(shadow, targetParent, static_cast<std::int64_t>(index)));
      place(targetId, targetParent, index, false);
    } else {
      // One merged record is written, so each key is compared and set once with its final value.
      for (const auto& entry : wanted) setIfDifferent(*target, entry.name(), entry.value);
      placeExisting(targetId, targetParent, index);
    }
    produced_.insert(targetId);
    // Without a plan, as in a cycle or when no component is found, the node itself is still placed
    // but nothing is built beneath it.
    if (plan) placeContent(targetId, *plan);
  }

  // Every descendant this pass did not produce goes; only the topmost of each subtree.
  void removeStale(const std::string& instanceId) {
    doc_.walk(instanceId, [&](const Node& node, int) {
      if (node.id == instanceId) return true;
      if (produced_.count(node.id)) return true;
      // These removals follow the moves already in the list, so a kept node that was stored under
      // a stale one has left it by the time the stale one goes.
      ops_.push_back(Operation::remove(node.id));
      return false;
    });
  }

  const KovraDocument& doc_;
  std::vector<Operation>& ops_;
  MaterializeCache& cache_;
  // Child lists as they stand after the operations emitted so far, for the parents touched.
  std::unordered_map<std::string, std::vector<std::string>> children_;
  // Holds only nodes placed by this pass; others still have their stored parent.
  std::unordered_map<std::string, std::string> parents_;
  std::unordered_set<std::string> produced_;
  bool changed_ = false;
};

// The components an instance is drawn inside: component ancestors and the effective
// components of instance ancestors.
std::unordered_set<std::string> enclosingComponents(const KovraDocument& doc, const Node& instance) {
  std::unordered_set<std::string> out;
  if (!instance.parent) return out;
  if (!doc.has(*instance.parent)) return out;
  for (const Node* ancestor : doc.ancestors(instance.id)) {
    if (ancestor->type == NodeType::component) out.insert(ancestor->id);
    // The effective component is used because its content is what gets drawn, which may differ
    // from what componentId names.
    if (isLiveInstance(*ancestor)) {
      if (const Node* effective = effectiveComponent(doc, *ancestor)) out.insert(effective->id);
    }
  }
  return out;
}

void materializeInto(const KovraDocument& doc, const Node& instance, MaterializeCache& cache,
                     std::vector<Operation>& ops) {
  std::unordered_set<std::string> enclosing;
  // The record passed in may be an edited copy or not stored yet, so the ancestors are taken from
  // the document. For an unstored record the search starts at its parent, and as that covers only
  // what lies above the parent, a parent that is itself a component is added by hand.
  if (doc.has(instance.id)) {
    enclosing = enclosingComponents(doc, doc.expect(instance.id));
  } else if (instance.parent && doc.has(*instance.parent)) {
    enclosing = enclosingComponents(doc, doc.expect(*instance.parent));
    const Node& parent = doc.expect(*instance.parent);
    if (parent.type == NodeType::component) enclosing.insert(parent.id);
  }
  Materializer(doc, ops, cache).run(instance, enclosing, true);
}

}  // namespace

// Takes a record instead of an id, so a caller can ask what an edited copy would need before
// storing it.
std::vector<Operation> materializeRecord(const KovraDocument& doc, const Node& instance) {
  std::vector<Operation> ops;
  MaterializeCache cache(doc);
  materializeInto(doc, instance, cache, ops);
  return ops;
}

// The cache is shared, so instances of the same component reuse its field list. The operations for
// each id are worked out against the same stored document and do not see those of earlier ids.
// Unknown ids and other node types are skipped.
std::vector<Operation> materializeInstances(const KovraDocument& doc, const std::vector<std::string>& instanceIds) {
  std::vector<Operation> ops;
  MaterializeCache cache(doc);
  for (const auto& id : instanceIds) {
    const Node* instance = doc.get(id);
    if (instance && instance->type == NodeType::instance) materializeInto(doc, *instance, cache, ops);
  }
  return ops;
}

std::vector<Operation> materializeInstance(const KovraDocument& doc, std::string_view instanceId) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  return materializeRecord(doc, *instance);
}

// A narrow path that emits only text changes on copies already in the document and never inserts,
// moves or removes. An empty result can also mean that the case does not fit.
std::vector<Operation> materializeLiteralTextProperties(const KovraDocument& doc, std::string_view instanceId) {
  const Node* instance = doc.get(instanceId);
  if (!instance || !isLiveInstance(*instance)) return {};
  const Node* effective = effectiveComponent(doc, *instance);
  if (!effective) return {};
  for (const Value& property : propertyDefinitionsFor(doc, *instance, effective)) {
    if (property["type"].asString() != "variant") continue;
    const Value& entry = instance->get(Field::propertyValues)[property["id"].asString()];
    // A variant choice driven by a variable, or left to a default binding, is not a literal value,
    // so the whole call gives up.
    if (isPropertyVariable(entry) || (entry.isUndefined() && !property["defaultBinding"].isNullish())) return {};
  }
  std::vector<Operation> ops;
  const Value& manual = instance->get(Field::overrides);
  Value patches = propertyOverrides(doc, *instance, true);
  for (const auto& patch : patches.asRecord()) {
    const Value& characters = patch.value["characters"];
    // A manual text override takes precedence over the property's text.
    if (characters.isUndefined() || !manual[patch.name()]["characters"].isUndefined()) continue;
    const Node* source = doc.get(patch.name());
    // Text bound on the source is left out, as its characters do not come from the property alone.
    if (!source || !source->get(Field::bindings)["characters"].isUndefined()) continue;
    const Node* target = doc.get(derivedChildId(instanceId, patch.name()));
    if (!target || target->type != NodeType::text || target->get(Field::characters) == characters) continue;
    ops.push_back(Operation::set(target->id, "characters", characters));
    if (!target->get(Field::frozen).isNullish()) ops.push_back(Operation::set(target->id, "frozen", Value::null()));
  }
  return ops;
}

InstanceProjection materializeInstanceProjection(const KovraDocument& doc, const Node& instance) {
  InstanceProjection projection{instance, {}};
  for (auto& op : materializeRecord(doc, instance)) {
    // Changes to the root are folded into the returned copy, and operations on other nodes stay in
    // the list, so a caller gets the finished root record and the work for its subtree separately.
    if (op.t == OpKind::set && op.id == instance.id) {
      projection.instance.set(op.keyName(), op.value);
    } else {
      projection.ops.push_back(std::move(op));
    }
  }
  return projection;
}

}  // namespace kovra
