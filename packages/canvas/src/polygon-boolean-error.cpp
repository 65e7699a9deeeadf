// The throwing face of the clipper, kept apart from the sweep so that the geometry
// core module can build the sweep without exceptions.

#include <string>

#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra {

BooleanComplexityError::BooleanComplexityError(std::size_t edges, std::size_t budget)
    : KovraError("the shapes cross each other too finely to combine: " + std::to_string(edges) +
                 " edges produced " + std::to_string(budget) + " sweep events without finishing"),
      edges(edges),
      budget(budget) {}

MultiPolygon polygonBoolean(const MultiPolygon& subject, const MultiPolygon& clipping, BooleanOp op) {
  SweepOverrun overrun;
  std::optional<MultiPolygon> result = polygonBooleanWithinBudget(subject, clipping, op, &overrun);
  if (!result) throw BooleanComplexityError(overrun.edges, overrun.budget);
  return std::move(*result);
}

}  // namespace kovra
