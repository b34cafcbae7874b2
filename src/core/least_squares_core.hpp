// Least-squares polynomial of a fixed degree d over all data points, with its
// coefficient of determination R².
//
// The fit sums the powers of the raw abscissae (no centring, no scaling),
// S_k = sum x_i^k for k <= 2d and T_k = sum y_i x_i^k for k <= d, in point
// order, O(n d), and solves the (d+1) x (d+1) normal equations S_{r+c} c = T
// by dense Gaussian elimination, O(d^3). Ill-conditioning shows only as the
// solver's absolute pivot threshold. Evaluation is nested multiplication from
// the start value 0.0, O(d) per query, with no range: the polynomial is
// extrapolated everywhere, and an infinite or NaN query gives NaN. The batch
// runs groups of 8 and 4 queries and equals the single evaluation bit for bit.
//
// Values are never checked; NaN and infinities flow into the sums, the solve
// and the results. Nothing here needs an order of the data.
//
// Literature: Å. Björck, Numerical Methods for Least Squares Problems, SIAM,
// 1996 (the normal equations and their conditioning).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"

namespace kestrava {

struct LeastSquaresCore {
  std::vector<double> x_values;
  std::vector<double> y_values;
  std::vector<double> coefficients;  // c_0 first: c_0 + c_1 x + ... + c_d x^d
  std::uint64_t degree = 0;
  bool fitted = false;

  // Any degree is accepted; only the fit finds out whether the data support it.
  explicit LeastSquaresCore(std::uint64_t polynomial_degree) : degree(polynomial_degree) {}

  // Takes over x and y; needs more points than the degree.
  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y);
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
  // R² of the fitted polynomial on the stored data, computed afresh each call.
  [[nodiscard]] Result<double> r_squared() const;
};
static_assert(InterpolationCore<LeastSquaresCore>);

}  // namespace kestrava
