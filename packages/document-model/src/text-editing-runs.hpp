#pragma once
// Run lists as plain structs while they are reshaped, for the text editing operations.

#include <functional>
#include <vector>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra::text_runs {

struct Run {
  double start = 0;
  double end = 0;
  Value style;   // a record
  Value record;  // the stored run, other keys kept
};

/// Runs with numeric bounds, in list order.
std::vector<Run> read(const Value& runs);
Value write(const std::vector<Run>& runs);

/// Cuts every run crossing a or b there. Returns, for each resulting run, whether it lies inside [a, b).
std::vector<bool> cutAt(std::vector<Run>& runs, double a, double b);
/// The parts of [a, b) no run marked inside covers.
std::vector<std::pair<double, double>> gaps(const std::vector<Run>& runs, const std::vector<bool>& inside, double a,
                                            double b);
Run make(double start, double end, Value style);
/// Stable by start; runs without a defined style value or without extent are dropped.
void tidy(std::vector<Run>& runs);

/// One `set` of runs when they differ (as JSON text) from the node's, else nothing.
std::vector<Operation> setRunsIfChanged(const Node& node, const std::vector<Run>& runs);

}  // namespace kovra::text_runs
