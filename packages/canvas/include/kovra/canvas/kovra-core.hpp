#pragma once
// KovraCore: the wrapper around the geometry core module (kovra-core). It converts
// between rings, multipolygons and polylines and the module's flat buffers, and runs
// the portable implementations when no module is loaded, with the same results.
//
// The native form of the module is a shared library with the same seven exports
// (`memory` being a function that returns the base address). Loading fails with
// "kovra-core: the module lacks the export <name>" naming the first missing export.
// The wrapper is single-threaded like the module: calls must not interleave.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/kovra-core-geometry.hpp"
#include "kovra/canvas/polygon-boolean.hpp"
#include "kovra/document-model/errors.hpp"

namespace kovra {

/// The module's boolean operation exceeded its complexity budget.
class CoreComplexityError : public KovraError {
 public:
  CoreComplexityError() : KovraError("kovra-core: boolean operation exceeded the complexity budget") {}
};

/// The seven exports, resolved from a loaded module.
struct CoreExports;

class KovraCore {
 public:
  /// A wrapper without a module: every operation runs the portable code.
  KovraCore();
  ~KovraCore();
  KovraCore(KovraCore&&) noexcept;
  KovraCore& operator=(KovraCore&&) noexcept;

  /// Loads the native module from a shared library; raises KovraError naming the first
  /// missing export, or saying why the library could not be opened.
  static KovraCore load(const std::string& libraryPath);

  /// Whether a module is loaded (else the portable code answers).
  bool loaded() const noexcept { return exports_ != nullptr; }

  /// `op` one of "intersection", "union", "difference", "exclusion" (others: difference).
  MultiPolygon polygonBoolean(const MultiPolygon& subject, const MultiPolygon& clipping, std::string_view op);
  std::vector<float> tessellate(const MultiPolygon& polygons);
  /// Nothing without a call for fewer than 2 points or a width ≤ 0. Caps other than
  /// "round" and "square" are butt; joins other than "round" and "bevel" are miter.
  std::vector<float> strokePolyline(const std::vector<PathPoint>& points, double width, bool closed,
                                    std::string_view cap = "butt", std::string_view join = "miter",
                                    double miterLimit = 4, std::optional<std::string_view> capStart = std::nullopt);
  /// Points as x, y pairs of 32-bit floats; an empty input returns empty without a call.
  std::vector<float> simplifyPath(const std::vector<float>& points, float epsilon);

 private:
  std::unique_ptr<CoreExports> exports_;
  void* library_ = nullptr;
};

}  // namespace kovra
