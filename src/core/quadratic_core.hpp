// Piecewise-quadratic interpolation over overlapping three-point windows.
//
// Window w is the exact parabola a0 + a1·x + a2·x² (absolute x) through knots
// w, w + 1, w + 2, solved by Cramer's rule in O(1); a window whose Vandermonde
// determinant is below 1e-12 in magnitude falls back to the line through its
// first two points. The fit is O(n). A query takes the window centred on the
// largest knot at or below it: O(1) on a uniform grid, O(1) where the guess
// of the knot from its position holds on knots close to evenly spaced, and
// O(log n) by halving otherwise (knot_search.hpp); a sorted batch walks the
// knots once, O(n + m).
//
// Range: queries outside the data are extrapolated with the first or last
// window; no query is ever refused. A NaN query compares false against every
// knot and is answered by window 0, which gives NaN.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"
#include "core/knot_search.hpp"

namespace kestrava {

struct QuadraticCore {
  std::optional<double> inv_spacing;
  std::vector<double> x_values;
  std::vector<double> coefficients;  // a0, a1, a2 of window w at 3w, 3w + 1, 3w + 2
  bool fitted = false;
  std::optional<detail::KnotGuess> search_guess;  // of x_values, for the search path
  bool nan_free_knots = false;                    // no NaN among x_values (a sorted batch's grid index)

  // The fit's point-count check (at least 3), which the C face makes first.
  [[nodiscard]] static Result<void> check_point_count(std::size_t n);
  // Takes over x as x_values; y only feeds the coefficients.
  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y);
  // Value of the fitted model at x; no fitted check, never fails.
  [[nodiscard]] double eval_internal(double x) const;
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
};
static_assert(InterpolationCore<QuadraticCore>);

}  // namespace kestrava
