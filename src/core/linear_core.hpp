// Piecewise-linear interpolation with constant extension beyond the data.
//
// The fit sorts the points by x (stably, only when they are out of order),
// stores one slope per segment and, on a uniform grid, the inverse step, so a
// single query finds its segment in O(1) there. On knots close to evenly
// spaced (linspace's rounded steps) it is guessed from the query's position
// and confirmed by a few comparisons, O(1) where the guess holds; otherwise,
// and where it misses, halving finds it in O(log n) (knot_search.hpp). A
// sorted batch walks the segments once, O(n + m).
//
// NaN where an order is needed: the fit's sort places NaN x values after every
// number (keeping their input order), add_point files a NaN x_new at the end,
// and a NaN query yields NaN. None of these can crash or hang.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"
#include "core/knot_search.hpp"
#include "core/large_pages.hpp"

namespace kestrava {

// Value at q of the fitted data (x, y, slopes); never fails, makes no fitted check.
[[nodiscard]] inline double linear_interpolate_single(
    std::span<const double> x, std::span<const double> y, std::span<const double> slopes,
    std::optional<double> inv_spacing, double q, const std::optional<detail::KnotGuess>& search_guess = std::nullopt) {
  const std::size_t n = x.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  if (n == 1) return y[0];
  if (x[0] >= q) return y[0];
  if (q >= x[n - 1]) return y[n - 1];
  const std::size_t k = inv_spacing ? detail::uniform_index(x[0], *inv_spacing, q, n - 2)
                                    : std::min(detail::knot_search(x, search_guess, q), n - 2);
  return (q - x[k]) * slopes[k] + y[k];
}

// The model's arrays. Large ones are mappings of their own on large pages, so
// that a fresh fit of a million points faults a few pages rather than
// thousands; elements are not zero-filled, as the fit writes each one.
using LinearValues = std::vector<double, detail::LargePageAllocator<double>>;

struct LinearCore {
  std::optional<double> inv_spacing;
  LinearValues x_values;
  LinearValues y_values;
  LinearValues slopes;
  bool fitted = false;
  std::optional<detail::KnotGuess> search_guess;  // of x_values, for the search path
  bool nan_free_knots = false;                    // no NaN among x_values (a sorted batch's grid index)

  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y);
  // The same fit of the caller's arrays, read during the call: every check
  // runs on them in place, and only then are they copied, into the model's
  // own storage when a refit's sizes allow.
  [[nodiscard]] Result<void> fit_from(std::span<const double> x, std::span<const double> y);
  // Inline: the Python call and the C eval sit directly on it.
  [[nodiscard]] Result<double> evaluate_single(double q) const {
    if (!fitted) [[unlikely]]
      return not_fitted();
    return interpolate(q);
  }
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
  [[nodiscard]] Result<void> update_y(std::vector<double> y);
  [[nodiscard]] Result<void> add_point(double x_new, double y_new);

  // The failure of every operation on an unfitted model, out of line.
  [[gnu::cold, nodiscard]] static Result<double> not_fitted();

  [[nodiscard]] double interpolate(double q) const {
    return linear_interpolate_single(x_values, y_values, slopes, inv_spacing, q, search_guess);
  }

 private:
  // After the two length checks: the order check, the reordering, the
  // distinctness check, then the model takes the points.
  [[nodiscard]] Result<void> fit_checked(std::span<const double> x, std::span<const double> y);
};

// The fit's derived values in one pass: slopes[i] = (y[i+1] - y[i]) /
// (x[i+1] - x[i]) for every segment, in lanes that each round like the
// scalar division, and from the same differences the uniform-grid test's
// outcome, inverse_grid_step(x) bit for bit. slopes has x.size() - 1 values
// (none for one point).
[[nodiscard]] std::optional<double> slopes_and_inverse_step(std::span<const double> x, std::span<const double> y,
                                                            std::span<double> slopes);
static_assert(InterpolationCore<LinearCore>);

}  // namespace kestrava
