/*
 * Splits long work into time slices: once LOAD_SLICE_MS has passed since the last pause,
 * pauseIfDue yields, runs the checkpoint and starts a new slice.
 */
#include "kovra/document-model/load-pacing.hpp"

#include <chrono>
#include <utility>

namespace kovra {

LoadPacer::LoadPacer(LoadPacing pacing) : pacing_(std::move(pacing)) { lastPause_ = now(); }

double LoadPacer::now() const {
  if (pacing_.now) return pacing_.now();
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(since).count();
}

void LoadPacer::checkpoint() const {
  if (pacing_.assertCurrent) pacing_.assertCurrent();
}

void LoadPacer::pauseIfDue() {
  double at = now();
  if (at - lastPause_ < LOAD_SLICE_MS) return;
  if (pacing_.yieldTo) pacing_.yieldTo();
  checkpoint();
  // Read again so that time spent in the hooks isn't charged to the next slice.
  lastPause_ = now();
}

}  // namespace kovra
