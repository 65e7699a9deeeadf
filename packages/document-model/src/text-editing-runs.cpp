/*
 * Turns a stored run list into structs, cuts and orders them, and turns them back into a value or
 * an operation. The usual path is read, cutAt, a change to the parts marked inside, tidy, then
 * write or setRunsIfChanged. The flags from cutAt match the runs by position, so they hold only
 * until the list is reordered or shortened.
 */
#include "text-editing-runs.hpp"

#include <algorithm>

#include "kovra/document-model/json.hpp"

namespace kovra::text_runs {

std::vector<Run> read(const Value& runs) {
  std::vector<Run> out;
  for (const Value& run : runs.asList()) {
    if (!run["start"].isNumber() || !run["end"].isNumber()) continue;
    Value style = run["style"].isRecord() ? run["style"] : Value(Record());
    // The whole stored run is kept as well, so that write can bring back keys the struct has no
    // field for.
    out.push_back({run["start"].asNumber(), run["end"].asNumber(), std::move(style), run});
  }
  return out;
}

Value write(const std::vector<Run>& runs) {
  List list;
  list.reserve(runs.size());
  for (const Run& run : runs) {
    Value record = run.record.isRecord() ? run.record : Value(Record());
    // The struct's fields overwrite those in the record, which still has the bounds and style from
    // before the edit.
    record = withMember(record, "start", run.start);
    record = withMember(record, "end", run.end);
    record = withMember(record, "style", run.style);
    list.push_back(std::move(record));
  }
  return Value(std::move(list));
}

Run make(double start, double end, Value style) {
  return {start, end, style, Value(Record{{"start", start}, {"end", end}, {"style", style}})};
}

// Cutting 0 to 10 at 3 and 6 gives 0 to 3, 3 to 6 and 6 to 10, with only the middle one inside.
// The pieces share style and stored record.
std::vector<bool> cutAt(std::vector<Run>& runs, double a, double b) {
  std::vector<Run> out;
  std::vector<bool> inside;
  for (const Run& run : runs) {
    if (run.end <= a || run.start >= b) {
      out.push_back(run);
      inside.push_back(false);
      continue;
    }
    if (run.start < a) {
      out.push_back({run.start, a, run.style, run.record});
      inside.push_back(false);
    }
    out.push_back({std::max(run.start, a), std::min(run.end, b), run.style, run.record});
    inside.push_back(true);
    if (run.end > b) {
      out.push_back({b, run.end, run.style, run.record});
      inside.push_back(false);
    }
  }
  runs = std::move(out);
  return inside;
}

std::vector<std::pair<double, double>> gaps(const std::vector<Run>& runs, const std::vector<bool>& inside, double a,
                                            double b) {
  std::vector<std::pair<double, double>> covered;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (inside[i] && runs[i].end > runs[i].start) covered.push_back({runs[i].start, runs[i].end});
  // Runs may overlap or be out of order, so they are sorted before the sweep.
  std::sort(covered.begin(), covered.end());
  std::vector<std::pair<double, double>> out;
  double at = a;
  for (const auto& [s, e] : covered) {
    if (s > at) out.push_back({at, s});
    // The maximum keeps a short run within a longer one from moving the sweep back. For 0 to 10
    // with 2 to 5 and 4 to 6 covered, the gaps are 0 to 2 and 6 to 10.
    at = std::max(at, e);
  }
  if (at < b) out.push_back({at, b});
  return out;
}

void tidy(std::vector<Run>& runs) {
  // Runs with equal starts keep their list order, which applyStyleToSelection relies on for its
  // wide run.
  std::stable_sort(runs.begin(), runs.end(), [](const Run& x, const Run& y) { return x.start < y.start; });
  runs.erase(std::remove_if(runs.begin(), runs.end(),
                            [](const Run& run) { return run.end <= run.start || run.style.size() == 0; }),
             runs.end());
}

std::vector<Operation> setRunsIfChanged(const Node& node, const std::vector<Run>& runs) {
  Value written = write(runs);
  if (toJson(written) == toJson(node.get(Field::runs))) return {};
  return {Operation::set(node.id, "runs", std::move(written))};
}

}  // namespace kovra::text_runs
