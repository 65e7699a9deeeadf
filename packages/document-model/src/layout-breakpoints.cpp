// Responsive breakpoint rules: validation, reading and planning a change.

#include "kovra/document-model/layout-breakpoints.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace kovra {
namespace {

// Checks a frame's stored breakpoint rules and works out what setting one width's mode would
// change, without altering the frame. Reading and planning share one validator, but a malformed
// list reads as no rules while a plan for it is refused. Planning takes the rule with the
// requested width out of the sorted list, or starts a new one, applies the mode, validates the
// result and puts it back. The outcome is a refusal with a reason, "unchanged", or an operation
// that sets pluginData.
bool isIntegerIn(const Value& value, double low, double high) {
  if (!value.isNumber()) return false;
  double n = value.asNumber();
  return std::isfinite(n) && std::floor(n) == n && n >= low && n <= high;
}

bool isNumberIn(const Value& value, double low, double high) {
  return value.isNumber() && std::isfinite(value.asNumber()) && value.asNumber() >= low && value.asNumber() <= high;
}

bool isMode(std::string_view mode) {
  return mode == "horizontal" || mode == "vertical" || mode == "grid" || mode == "wrap";
}

bool nonEmptyString(const Value& value) { return value.isString() && !value.asString().empty(); }

// Entries {id, ...}: fewer than RESPONSIVE_MAX_NODES, ids distinct and non-empty, and each
// entry passing `entryValid`.
template <typename EntryValid>
bool validIdList(const Value& list, EntryValid entryValid) {
  if (!list.isList() || list.size() >= static_cast<std::size_t>(RESPONSIVE_MAX_NODES)) return false;
  // The set holds views into the entries' own strings, so it is only usable while `list` is alive
  // and unmodified.
  std::unordered_set<std::string_view> ids;
  for (const Value& entry : list.asList()) {
    // An entry may be a bare id string or a record with an "id"; `entryValid` then narrows this to
    // the form the caller accepts.
    const Value& id = entry.isString() ? entry : entry["id"];
    if (!nonEmptyString(id) || !ids.insert(id.asString()).second || !entryValid(entry)) return false;
  }
  return true;
}

bool validRule(const Value& rule) {
  if (!rule.isRecord() || !isIntegerIn(rule["maxWidth"], RESPONSIVE_MIN_WIDTH, RESPONSIVE_MAX_WIDTH)) return false;
  std::string_view mode = rule["mode"].stringOr("");
  if (!isMode(mode)) return false;
  const Value& columns = rule["columns"];
  // A grid must state 1 to 12 whole columns, and other modes must have no "columns" at all, so a
  // leftover count makes the rule invalid.
  if (mode == "grid" ? !isIntegerIn(columns, 1, 12) : !columns.isUndefined()) return false;
  for (const char* key : {"gap", "padding"}) {
    if (!rule[key].isUndefined() && !isNumberIn(rule[key], 0, 2048)) return false;
  }
  const Value& gapCross = rule["gapCross"];
  // gapCross is accepted only for grid and wrap, within the same 0 to 2048 range as gap and
  // padding.
  if (!gapCross.isUndefined() && ((mode != "grid" && mode != "wrap") || !isNumberIn(gapCross, 0, 2048))) return false;
  if (!rule["hiddenLayerIds"].isUndefined() &&
      !validIdList(rule["hiddenLayerIds"], [](const Value& entry) { return entry.isString(); })) {
    return false;
  }
  if (!rule["textSizes"].isUndefined() &&
      !validIdList(rule["textSizes"], [](const Value& entry) {
        return entry.isRecord() && isNumberIn(entry["size"], 1, RESPONSIVE_MAX_FONT_SIZE);
      })) {
    return false;
  }
  if (!rule["instanceVariants"].isUndefined() &&
      !validIdList(rule["instanceVariants"],
                   [](const Value& entry) { return entry.isRecord() && nonEmptyString(entry["variantId"]); })) {
    return false;
  }
  return true;
}

// Expects validated rules, since it reads each maxWidth as a number unchecked. Widths 480, 768
// come out as 768, 480.
Value sortedWidestFirst(const Value& rules) {
  std::vector<Value> list(rules.asList().begin(), rules.asList().end());
  std::stable_sort(list.begin(), list.end(), [](const Value& a, const Value& b) {
    return a["maxWidth"].asNumber() > b["maxWidth"].asNumber();
  });
  return Value(List(std::move(list)));
}

BreakpointPlan refused(const char* reason) { return {"refused", reason, std::nullopt, Value(), Value()}; }

}  // namespace

bool validBreakpointRules(const Value& rules) {
  if (!rules.isList() || rules.size() > static_cast<std::size_t>(RESPONSIVE_MAX_RULES)) return false;
  std::unordered_set<double> widths;
  for (const Value& rule : rules.asList()) {
    // Two rules may not share a maxWidth, which lets planFrameBreakpoint identify a rule by its
    // width alone.
    if (!validRule(rule) || !widths.insert(rule["maxWidth"].asNumber()).second) return false;
  }
  return true;
}

// One bad rule discards the whole list; the valid ones beside it are not salvaged.
Value readBreakpointRules(const Value& rules) {
  return validBreakpointRules(rules) ? sortedWidestFirst(rules) : Value(List{});
}

Value frameBreakpoints(const Node& node) { return readBreakpointRules(node.get(Field::pluginData)[RESPONSIVE_LAYOUT_KEY]); }

BreakpointPlan planFrameBreakpoint(const Node& frame, double width, const BreakpointChange& change) {
  if (!isIntegerIn(Value(width), RESPONSIVE_MIN_WIDTH, RESPONSIVE_MAX_WIDTH)) return refused("invalid-breakpoint");
  const Value& pluginData = frame.get(Field::pluginData);
  const Value& stored = pluginData[RESPONSIVE_LAYOUT_KEY];
  // Undefined or null counts as having no rules yet. Other invalid data is refused, so a plan
  // never overwrites it.
  if (!stored.isUndefined() && !stored.isNull() && !validBreakpointRules(stored)) return refused("invalid-breakpoint");
  Value before = stored.isList() ? sortedWidestFirst(stored) : Value(List{});

  List after;
  Record rule;
  bool found = false;
  for (const Value& existing : before.asList()) {
    if (existing["maxWidth"].asNumber() == width) {
      // Starting from the existing rule keeps its other members, such as gap, padding and
      // hiddenLayerIds.
      rule = existing.asRecord();
      found = true;
    } else {
      after.push_back(existing);
    }
  }
  // Only a new width can hit the limit; changing an existing rule leaves the count the same.
  if (!found && before.size() >= static_cast<std::size_t>(RESPONSIVE_MAX_RULES)) return refused("breakpoint-limit");
  if (!found) rule.set("maxWidth", width);
  rule.set("mode", change.mode);
  // Dropped for every mode, because validRule rejects columns outside a grid. A grid change
  // without columns therefore fails validation below, even if the old rule had a count.
  rule.remove("columns");
  if (change.mode == "grid" && change.columns) rule.set("columns", *change.columns);
  if (change.mode != "grid" && change.mode != "wrap") rule.remove("gapCross");
  if (!validRule(Value(rule))) return refused("invalid-breakpoint");
  after.push_back(Value(std::move(rule)));
  Value sorted = sortedWidestFirst(Value(std::move(after)));
  // Both sides are sorted, so a stored list that differs only in order counts as unchanged and is
  // not rewritten.
  if (sorted == before) return {"unchanged", "", std::nullopt, before, before};
  Value nextData = withMember(pluginData.isRecord() ? pluginData : Value(Record{}), RESPONSIVE_LAYOUT_KEY, sorted);
  return {"ready", "", Operation::set(frame.id, "pluginData", nextData), before, sorted};
}

}  // namespace kovra
