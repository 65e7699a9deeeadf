/*
 * Registers benchmark functions during static initialization, then runs them from main and prints
 * their timings. BENCHMARK adds a Registration to a shared registry, and runAll walks that
 * registry, building a fresh State for each trial and handing it to the function. The range-for
 * loop over the State drives the clock: begin starts it, and the comparison that ends the loop
 * stops it. runAll reads time, items and counters back from the State only after the function
 * returns.
 */
#pragma once
// A small stand-in for Google Benchmark's API, for builds where the library is not
// available (the WebAssembly build: Debian ships Google Benchmark only as a native
// library). It covers what our benchmarks use: State with range/iterations, pause and
// resume, items processed, user counters, Arg/Unit/Iterations/UseManualTime, and
// BENCHMARK_MAIN. `--benchmark_format=json` prints the same JSON shape as the library
// (name, iterations, real_time, time_unit, items_per_second, counters), so one script
// reads both builds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

struct Counter {
  double value = 0;
  Counter(double v = 0) : value(v) {}  // NOLINT: implicit like the library's
  operator double() const { return value; }
};

class State {
 public:
  State(std::int64_t arg, std::int64_t iterations) : arg_(arg), maxIterations_(iterations) {}

  // Marked unused so that `for (auto _ : state)` raises no warning, as with the library.
  struct __attribute__((unused)) Tick {};
  struct Iterator {
    State* state;
    std::int64_t left;
    // Ignores its argument and tests the remaining count instead. The check that finds zero left
    // also stops the clock, so a loop left early by break or return never reaches finish and its
    // last running stretch isn't added to elapsed_.
    bool operator!=(const Iterator&) const {
      if (left > 0) return true;
      state->finish();
      return false;
    }
    void operator++() { --left; }
    Tick operator*() const { return {}; }
  };
  Iterator begin() {
    start_ = clock::now();
    running_ = true;
    return {this, maxIterations_};
  }
  Iterator end() { return {this, 0}; }

  std::int64_t range(int = 0) const { return arg_; }
  std::int64_t iterations() const { return maxIterations_; }
  // Banks the stretch since start_ and clears running_, so a loop that ends while paused isn't
  // charged for the pause. Call it only while the clock runs, or the same stretch is counted
  // twice.
  void PauseTiming() {
    elapsed_ += clock::now() - start_;
    running_ = false;
  }
  void ResumeTiming() {
    start_ = clock::now();
    running_ = true;
  }
  void SetItemsProcessed(std::int64_t items) { items_ = items; }
  // Adds up over the passes, so each call gives the seconds of one pass, not a running total.
  void SetIterationTime(double seconds) { manual_ += seconds; }
  // Records the message only; a non-empty one keeps runAll from trying a larger count.
  void SkipWithError(const char* message) { error_ = message; }

  std::map<std::string, Counter> counters;

  double seconds(bool manual) const {
    return manual ? manual_ : std::chrono::duration<double>(elapsed_).count();
  }
  std::int64_t items() const { return items_; }
  const std::string& error() const { return error_; }

 private:
  using clock = std::chrono::steady_clock;
  void finish() {
    if (running_) elapsed_ += clock::now() - start_;
    running_ = false;
  }
  std::int64_t arg_;
  std::int64_t maxIterations_;
  clock::time_point start_;
  clock::duration elapsed_{};
  bool running_ = false;
  double manual_ = 0;
  std::int64_t items_ = 0;
  std::string error_;
};

namespace internal {

struct Registration {
  std::string name;
  std::function<void(State&)> function;
  std::vector<std::int64_t> args;
  std::int64_t iterations = 0;
  TimeUnit unit = kNanosecond;
  bool manualTime = false;

  // Each call adds one more run of the benchmark. The setters return this so they can be chained
  // after BENCHMARK(...).
  Registration* Arg(std::int64_t arg) {
    args.push_back(arg);
    return this;
  }
  Registration* Iterations(std::int64_t n) {
    iterations = n;
    return this;
  }
  Registration* Unit(TimeUnit u) {
    unit = u;
    return this;
  }
  Registration* UseManualTime() {
    manualTime = true;
    return this;
  }
};

// A function-local static is built on first use, so registrations made by static initializers in
// different source files find it ready, whatever order they run in.
inline std::vector<Registration*>& registry() {
  static std::vector<Registration*> all;
  return all;
}

inline Registration* add(const char* name, void (*function)(State&)) {
  // Allocated singly and never freed, so pointers held by the registry and by BENCHMARK's static
  // variables stay valid as the vector grows.
  auto* registration = new Registration();
  registration->name = name;
  registration->function = function;
  registry().push_back(registration);
  return registration;
}

inline const char* unitName(TimeUnit unit) {
  switch (unit) {
    case kNanosecond: return "ns";
    case kMicrosecond: return "us";
    case kMillisecond: return "ms";
    case kSecond: return "s";
  }
  return "ns";
}

inline double unitScale(TimeUnit unit) {
  switch (unit) {
    case kNanosecond: return 1e9;
    case kMicrosecond: return 1e6;
    case kMillisecond: return 1e3;
    case kSecond: return 1;
  }
  return 1e9;
}

inline int runAll(int argc, char** argv) {
  bool json = false;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--benchmark_format=json") == 0) json = true;
    // 19 is the length of the prefix "--benchmark_filter=". The rest is matched as a plain
    // substring of the name, including its "/arg" suffix.
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
  }
  std::string out = json ? "{\n  \"context\": {\"library\": \"benchmark-lite\"},\n  \"benchmarks\": [\n" : "";
  bool first = true;
  for (Registration* registration : registry()) {
    std::vector<std::int64_t> args = registration->args;
    // Makes a benchmark without arguments run once, with range() giving 0. The name below tests
    // the registered list, not this copy, so it gets no "/0".
    if (args.empty()) args.push_back(0);
    for (std::int64_t arg : args) {
      std::string name = registration->name;
      if (!registration->args.empty()) name += "/" + std::to_string(arg);
      if (!filter.empty() && name.find(filter) == std::string::npos) continue;
      // Without a fixed count, grow the count until a run takes at least half a second.
      std::int64_t iterations = registration->iterations > 0 ? registration->iterations : 1;
      State* state = nullptr;
      for (;;) {
        delete state;
        // Every trial starts from an empty State, so the reported time, items and counters come
        // from the last trial alone.
        state = new State(arg, iterations);
        registration->function(*state);
        double seconds = state->seconds(registration->manualTime);
        if (registration->iterations > 0 || seconds >= 0.5 || iterations >= (1 << 30) || !state->error().empty()) break;
        // Aims a little past the half second. For example, 1000 iterations in 0.25 s give 0.6 /
        // 0.25 = 2.4, cut to 2, plus 1, so 3000 iterations and about 0.75 s. Runs of 0.01 s or
        // less are too short to extrapolate from and simply grow tenfold.
        iterations *= seconds > 0.01 ? static_cast<std::int64_t>(0.6 / seconds) + 1 : 10;
      }
      double seconds = state->seconds(registration->manualTime);
      // Total seconds become time per iteration in the chosen unit: 0.75 s over 3000 iterations in
      // microseconds is 250.
      double perIteration = seconds / static_cast<double>(iterations) * unitScale(registration->unit);
      double itemsPerSecond = seconds > 0 ? static_cast<double>(state->items()) / seconds : 0;
      if (json) {
        char line[256];
        // The comma goes before every entry but the first, since the filter may skip any of those
        // that follow.
        if (!first) out += ",\n";
        first = false;
        std::snprintf(line, sizeof line,
                      "    {\"name\": \"%s\", \"run_type\": \"iteration\", \"iterations\": %lld, \"real_time\": %.6g, "
                      "\"cpu_time\": %.6g, \"time_unit\": \"%s\"",
                      name.c_str(), static_cast<long long>(iterations), perIteration, perIteration,
                      unitName(registration->unit));
        out += line;
        if (state->items() > 0) {
          std::snprintf(line, sizeof line, ", \"items_per_second\": %.6g", itemsPerSecond);
          out += line;
        }
        for (const auto& [key, counter] : state->counters) {
          std::snprintf(line, sizeof line, ", \"%s\": %.6g", key.c_str(), counter.value);
          out += line;
        }
        out += "}";
      } else {
        std::printf("%-48s %12.4g %s  %10lld iterations", name.c_str(), perIteration, unitName(registration->unit),
                    static_cast<long long>(iterations));
        if (state->items() > 0) std::printf("  items/s=%.4g", itemsPerSecond);
        for (const auto& [key, counter] : state->counters) std::printf("  %s=%.4g", key.c_str(), counter.value);
        std::printf("\n");
      }
      delete state;
    }
  }
  if (json) {
    out += "\n  ]\n}\n";
    std::fputs(out.c_str(), stdout);
  }
  return 0;
}

}  // namespace internal

// Portable to WebAssembly, which has no inline assembly: publishing the address through a
// volatile pointer makes the value observable.
inline const void* volatile doNotOptimizeSink = nullptr;
template <typename T>
inline void DoNotOptimize(T const& value) {
  doNotOptimizeSink = &value;
}

// A signal fence restrains only the compiler's reordering of memory accesses and emits no
// processor fence.
inline void ClobberMemory() { std::atomic_signal_fence(std::memory_order_seq_cst); }

}  // namespace benchmark

// Two levels are needed because ## pastes its operands unexpanded. The outer macro lets __LINE__
// become a number first, giving each BENCHMARK line in a file its own variable name.
#define BENCHMARK_LITE_CONCAT2(a, b) a##b
#define BENCHMARK_LITE_CONCAT(a, b) BENCHMARK_LITE_CONCAT2(a, b)
// Ends without a semicolon so that calls such as ->Arg(8)->Unit(benchmark::kMillisecond) can
// follow; the last one's return value initializes the variable.
#define BENCHMARK(function)                                                            \
  static ::benchmark::internal::Registration* BENCHMARK_LITE_CONCAT(benchmark_lite_, __LINE__) = \
      ::benchmark::internal::add(#function, function)
#define BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return ::benchmark::internal::runAll(argc, argv); }
