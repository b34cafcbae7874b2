// Hermite interpolation from values and first derivatives: the one polynomial
// of degree at most 2n - 1 with value y_i and slope dy_i at every x_i, held in
// Newton form over the doubled nodes x_0, x_0, x_1, x_1, ...
//
// The fit computes the diagonal of the 2n x 2n divided-difference table
// (column 1 takes dy_i where two equal nodes meet) with one column of 2n
// doubles updated in place from the bottom: the same divisions on the same
// operands as the full table, O(n^2) time, O(n) memory. Evaluation is nested
// multiplication over the 2n nodes (nested_newton.hpp), and queries outside
// the data are extrapolated by the same polynomial. Repeated abscissae are not
// refused: they give infinite or NaN coefficients, and every query then
// returns an infinity or NaN.
//
// Literature: J. Stoer and R. Bulirsch, Introduction to Numerical Analysis,
// 3rd ed., Springer, 2002, sec. 2.1.5 (Hermite interpolation by divided
// differences over repeated nodes).
#pragma once

#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"

namespace kestrava {

struct HermiteCore {
  std::vector<double> x_values;
  std::vector<double> y_values;
  std::vector<double> dy_values;
  std::vector<double> doubled_nodes;
  std::vector<double> coefficients;
  bool fitted = false;

  // The fit's emptiness check, which the C face makes first.
  [[nodiscard]] static Result<void> check_point_count(std::size_t n);
  // Takes over x, y and dy as x_values, y_values and dy_values.
  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy);
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
};
static_assert(InterpolationCore<HermiteCore>);

}  // namespace kestrava
