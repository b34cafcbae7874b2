// Knot searches and indices of the models over ordered knots (linear,
// quadratic, cubic spline), with one contract for all of them.
//
// Knots are the x values as a fit stored them: ascending, except that the
// fits' order tests let NaN through, so a NaN may stand among them. Queries
// are any double. Nothing here fails, allocates or loops on a comparison's
// outcome, so NaN, in a query or among the knots, never hangs a search and
// never takes an index out of its bounds.
//
//  - is_non_decreasing: whether a batch counts as sorted (every query >= the
//    one before it, as ordered doubles: a NaN anywhere after the first query
//    makes it unsorted). O(m), stops at the first descent.
//  - inverse_grid_step: 1/h of a uniform grid (uniform_grid_step), which the
//    three models keep as inv_spacing; nothing otherwise.
//  - uniform_index: the cell of q on a uniform grid, floor((q - x0) * inv)
//    converted to an unsigned 64-bit index with saturation (a negative, zero
//    or NaN value gives 0; 2^64 and above give 2^64 - 1), then at most cap
//    (below 2^63, as every array index is). Always in [0, cap]. O(1).
//  - halving_search: over n >= 1 knots, exactly ceil(log2 n) halvings whatever
//    the comparisons say; a step moves to its probe when x[probe] <= q, an
//    ordered comparison that is false for NaN. Always in [0, n - 1]; on knots
//    without NaN it is the largest k with x[k] <= q, or 0 when q is below
//    x[0] or NaN. O(log n).
//  - orders_before: the strict weak order of the sorts and insertions that
//    must place NaN: ascending, NaN after every number.
//
// uniform_index and halving_search are the linear model's fast forms; the
// straightforward forms of the same rules stay beside them as the references
// the tests compare them with, bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "core/core_trait.hpp"

namespace kestrava::detail {

[[nodiscard]] inline bool is_non_decreasing(std::span<const double> xs) {
  bool sorted = true;
  for (std::size_t i = 1; i < xs.size() && sorted; ++i) sorted = xs[i] >= xs[i - 1];
  return sorted;
}

[[nodiscard]] inline std::optional<double> inverse_grid_step(std::span<const double> x) {
  if (const std::optional<double> h = uniform_grid_step(x)) return 1.0 / *h;
  return std::nullopt;
}

// Without floor and without the saturation: for t > 0 truncation is floor,
// and every t from 2^63 on (infinity included) lies beyond any cap that
// indexes an array, so it gives cap as the saturated floor would; below 2^63
// the conversion through int64 is defined and exact. Needs cap < 2^63.
[[nodiscard]] inline std::size_t uniform_index(double x0, double inv_spacing, double q, std::size_t cap) {
  const double t = (q - x0) * inv_spacing;
  if (!(t > 0.0)) return 0;
  if (!(t < 0x1p63)) return cap;
  const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(t));
  return index < cap ? index : cap;
}

// The rule as stated: floor, then saturation, then the cap.
[[nodiscard]] inline std::size_t uniform_index_reference(double x0, double inv_spacing, double q,
                                                         std::size_t cap) {
  const double k = std::floor((q - x0) * inv_spacing);
  if (!(k > 0.0)) return 0;
  const std::uint64_t index =
      k >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(k);
  return index < cap ? static_cast<std::size_t>(index) : cap;
}

// Branch-free: the comparison becomes a conditional move, so shuffled
// queries pay no mispredictions.
[[nodiscard]] inline std::size_t halving_search(std::span<const double> x, double q) {
  const double* base = x.data();
  std::size_t len = x.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    base = base[half] <= q ? base + half : base;
    len -= half;
  }
  return static_cast<std::size_t>(base - x.data());
}

// The halving as stated, on indices.
[[nodiscard]] inline std::size_t halving_search_reference(std::span<const double> x, double q) {
  std::size_t base = 0;
  std::size_t size = x.size();
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (q >= x[mid]) base = mid;
    size -= half;
  }
  return base;
}

// Plain < is no strict weak order once NaN is present, and std::sort may then
// run past the ends of its range.
[[nodiscard]] inline bool orders_before(double a, double b) {
  return a < b || (std::isnan(b) && !std::isnan(a));
}

}  // namespace kestrava::detail
