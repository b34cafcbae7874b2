// Nested evaluation of a polynomial in Newton form, shared by the Newton and
// Hermite models (Hermite's is Newton's over the doubled nodes).
//
// With m coefficients c and nodes z: p = c[m-1], then p = p*(x - z[k]) + c[k]
// for k = m-2 down to 0; m - 1 steps per query, no allocation, no range check,
// so queries outside the data extrapolate by the same polynomial.
//
// The batch runs blocks of 8 queries, then one of 4, then singles; a block
// walks the coefficients once and advances all its lanes per step. Each lane
// performs exactly the single evaluation's subtraction, product and sum in the
// same order, and vector lanes round like scalars (the build forbids
// contraction into fused multiply-add), so every batch value equals the single
// evaluation bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace kestrava::nested_detail {

// W queries side by side. Plain per-lane arrays with a fixed W: GCC keeps the
// lanes in vector registers across the k loop (GCC's generic vector types
// wider than the target's registers spill them to the stack every step).
template <std::size_t W>
inline void nested_block(const double* c, const double* z, std::size_t m, const double* xs,
                         double* out) {
  double x[W], p[W];
  // All queries are read before any output is written, so xs may be out itself.
  for (std::size_t l = 0; l < W; ++l) {
    x[l] = xs[l];
    p[l] = c[m - 1];
  }
  for (std::size_t k = m - 1; k-- > 0;) {
    const double zk = z[k];
    const double ck = c[k];
    for (std::size_t l = 0; l < W; ++l) {
      const double d = x[l] - zk;
      const double t = p[l] * d;
      p[l] = t + ck;
    }
  }
  for (std::size_t l = 0; l < W; ++l) out[l] = p[l];
}

}  // namespace kestrava::nested_detail

namespace kestrava {

// Value at x of the Newton form (coeffs, nodes); coeffs.size() nodes are read.
// An empty form gives NaN.
inline double nested_eval(std::span<const double> coeffs, std::span<const double> nodes, double x) {
  const std::size_t m = coeffs.size();
  if (m == 0) return NAN;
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
inline void nested_fill(std::span<const double> coeffs, std::span<const double> nodes,
                        std::span<const double> xs, std::span<double> out) {
  const std::size_t m = coeffs.size();
  const std::size_t count = xs.size();
  std::size_t i = 0;
  if (m != 0) {
    const double* c = coeffs.data();
    const double* z = nodes.data();
    for (; count - i >= 8; i += 8) {
      nested_detail::nested_block<8>(c, z, m, xs.data() + i, out.data() + i);
    }
    if (count - i >= 4) {
      nested_detail::nested_block<4>(c, z, m, xs.data() + i, out.data() + i);
      i += 4;
    }
  }
  for (; i < count; ++i) out[i] = nested_eval(coeffs, nodes, xs[i]);
}

}  // namespace kestrava
