// The knots' order check with its NaN scan and the uniform-grid test, O(n)
// each.
#include "core/knot_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/vector_lanes.hpp"

namespace kestrava::detail {

KnotOrder knot_order(std::span<const double> x) {
  constexpr std::size_t kLanes = 2;  // the baseline vector width
  constexpr std::size_t kBlock = 512;
  using Mask = LaneMask<kLanes>;
  const std::size_t n = x.size();
  const double* v = x.data();
  // Lane masks, or-ed: the comparisons' outcomes without a branch on them.
  Mask descent{}, nan{};
  std::size_t i = 1;
  while (i + kLanes <= n) {
    const std::size_t end = std::min(n + 1 - kLanes, i + kBlock);
    for (; i < end; i += kLanes) {
      const Lanes<kLanes> lo = load_lanes<kLanes>(v + i - 1), hi = load_lanes<kLanes>(v + i);
      descent |= lo >= hi;
      nan |= hi != hi;
    }
    if (any_lane<kLanes>(descent)) return {.increasing = false, .has_nan = any_lane<kLanes>(nan)};
  }
  bool tail_descent = false, tail_nan = n > 0 && v[0] != v[0];
  for (; i < n; ++i) {
    tail_descent |= v[i - 1] >= v[i];
    tail_nan |= v[i] != v[i];
  }
  return {.increasing = !tail_descent, .has_nan = tail_nan || any_lane<kLanes>(nan)};
}

std::optional<double> uniform_grid_step(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 3) return std::nullopt;
  const double h = x[1] - x[0];
  if (!(h > 0.0) || !std::isfinite(h)) return std::nullopt;
  const double tol = std::fabs(h) * 1e-10 + std::numeric_limits<double>::epsilon();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d = std::fabs((x[i + 1] - x[i]) - h);
    if (d > tol) return std::nullopt;  // NaN compares false and passes
  }
  return h;
}

}  // namespace kestrava::detail
