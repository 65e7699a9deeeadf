#pragma once
// Cooperative loading. A long read on the interface thread pauses now and then so the
// interface stays responsive, and stops as soon as a newer load has superseded it.

#include <cstdint>
#include <functional>

namespace kovra {

/// What the caller of a cooperative load provides.
struct LoadPacing {
  /// One pause (in the editor: until the platform's next macrotask). No pause when empty.
  std::function<void()> yieldTo;
  /// Throws when the load is no longer wanted. Asked at every phase boundary and after
  /// every pause.
  std::function<void()> assertCurrent;
  /// A steady clock in milliseconds; the standard library's steady clock when empty.
  std::function<double()> now;
};

/// A load pauses once this many milliseconds have passed since its last pause.
constexpr double LOAD_SLICE_MS = 6;

/// The pacing state of one load: when it last paused and how much work it has counted.
class LoadPacer {
 public:
  explicit LoadPacer(LoadPacing pacing);

  /// A phase boundary: asks assertCurrent.
  void checkpoint() const;
  /// Pauses (yieldTo, then assertCurrent) when LOAD_SLICE_MS or more have passed since the
  /// last pause.
  void pauseIfDue();
  /// Counts one unit of work and looks at the clock, as pauseIfDue, after every
  /// `checkEvery` units.
  void work(std::uint32_t checkEvery) {
    if (++units_ >= checkEvery) {
      units_ = 0;
      pauseIfDue();
    }
  }

 private:
  double now() const;
  LoadPacing pacing_;
  double lastPause_;
  std::uint32_t units_ = 0;
};

/// How often the document reader looks at the clock: every this many units of repair work
/// and every this many nodes while filling the store.
constexpr std::uint32_t LOAD_CHECK_EVERY = 200;

/// Runs `read(pacer)` as one cooperative load, asking assertCurrent before and after it.
template <typename Read>
auto runPaced(const LoadPacing& pacing, Read&& read) {
  LoadPacer pacer(pacing);
  pacer.checkpoint();
  auto result = read(pacer);
  pacer.checkpoint();
  return result;
}

/// Counts one unit of work on an optional pacer.
inline void paceWork(LoadPacer* pacer, std::uint32_t checkEvery = LOAD_CHECK_EVERY) {
  if (pacer) pacer->work(checkEvery);
}

}  // namespace kovra
