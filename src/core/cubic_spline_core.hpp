// Cubic spline interpolation: one cubic per interval, C2 at every knot.
//
// Four or more points take the not-a-knot end conditions (the third derivative
// is also continuous at the second and second-to-last knot), so any cubic is
// reproduced; three points give one parabola, two a straight line. The interior
// second derivatives solve a tridiagonal system by the Thomas algorithm, O(n).
// A query takes the piece starting at the largest knot at or below it: O(1) on
// a uniform grid, O(1) where the guess of the knot from its position holds on
// knots close to evenly spaced, and O(log n) by halving otherwise
// (knot_search.hpp); a sorted batch walks the pieces once, O(n + m).
//
// Range: queries at or beyond the end knots are extrapolated with the first or
// last cubic, never clamped. A NaN query yields NaN on every path: the binary
// search runs a fixed number of halvings whatever its comparisons say, and a
// NaN query is unordered against every knot, so it lands on piece 0.
//
// Literature: C. de Boor, A Practical Guide to Splines, rev. ed., Springer,
// 2001, ch. IV (cubic spline interpolation and its end conditions, not-a-knot
// among them).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"
#include "core/knot_search.hpp"
#include "core/large_pages.hpp"

namespace kestrava {

// ((d·t + c)·t + b)·t + a with t = x - x_start.
struct SplineSegment {
  double a;  // value at x_start
  double b;  // first derivative at x_start
  double c;  // half the second derivative at x_start
  double d;  // a sixth of the third derivative
  double x_start;
};

using SplineSegments = std::vector<SplineSegment, detail::LargePageAllocator<SplineSegment>>;

struct CubicSplineCore {
  std::optional<double> inv_spacing;
  std::vector<double> x_values;
  SplineSegments segments;  // piece i spans [x_values[i], x_values[i + 1]]
  bool fitted = false;
  std::optional<detail::KnotGuess> search_guess;  // of x_values, for the search path
  bool nan_free_knots = false;                    // no NaN among x_values (a sorted batch's grid index)

  // The fit's point-count check (at least 2), which the C face makes first.
  [[nodiscard]] static Result<void> check_point_count(std::size_t n);
  // Takes over x as x_values; y goes into the pieces' a values.
  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y);
  // The same fit of the caller's arrays, read during the call: the same
  // checks in the same order and the same model, with x copied as the pieces
  // are built instead of in a pass of its own.
  [[nodiscard]] Result<void> fit_from(std::span<const double> x, std::span<const double> y);
  // Value of the fitted spline at x; no fitted check, never fails.
  [[nodiscard]] double eval_internal(double x) const;
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;

 private:
  // The three checks of the fit in their order; the knots' order and NaN scan on success.
  [[nodiscard]] static Result<detail::KnotOrder> check_fit(std::span<const double> x, std::span<const double> y);
  // After the pieces and x_values: the grid step, the search guess, fitted.
  void install(const detail::KnotOrder& order);
};
static_assert(InterpolationCore<CubicSplineCore>);

}  // namespace kestrava
