// Chebyshev interpolation on a fixed closed interval [x_min, x_max] from the
// function's values at the model's own n nodes, the Chebyshev points of the
// first kind mapped onto the interval (descending; neither end is a node).
//
// Construction places the nodes with one cosine per symmetric pair; the fit is
// a discrete Chebyshev transform, one cosine and one pass over the degrees per
// pair, O(n^2). A query is mapped to t in [-1, 1] and the series summed there
// by Clenshaw's recurrence, O(n), or by the direct sum of the terms, each T_j
// formed afresh, O(n^2). No extrapolation: a query outside the interval is an
// error; the ends belong to it, and a NaN query (or any query against a NaN
// bound) is never outside, so it evaluates to whatever the arithmetic gives.
//
// The batch of the Clenshaw method maps with one multiplication and one
// addition per point and runs blocks of 32, 16, 8 and 4 points side by side;
// each block is range-checked as a whole before anything of it is written.
// Given the same t, a block value equals the single Clenshaw value bit for bit;
// the batch's t may differ from the single mapping's in the last bits.
//
// Literature: C. W. Clenshaw, A note on the summation of Chebyshev series,
// Math. Tables Aids Comput. 9 (1955) 118-120; J. C. Mason and D. C. Handscomb,
// Chebyshev Polynomials, Chapman & Hall/CRC, 2003 (interpolation at the
// Chebyshev points and the discrete transform).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"

namespace kestrava {

// The series c_0 T_0(t) + ... + c_{n-1} T_{n-1}(t) at t.
// Clenshaw: b_k = ((t + t) * b_{k+1} + c_k) - b_{k+2} from k = n - 1 down to 0,
// value b_0 - t * b_1.
[[nodiscard]] double chebyshev_clenshaw(std::span<const double> coefficients, double t);
// Direct: sum over j ascending of T_j(t) * c_j, T_j rebuilt from T_0, T_1.
[[nodiscard]] double chebyshev_direct(std::span<const double> coefficients, double t);

// out[i] = chebyshev_clenshaw(coefficients, t[i]) bit for bit, for every i;
// no checks, no failure. The points advance through the coefficients together.
void chebyshev_evaluate_clenshaw32(std::span<double, 32> out, std::span<const double> coefficients,
                                   std::span<const double, 32> t);
void chebyshev_evaluate_clenshaw16(std::span<double, 16> out, std::span<const double> coefficients,
                                   std::span<const double, 16> t);
void chebyshev_evaluate_clenshaw8(std::span<double, 8> out, std::span<const double> coefficients,
                                  std::span<const double, 8> t);
void chebyshev_evaluate_clenshaw4(std::span<double, 4> out, std::span<const double> coefficients,
                                  std::span<const double, 4> t);

// A usable model comes from create(); a default-constructed one is only a
// placeholder for a face to assign a created model to (no nodes, n_points 0).
struct ChebyshevCore {
  std::vector<double> nodes;         // descending, nodes[0] nearest x_max
  std::vector<double> coefficients;  // empty until fitted, then n_points values
  double x_min = 0.0;
  double x_max = 0.0;
  std::uint64_t n_points = 0;
  bool use_clenshaw = true;
  bool fitted = false;

  // The largest node count whose array can be sized: its byte count fits in
  // a ptrdiff_t, the bound of every object's size.
  static constexpr std::uint64_t kMaxNodes = static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double);

  // Fails with "n_points must be positive", then "x_min must be less than
  // x_max" (a NaN bound passes), then "n_points must be at most {}" with
  // kMaxNodes when the node array cannot even be sized. A node array that
  // can be sized but not had is memory exhaustion: std::bad_alloc, like any
  // failed allocation.
  [[nodiscard]] static Result<ChebyshevCore> create(std::uint64_t n_points, double x_min, double x_max,
                                                    bool use_clenshaw);

  // y[k] is the value at nodes[k]. Replaces the coefficients; reads neither
  // the nodes nor the interval, so the coefficients depend on y and n only.
  [[nodiscard]] Result<void> fit(std::span<const double> y);
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  // Reads use_clenshaw once. A point outside fails the call: with the direct
  // method every earlier point stays written; with Clenshaw every earlier
  // block stays written and the failing block and all after it are untouched.
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
};
static_assert(InterpolationCore<ChebyshevCore>);

}  // namespace kestrava
