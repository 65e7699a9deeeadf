/*
 * Upgrades a stored document record in place, one schema version at a time, until it reaches
 * SCHEMA_VERSION. migrateFile looks up the step for the current version in a registry, runs it and
 * writes the new number into the file before it looks up the next. The built-in steps are
 * registered under the version they start from, and most of them just add absent fields through
 * the forNodes family of helpers. Steps build on the shape left by earlier ones, as when v18
 * copies the layoutGrids that v15 gave to components, so they have to run in ascending order.
 */
#include "kovra/document-model/migrations.hpp"

#include <algorithm>
#include <cmath>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/paint.hpp"
#include "record-edit.hpp"

namespace kovra {
namespace {

using detail::editList;
using detail::editMember;
using detail::editRecord;
using detail::forEachElement;
using detail::forEachEntry;
using detail::setMissing;

// Which node records a step applies to, by their stored type name.
enum Types : unsigned {
  ALL = ~0u,
  PAGES = 1u << 0,
  FRAMES = 1u << 1,
  COMPONENTS = 1u << 2,
  INSTANCES = 1u << 3,
  IMAGES = 1u << 4,
  TEXTS = 1u << 5,
};

// A type outside this list yields 0, so its nodes are reached by steps that ask for ALL and by no
// others.
unsigned typeBit(std::string_view type) {
  if (type == "page") return PAGES;
  if (type == "frame") return FRAMES;
  if (type == "component") return COMPONENTS;
  if (type == "instance") return INSTANCES;
  if (type == "image") return IMAGES;
  if (type == "text") return TEXTS;
  return 0;
}

/// Calls edit(node) for every node record of the given types.
template <typename Edit>
void forNodes(Record& file, unsigned types, Edit&& edit) {
  // The shape is tested here and again for nodes, so a file without these records passes through a
  // step unchanged.
  if (!file.get("document").isRecord()) return;
  editRecord(file.at("document"), [&](Record& document) {
    if (!document.get("nodes").isRecord()) return;
    editRecord(document.at("nodes"), [&](Record& nodes) {
      forEachEntry(nodes, [&](std::string_view, Value& node) {
        if (!node.isRecord()) return;
        // ALL needs its own test because an unknown type has no bit, and ~0u & 0 would drop the
        // node. For FRAMES | COMPONENTS the mask is 2 | 4 = 6: a component (4) passes and a page
        // (1) is skipped.
        if (types != ALL && !(typeBit(node["type"].asString()) & types)) return;
        editRecord(node, edit);
      });
    });
  });
}

/// Adds the missing fields to every node of the given types.
void addMissing(Record& file, unsigned types, std::initializer_list<std::pair<std::string_view, Value>> fields) {
  forNodes(file, types, [&](Record& node) {
    for (const auto& [key, value] : fields) setMissing(node, key, value);
  });
}

/// Calls edit(record) for every record in the list stored under key.
template <typename Edit>
void forListedRecords(Record& owner, std::string_view key, Edit&& edit) {
  // Nodes that lack the key, or hold something other than a list there, are skipped.
  if (!owner.get(key).isList()) return;
  editList(owner.at(key), [&](List& list) {
    forEachElement(list, [&](Value& item) { editRecord(item, edit); });
  });
}

template <typename Edit>
void forStrokes(Record& file, Edit&& edit) {
  forNodes(file, ALL, [&](Record& node) { forListedRecords(node, "strokes", edit); });
}

template <typename Edit>
void forTasks(Record& file, Edit&& edit) {
  forNodes(file, ALL, [&](Record& node) { editMember(node, "task", edit); });
}

template <typename Edit>
void forLayouts(Record& file, Edit&& edit) {
  forNodes(file, ALL, [&](Record& node) { editMember(node, "layout", edit); });
}

// ---- the steps, one per version ----

void v1(Record& f) {
  forStrokes(f, [](Record& s) {
    setMissing(s, "dashCap", "none");
    setMissing(s, "miterAngle", 28.96);
    setMissing(s, "sides", nullptr);
  });
}
void v2(Record& f) { addMissing(f, ALL, {{"tokenBindings", Record()}}); }
void v3(Record& f) { addMissing(f, COMPONENTS, {{"library", nullptr}}); }
void v4(Record& f) { forStrokes(f, [](Record& s) { setMissing(s, "style", "solid"); }); }
void v5(Record& f) { addMissing(f, COMPONENTS, {{"documentationUrl", ""}}); }
void v6(Record& f) {
  forStrokes(f, [](Record& s) {
    // Kept in a local because the loop below may rewrite cap, and the view taken from it later
    // must stay valid while s is edited.
    Value oldCap = s.get("cap");
    for (std::string_view key : {"cap", "dashCap"}) {
      if (s.get(key).asString() == "arrow" && s.get(key).isString()) s.set(key, "line-arrow");
    }
    std::string_view cap = oldCap.asString();
    // Round and square carry over to the start of the stroke, and everything else becomes none. A
    // cap of "arrow" thus ends as "line-arrow" in cap and, if capStart was absent, "none" there.
    setMissing(s, "capStart", cap == "round" || cap == "square" ? Value(cap) : Value("none"));
  });
}
void v7(Record& f) {
  // Shared by two places that hold paints at different depths: an entry of fills is itself the
  // paint, while an entry of strokes keeps it one level down under paint.
  auto fixPaint = [](Record& paint) {
    if (paint.get("type").asString() != "image") return;
    setMissing(paint, "crop", nullptr);
    setMissing(paint, "adjustments", NEUTRAL_ADJUSTMENTS());
  };
  forNodes(f, ALL, [&](Record& node) {
    forListedRecords(node, "fills", fixPaint);
    forListedRecords(node, "strokes", [&](Record& stroke) { editMember(stroke, "paint", fixPaint); });
  });
}
void v8(Record& f) { addMissing(f, PAGES, {{"guides", Record{{"x", List()}, {"y", List()}}}}); }
void v9(Record& f) {
  addMissing(f, IMAGES, {{"scaleMode", "stretch"}, {"crop", nullptr}, {"adjustments", NEUTRAL_ADJUSTMENTS()}});
}
void v10(Record& f) { addMissing(f, ALL, {{"devStatus", nullptr}}); }
void v11(Record& f) { addMissing(f, ALL, {{"reactions", List()}, {"flowStart", nullptr}}); }
void v12(Record& f) { addMissing(f, ALL, {{"bindings", Record()}}); }
void v13(Record& f) { addMissing(f, PAGES, {{"state", List()}}); }
void v14(Record& f) { addMissing(f, PAGES, {{"data", List()}}); }
void v15(Record& f) { addMissing(f, FRAMES | COMPONENTS, {{"layoutGrids", List()}}); }
void v16(Record& f) { addMissing(f, FRAMES | COMPONENTS, {{"repeat", nullptr}}); }
void v17(Record& f) {
  forNodes(f, PAGES, [](Record& page) {
    forListedRecords(page, "data", [](Record& source) { setMissing(source, "refreshMs", 0); });
  });
}
void v18(Record& f) {
  // Instances copy the missing fields from their component, read before any instance changes.
  Record nodes = f.get("document")["nodes"].asRecord();
  forNodes(f, INSTANCES, [&](Record& instance) {
    // If componentId leads to no record, the instance gets the fallbacks below.
    const Value& component = nodes.get(instance.get("componentId").asString());
    auto fromComponent = [&](std::string_view key, Value fallback) {
      const Value& value = component.isRecord() ? component[key] : Value::undefinedValue();
      // Only undefined triggers the fallback, so a null stored on the component is passed on as
      // null. An instance without cornerRadius takes, say, [8, 8, 8, 8] from its component, or
      // four zeros if the component has none either.
      setMissing(instance, key, value.isUndefined() ? std::move(fallback) : value);
    };
    fromComponent("clipsContent", false);
    fromComponent("cornerRadius", List{0, 0, 0, 0});
    fromComponent("layout", defaultAutoLayout());
    fromComponent("layoutGrids", List());
  });
}
void v19(Record& f) {
  forNodes(f, ALL, [](Record& node) {
    editMember(node, "layoutChild", [](Record& child) {
      for (std::string_view key : {"minWidth", "maxWidth", "minHeight", "maxHeight"}) setMissing(child, key, nullptr);
    });
  });
}
void v20(Record& f) {
  forNodes(f, ALL, [](Record& node) {
    setMissing(node, "role", nullptr);
    // Stricter than setMissing: a value that is present but not a list, such as null or a string,
    // is replaced too.
    if (!node.get("tags").isList()) node.set("tags", List());
  });
}
void v21(Record& f) { addMissing(f, ALL, {{"task", nullptr}}); }
void v22(Record& f) {
  forNodes(f, ALL, [](Record& node) {
    // Same rule as for tags in v20: whatever is not a list is replaced by an empty one.
    if (!node.get("votes").isList()) node.set("votes", List());
  });
  addMissing(f, PAGES, {{"workshop", nullptr}});
}
void v23(Record& f) { addMissing(f, ALL, {{"connector", nullptr}}); }
void v24(Record& f) {
  addMissing(f, ALL, {{"motion", nullptr}});
  addMissing(f, PAGES, {{"timeline", nullptr}});
}
void v25(Record& f) { addMissing(f, PAGES, {{"kind", "design"}}); }
void v26(Record& f) { addMissing(f, PAGES, {{"board", nullptr}}); }
void v27(Record& f) {
  addMissing(f, ALL, {{"scrollFixed", false}});
  addMissing(f, FRAMES, {{"scroll", "none"}});
}
void v28(Record& f) {
  forNodes(f, ALL, [](Record& node) { editMember(node, "repeat", [](Record& r) { setMissing(r, "indexName", "index"); }); });
}
void v29(Record& f) { addMissing(f, PAGES, {{"meeting", nullptr}}); }
void v30(Record& f) {
  forNodes(f, PAGES, [](Record& page) {
    editMember(page, "meeting", [](Record& meeting) {
      editMember(meeting, "recording", [](Record& recording) {
        // A recording that already has an id keeps it, since other data may refer to it.
        if (!recording.get("id").isUndefined()) return;
        const Value& startedAt = recording.get("startedAt");
        // The id comes from startedAt alone, with no clock or random source, so upgrading the same
        // file again gives the same id. A string "abc" gives "rec_abc", a missing value gives
        // "rec_0", and other kinds use their JSON text.
        std::string stamp = startedAt.isUndefined() ? "0"
                            : startedAt.isString()  ? std::string(startedAt.asString())
                                                    : toJson(startedAt);
        recording.set("id", "rec_" + stamp);
      });
    });
  });
}
void v31(Record& f) { addMissing(f, ALL, {{"decisions", List()}}); }
void v32(Record& f) {
  forTasks(f, [](Record& task) {
    setMissing(task, "kind", "task");
    setMissing(task, "spot", nullptr);
  });
}
void v33(Record& f) { forLayouts(f, [](Record& layout) { setMissing(layout, "strokesTakeSpace", false); }); }
void v34(Record& f) {
  addMissing(f, PAGES, {{"docMeta", nullptr}});
  addMissing(f, TEXTS, {{"block", nullptr}});
}
void v35(Record& f) {
  addMissing(f, PAGES, {{"prototypeDevice", nullptr}});
  addMissing(f, FRAMES, {{"scrollSnap", false}});
  addMissing(f, ALL, {{"drag", nullptr}});
}
void v36(Record& f) { addMissing(f, ALL, {{"appear", nullptr}, {"driver", nullptr}}); }
void v37(Record& f) { addMissing(f, PAGES, {{"library", false}}); }
void v38(Record& f) { addMissing(f, COMPONENTS, {{"exposedInstances", List()}}); }
void v39(Record& f) { addMissing(f, TEXTS, {{"truncate", false}, {"maxLines", nullptr}}); }
void v40(Record& f) { addMissing(f, ALL, {{"exportSettings", List()}}); }
void v41(Record& f) {
  forTasks(f, [](Record& task) {
    setMissing(task, "comments", List());
    setMissing(task, "history", List());
  });
}

// Tasks without a number are numbered after the largest existing one, in order of
// creation time (`at`, missing as 0) and then node id.
void numberTasks(Record& f) {
  struct Entry {
    double at;
    std::string id;
  };
  std::vector<Entry> order;
  double next = 1;
  // This first pass visits all tasks before any number is given out, because the largest existing
  // number may sit on the last one.
  for (const auto& entry : f.get("document")["nodes"].asRecord()) {
    const Value& task = entry.value["task"];
    if (!task.isRecord()) continue;
    order.push_back({task["at"].numberOr(0), std::string(entry.name())});
    double number = task["number"].numberOr(0);
    // Zero, negative and non-finite numbers don't move the counter. Tasks numbered 3 and 7 raise
    // next from 1 to 4 and then to 8.
    if (std::isfinite(number) && number > 0) next = std::max(next, number + 1);
  }
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    // The id breaks ties in creation time, so the numbering doesn't depend on the order in which
    // nodes are stored.
    return a.at != b.at ? a.at < b.at : a.id < b.id;
  });
  std::map<std::string, double> given;
  for (const Entry& entry : order) {
    const Value& number = f.get("document")["nodes"][entry.id]["task"]["number"];
    // A stored number is kept whatever its value. With next at 8, two unnumbered tasks created at
    // 100 and 200 get 8 and 9.
    if (!number.isNumber()) given[entry.id] = next++;
  }
  // A non-empty map shows that document and nodes hold records, which the edits below take for
  // granted.
  if (given.empty()) return;
  editRecord(f.at("document"), [&](Record& document) {
    editRecord(document.at("nodes"), [&](Record& nodes) {
      forEachEntry(nodes, [&](std::string_view id, Value& node) {
        auto found = given.find(std::string(id));
        if (found == given.end()) return;
        editRecord(node, [&](Record& n) { editMember(n, "task", [&](Record& t) { t.set("number", found->second); }); });
      });
    });
  });
}

void v42(Record& f) {
  addMissing(f, PAGES, {{"tracker", false}});
  forTasks(f, [](Record& task) {
    setMissing(task, "parent", nullptr);
    setMissing(task, "labels", List());
  });
  // Numbering has to compare the tasks of the whole file, so it can't be done inside the per-task
  // callback above.
  numberTasks(f);
}
void v43(Record& f) { forTasks(f, [](Record& task) { setMissing(task, "estimate", nullptr); }); }
void v44(Record& f) {
  addMissing(f, PAGES, {{"sprints", List()}});
  forTasks(f, [](Record& task) {
    setMissing(task, "rank", nullptr);
    setMissing(task, "sprint", nullptr);
  });
}
void v45(Record& f) { addMissing(f, TEXTS, {{"input", nullptr}}); }
void v46(Record& f) { addMissing(f, PAGES, {{"prototypeBackground", nullptr}}); }
void v47(Record& f) {
  forNodes(f, TEXTS, [](Record& text) {
    editMember(text, "style", [](Record& style) {
      const Value& lineHeight = style.get("lineHeight");
      // Changes the unit and keeps the number: 1.5 with px becomes 1.5 with auto, while 5 px and
      // 24 px stay as they are. Both bounds are exclusive, so 0 is left alone as well.
      if (style.get("lineHeightUnit").asString() == "px" && lineHeight.isNumber() && lineHeight.asNumber() > 0 &&
          lineHeight.asNumber() < 5) {
        style.set("lineHeightUnit", "auto");
      }
    });
  });
}
void v48(Record& f) { forLayouts(f, [](Record& layout) { setMissing(layout, "alignContent", "start"); }); }
void v49(Record& f) {
  forLayouts(f, [](Record& layout) { setMissing(layout, "gridRows", 0); });
  // Children of grid layouts fill their cell's width and cannot fill its height.
  std::vector<std::string> gridChildren;
  // The grid test reads the parent while the change lands on the child, so the ids of the children
  // are gathered first and their nodes edited in a second pass.
  for (const auto& entry : f.get("document")["nodes"].asRecord()) {
    if (entry.value["layout"]["mode"].asString() != "grid") continue;
    for (const Value& child : entry.value["children"].asList()) gridChildren.emplace_back(child.asString());
  }
  if (gridChildren.empty()) return;
  // binary_search below needs sorted input. An id listed twice does no harm, since only membership
  // is tested.
  std::sort(gridChildren.begin(), gridChildren.end());
  forNodes(f, ALL, [&](Record& node) {
    if (!std::binary_search(gridChildren.begin(), gridChildren.end(), node.get("id").asString())) return;
    editMember(node, "layoutChild", [](Record& child) {
      // Children flagged absolute keep both modes.
      if (child.get("absolute").asBool()) return;
      child.set("widthMode", "fill");
      // Only a height of fill is changed: fill/fill becomes fill/fixed, and any other heightMode
      // stays.
      if (child.get("heightMode").asString() == "fill") child.set("heightMode", "fixed");
    });
  });
}
void v50(Record& f) { addMissing(f, IMAGES, {{"video", nullptr}}); }
void v51(Record& f) { addMissing(f, PAGES, {{"schedule", List()}}); }
void v52(Record& f) { addMissing(f, ALL, {{"variableModes", Record()}}); }
// Changes no data but must keep its place: without it, later steps would shift by one version in
// STEPS.
void v53(Record&) {}
void v54(Record& f) { addMissing(f, ALL, {{"semantic", nullptr}}); }

MigrationRegistry buildRegistry() {
  using Step = void (*)(Record&);
  static constexpr Step STEPS[] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11, v12, v13, v14,
                                   v15, v16, v17, v18, v19, v20, v21, v22, v23, v24, v25, v26, v27, v28,
                                   v29, v30, v31, v32, v33, v34, v35, v36, v37, v38, v39, v40, v41, v42,
                                   v43, v44, v45, v46, v47, v48, v49, v50, v51, v52, v53, v54};
  // Stops the build if SCHEMA_VERSION is raised without a step being added, or the reverse. The 54
  // steps here go with a schema version of 55.
  static_assert(std::size(STEPS) == SCHEMA_VERSION - 1);
  MigrationRegistry registry;
  // Versions count from 1 and the array from 0: STEPS[0], which is v1, is registered under 1 and
  // takes a file from version 1 to 2.
  for (int from = 1; from < SCHEMA_VERSION; ++from) registry.registerMigration(from, STEPS[from - 1]);
  return registry;
}

}  // namespace

void MigrationRegistry::registerMigration(int fromVersion, Migration migrate) {
  // Registering a version a second time replaces the earlier step.
  steps_[fromVersion] = std::move(migrate);
}

// The pointer refers to an entry inside the registry, so it must not be used after the registry is
// gone. It is null if no step starts from this version.
const Migration* MigrationRegistry::find(int fromVersion) const noexcept {
  auto found = steps_.find(fromVersion);
  return found == steps_.end() ? nullptr : &found->second;
}

const MigrationRegistry& MigrationRegistry::builtin() {
  // Built on the first call and shared from then on; the language guarantees that concurrent first
  // calls build it once.
  static const MigrationRegistry registry = buildRegistry();
  return registry;
}

// Returns the versions the applied steps started from: with a schema version of 55, a file at 52
// yields 52, 53, 54 and ends at 55. A file already at or above SCHEMA_VERSION is left untouched
// and yields an empty list.
std::vector<int> migrateFile(Record& file, int version, const MigrationRegistry& registry,
                             std::vector<std::string>& warnings) {
  std::vector<int> applied;
  while (version < SCHEMA_VERSION) {
    const Migration* step = registry.find(version);
    // A gap ends the upgrade instead of being jumped over, because later steps expect the shape
    // that earlier ones leave. The changes made so far remain, and the caller learns of the gap
    // through warnings, not an exception.
    if (!step) {
      warnings.push_back("No migration from v" + std::to_string(version) + "; loading as-is.");
      break;
    }
    (*step)(file);
    applied.push_back(version);
    ++version;
    // Written once the step has returned, so if a step throws, the stored version doesn't claim
    // that it was completed.
    file.set("version", version);
  }
  return applied;
}

}  // namespace kovra
