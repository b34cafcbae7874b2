// The Newton form shared by the Newton and Hermite models (Hermite's is
// Newton's over the doubled nodes): its coefficients by the divided-difference
// recurrence, and nested evaluation.
//
// The recurrence: column j of the table is (c[r] - c[r-1]) / (z[r] - z[r-j])
// over column j - 1, rows r >= j; the coefficients are the table's diagonal.
//
// With m coefficients c and nodes z: p = c[m-1], then p = p*(x - z[k]) + c[k]
// for k = m-2 down to 0; m - 1 steps per query, no allocation, no range check,
// so queries outside the data extrapolate by the same polynomial.
//
// The batch runs blocks of 8 queries, then one of 4, then singles; a block
// walks the coefficients once and advances all its lanes per step (several
// blocks share a pass at the wider vector widths, vector_kernels.hpp). Each
// lane performs exactly the single evaluation's subtraction, product and sum
// in the same order, and vector lanes round like scalars (the build forbids
// contraction into fused multiply-add), so every batch value equals the
// single evaluation bit for bit.
//
// Literature: J. Stoer and R. Bulirsch, Introduction to Numerical Analysis,
// 3rd ed., Springer, 2002, sec. 2.1.3.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "core/vector_kernels.hpp"

namespace kestrava::detail {

// Columns first ... m-1 of the table over nodes z, in place, m = c.size():
// on entry c[r] holds column first - 1 in rows r >= first - 1, on return c[j]
// is the diagonal entry of column j. Rows go from the bottom up, so c[r - 1]
// still holds the previous column when c[r] is formed. Needs first >= 1.
inline void divided_differences(std::span<double> c, std::span<const double> z, std::size_t first) {
  const std::size_t m = c.size();
  for (std::size_t j = first; j < m; ++j) {
    for (std::size_t r = m - 1; r >= j; --r) c[r] = (c[r] - c[r - 1]) / (z[r] - z[r - j]);
  }
}

// Value at x of the Newton form (coeffs, nodes); coeffs.size() nodes are read.
// An empty form gives NaN.
[[nodiscard]] inline double nested_eval(std::span<const double> coeffs, std::span<const double> nodes, double x) {
  const std::size_t m = coeffs.size();
  if (m == 0) return std::numeric_limits<double>::quiet_NaN();
  const double* c = coeffs.data();
  const double* z = nodes.data();
  double p = c[m - 1];
  for (std::size_t k = m - 1; k-- > 0;) {
    const double d = x - z[k];
    const double t = p * d;
    p = t + c[k];
  }
  return p;
}

// out[i] = nested_eval(coeffs, nodes, xs[i]) for every i; out.size() == xs.size().
// The blocks go to the vector kernels; the last count % 4 queries are singles.
inline void nested_fill(std::span<const double> coeffs, std::span<const double> nodes, std::span<const double> xs,
                        std::span<double> out) {
  const std::size_t count = xs.size();
  std::size_t i = 0;
  if (!coeffs.empty()) {
    i = vector_kernels().nested_blocks(coeffs.data(), nodes.data(), coeffs.size(), xs.data(), out.data(), count);
  }
  for (; i < count; ++i) out[i] = nested_eval(coeffs, nodes, xs[i]);
}

}  // namespace kestrava::detail
