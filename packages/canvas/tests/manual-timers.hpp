#pragma once
// Timers driven by hand for tests of code that schedules work: advance(ms) runs what fell
// due, earliest scheduled first, including timers scheduled by the callbacks it runs.

#include <cstddef>
#include <functional>
#include <map>

#include "kovra/canvas/frame-cache.hpp"

namespace kovra::testing_timers {

class ManualTimers : public Timers {
 public:
  Cancel schedule(double ms, std::function<void()> callback) override {
    int id = next_++;
    pending_[id] = {now_ + ms, std::move(callback)};
    return [this, id] { pending_.erase(id); };
  }
  void advance(double ms) {
    now_ += ms;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.due > now_) {
        ++it;
        continue;
      }
      std::function<void()> callback = std::move(it->second.callback);
      pending_.erase(it);
      callback();
      it = pending_.begin();
    }
  }
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Timer {
    double due;
    std::function<void()> callback;
  };
  std::map<int, Timer> pending_;
  int next_ = 0;
  double now_ = 0;
};

}  // namespace kovra::testing_timers
