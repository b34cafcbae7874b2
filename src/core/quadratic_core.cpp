// Quadratic model: window fit by Cramer's rule, window choice by uniform index,
// binary search or a forward walk, and nested evaluation in absolute x.
#include "core/quadratic_core.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "core/core_trait.hpp"
#include "core/knot_search.hpp"

namespace kestrava {

namespace {

// Window of q on a uniform grid: k = floor((q - x0) * inv_spacing) saturated;
// k <= 0 or NaN gives window 0, otherwise k - 1 capped at last_window. The
// index capped at last_window + 1 is min(k, last_window + 1), so one less is
// the window.
std::size_t uniform_window(double x0, double inv_spacing, double q, std::size_t last_window) {
  const std::size_t k = detail::uniform_index(x0, inv_spacing, q, last_window + 1);
  return k == 0 ? 0 : k - 1;
}

// Window from c, the number of knots at or below q: max(c - 2, 0) capped.
std::size_t window_of_count(std::size_t c, std::size_t last_window) {
  if (c < 2) return 0;
  return c - 2 < last_window ? c - 2 : last_window;
}

// Number of knots x[i] with q >= x[i]: the halving search ends on the last
// knot at or below q, or on knot 0 with q below it (or NaN), which the final
// comparison tells apart.
std::size_t count_at(std::span<const double> x, std::size_t base, double q) { return q >= x[base] ? base + 1 : base; }

std::size_t count_at_or_below(std::span<const double> x, const std::optional<detail::KnotGuess>& guess, double q) {
  return count_at(x, detail::knot_search(x, guess, q), q);
}

double window_value(const double* a, double x) { return (a[2] * x + a[1]) * x + a[0]; }

}  // namespace

Result<void> QuadraticCore::check_point_count(std::size_t n) {
  if (n < 3) return fail("Quadratic interpolation requires at least 3 data points");
  return {};
}

Result<void> QuadraticCore::fit(std::vector<double> x, std::vector<double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return checked;
  const std::size_t n = x.size();
  if (auto checked = check_point_count(n); !checked) return checked;
  const detail::KnotOrder order = detail::knot_order(x);
  if (auto checked = check_strictly_increasing(order); !checked) return checked;

  std::vector<double> coef;
  coef.reserve(3 * (n - 2));
  for (std::size_t w = 0; w + 2 < n; ++w) {
    const double x0 = x[w], x1 = x[w + 1], x2 = x[w + 2];
    const double y0 = y[w], y1 = y[w + 1], y2 = y[w + 2];
    const double x0s = x0 * x0, x1s = x1 * x1, x2s = x2 * x2;
    // det: the Vandermonde determinant expanded along the row of x0, equal to
    // (x1 - x0)(x2 - x0)(x2 - x1); p, q, s: the cofactors of the constant column.
    const double p = x1 * x2s - x2 * x1s;
    const double det = (p - x0 * (x2s - x1s)) + x0s * (x2 - x1);
    double a0, a1, a2;
    if (std::fabs(det) < 1e-12) {  // NaN det is not below: Cramer's rule then gives NaN
      a1 = (y1 - y0) / (x1 - x0);
      a0 = y0 - x0 * a1;
      a2 = 0.0;
    } else {
      const double q = x0 * x2s - x2 * x0s;
      const double s = x0 * x1s - x1 * x0s;
      a0 = ((y0 * p - y1 * q) + y2 * s) / det;
      a1 = ((y0 * x1s - y1 * x0s) + ((y1 * x2s - y2 * x1s) - (y0 * x2s - y2 * x0s))) / det;
      a2 = ((x2 - x1) * y0 + ((x1 * y2 - x2 * y1) - x0 * (y2 - y1))) / det;
    }
    coef.push_back(a0);
    coef.push_back(a1);
    coef.push_back(a2);
  }

  inv_spacing = detail::inverse_grid_step(x);
  search_guess = detail::guess_unless_uniform(x, inv_spacing, order.has_nan);
  nan_free_knots = !order.has_nan;
  x_values = std::move(x);
  coefficients = std::move(coef);
  fitted = true;
  return {};
}

double QuadraticCore::eval_internal(double x) const {
  const std::size_t last = x_values.size() - 3;
  const std::size_t w = inv_spacing ? uniform_window(x_values[0], *inv_spacing, x, last)
                                    : window_of_count(count_at_or_below(x_values, search_guess, x), last);
  return window_value(&coefficients[3 * w], x);
}

Result<double> QuadraticCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  return eval_internal(x);
}

Result<void> QuadraticCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  const std::size_t m = xs.size();
  const std::size_t n = x_values.size();
  const std::size_t last = n - 3;
  const double* X = x_values.data();
  const double* A = coefficients.data();

  if (detail::is_non_decreasing(xs)) {
    // The walk keeps the count of the binary search, so on a non-uniform grid
    // every value equals the single evaluation bit for bit; on a uniform grid
    // a query at a knot may land one window off the float index.
    // On a uniform grid without NaN the count is the grid's index, confirmed,
    // where it holds (the walk's varying steps cost a misprediction a query).
    const bool by_index = inv_spacing && nan_free_knots;
    const double x0 = X[0], inv = by_index ? *inv_spacing : 0.0;
    std::size_t c = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const double q = xs[i];
      std::optional<std::size_t> at_or_below;
      if (by_index) {
        at_or_below = detail::confirmed_count(x_values, detail::uniform_index(x0, inv, q, n - 1) + 1,
                                              [q](double knot) { return knot <= q; });
      }
      if (at_or_below) {
        c = *at_or_below;
      } else {
        while (c < n && q >= X[c]) ++c;
      }
      out[i] = window_value(A + 3 * window_of_count(c, last), q);
    }
    return {};
  }
  // Unsorted: each query is the single evaluation, bit for bit, in one loop
  // per kind of search, so that no query chooses again.
  auto each = [&](auto&& window) {
    for (std::size_t i = 0; i < m; ++i) out[i] = window_value(A + 3 * window(xs[i]), xs[i]);
  };
  const std::span<const double> knots = x_values;
  if (inv_spacing) {
    const double x0 = X[0], inv = *inv_spacing;
    each([=](double q) { return uniform_window(x0, inv, q, last); });
  } else if (search_guess) {
    const detail::KnotGuess guess = *search_guess;
    each([&](double q) { return window_of_count(count_at(knots, detail::guessed_search(knots, guess, q), q), last); });
  } else if (n >= detail::kGroupSearchKnots) {
    // Knots beyond the caches: the searches of a group of queries overlap
    // their misses, and so do the reads of their windows.
    const auto window = [&](std::size_t i, std::size_t k) { return window_of_count(count_at(knots, k, xs[i]), last); };
    detail::grouped_halving_search(
        knots, xs, [&](std::size_t i, std::size_t k) { __builtin_prefetch(A + 3 * window(i, k)); },
        [&](std::size_t i, std::size_t k) { out[i] = window_value(A + 3 * window(i, k), xs[i]); });
  } else {
    each([&](double q) { return window_of_count(count_at(knots, detail::halving_search(knots, q), q), last); });
  }
  return {};
}

}  // namespace kestrava
