// Piecewise-linear interpolation with constant extension beyond the data.
//
// The fit sorts the points by x (stably, only when they are out of order),
// stores one slope per segment and, on a uniform grid, the inverse step, so a
// single query finds its segment in O(1) there and by binary search
// otherwise. A sorted batch walks the segments once, O(n + m).
//
// NaN where an order is needed: the fit's sort places NaN x values after every
// number (keeping their input order), add_point files a NaN x_new at the end,
// and a NaN query yields NaN. None of these can crash or hang.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/core_error.hpp"

namespace kestrava {

namespace linear_detail {

// Segment of q on a uniform grid: floor((q - x0) * inv_spacing), saturated to
// the unsigned 64-bit range (negative and NaN give 0), capped at last_segment.
// For t > 0 truncation equals floor, so no rounding call is needed; anything
// at or beyond last_segment saturates to it before the integer conversion.
inline std::size_t uniform_segment(double x0, double inv_spacing, double q, std::size_t last_segment) {
  const double t = (q - x0) * inv_spacing;
  if (!(t > 0.0)) return 0;
  if (!(t < static_cast<double>(last_segment))) return last_segment;
  const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(t));
  return index < last_segment ? index : last_segment;
}

// Largest k with x[k] <= q, for q above x[0], kept within [0, last_segment].
// Branch-free halving: the compare becomes a conditional move, so shuffled
// queries pay no mispredictions. The loop runs ceil(log2 n) times whatever
// the comparisons say, so NaN in q or in x only decides the segment.
inline std::size_t search_segment(std::span<const double> x, double q, std::size_t last_segment) {
  const double* base = x.data();
  std::size_t len = x.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    base = base[half] <= q ? base + half : base;
    len -= half;
  }
  const auto k = static_cast<std::size_t>(base - x.data());
  return k < last_segment ? k : last_segment;
}

}  // namespace linear_detail

// Value at q of the fitted data (x, y, slopes); never fails, makes no fitted check.
inline double linear_interpolate_single(std::span<const double> x, std::span<const double> y,
                                        std::span<const double> slopes,
                                        std::optional<double> inv_spacing, double q) {
  const std::size_t n = x.size();
  if (n == 0) return NAN;
  if (n == 1) return y[0];
  if (x[0] >= q) return y[0];
  if (q >= x[n - 1]) return y[n - 1];
  const std::size_t k = inv_spacing ? linear_detail::uniform_segment(x[0], *inv_spacing, q, n - 2)
                                    : linear_detail::search_segment(x, q, n - 2);
  return (q - x[k]) * slopes[k] + y[k];
}

struct LinearCore {
  std::optional<double> inv_spacing;
  std::vector<double> x_values;
  std::vector<double> y_values;
  std::vector<double> slopes;
  bool fitted = false;

  Result<void> fit(std::vector<double> x, std::vector<double> y);
  // Inline: the Python call and the C eval sit directly on it.
  Result<double> evaluate_single(double q) const {
    if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
    return interpolate(q);
  }
  Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
  Result<void> update_y(std::vector<double> y);
  Result<void> add_point(double x_new, double y_new);

  double interpolate(double q) const {
    return linear_interpolate_single(x_values, y_values, slopes, inv_spacing, q);
  }
};

}  // namespace kestrava
