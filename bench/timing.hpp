// Timing helper shared by the C++ benchmarks: the fastest of several runs,
// in nanoseconds per query.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace bench {

template <class Fn>
double best_ns_per_query(Fn&& fn, int runs, std::size_t queries) {
  using Clock = std::chrono::steady_clock;
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  return best / static_cast<double>(queries);
}

}  // namespace bench
