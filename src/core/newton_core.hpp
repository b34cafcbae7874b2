// Newton divided-difference interpolation: the one polynomial of degree at
// most n - 1 through n points, held as the abscissae in the caller's order and
// the n divided differences f[x_0..x_k].
//
// The fit builds the divided differences in place in one buffer of n doubles,
// n(n-1)/2 division steps, O(n^2); evaluation is nested multiplication, n - 1
// steps per query (see nested_newton.hpp). Queries outside the data are
// extrapolated by the same polynomial. Repeated abscissae are not refused:
// they give infinite or NaN coefficients, and every query then returns an
// infinity or NaN.
//
// Literature: J. Stoer and R. Bulirsch, Introduction to Numerical Analysis,
// 3rd ed., Springer, 2002, sec. 2.1.3 (Newton's formula, divided differences).
#pragma once

#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"

namespace kestrava {

struct NewtonCore {
  std::vector<double> x_values;
  std::vector<double> coefficients;
  bool fitted = false;

  // Takes over x as x_values and consumes y (its buffer becomes the table).
  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y);
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
};
static_assert(InterpolationCore<NewtonCore>);

}  // namespace kestrava
