#pragma once
// The snap threshold in world units: thresholdPx screen pixels at the zoom (a zoom that is
// not positive and finite counts as 1).

#include <cmath>

namespace kovra {

inline double snapThreshold(double thresholdPx, double zoom) noexcept {
  return thresholdPx / (zoom > 0 && std::isfinite(zoom) ? zoom : 1.0);
}

}  // namespace kovra
