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

namespace {

// The quadratic model's cells for the batch ladder (knot_search.hpp): window
// w through knots w, w + 1, w + 2, named by the count of knots at or below
// q; the first and last windows extend beyond the data, so no query is held.
struct QuadraticCells {
  std::span<const double> knots;
  const double* X;
  const double* A;
  std::size_t n;
  std::size_t last;  // window
  double x_first;

  double value(std::size_t w, double q) const { return window_value(A + 3 * w, q); }
  std::size_t window(double q, std::size_t k) const { return window_of_count(count_at(knots, k, q), last); }

  // Sorted: the walk keeps the count of the binary search, so on a
  // non-uniform grid every value equals the single evaluation bit for bit;
  // on a uniform grid a query at a knot may land one window off the float
  // index.
  static bool low(double) { return false; }
  double at_low(double q) const { return value(0, q); }
  static bool high(double) { return false; }
  double at_high(double q) const { return value(last, q); }
  static bool below(double knot, double q) { return knot <= q; }
  static constexpr std::size_t first_count = 0;
  std::size_t count_cap = n;
  std::size_t walk(std::size_t c, double q) const {
    while (c < n && q >= X[c]) ++c;
    return c;
  }
  double counted(double q, std::size_t c) const { return value(window_of_count(c, last), q); }

  // Unsorted: exactly the single evaluation.
  double uniform(double q, double inv) const { return value(uniform_window(x_first, inv, q, last), q); }
  double guessed(double q, const detail::KnotGuess& guess) const {
    return value(window(q, detail::guessed_search(knots, guess, q)), q);
  }
  std::size_t ahead_last = n - 1;
  static void ahead(std::size_t) {}  // nothing fetched ahead
  static void uniform_ahead(std::size_t) {}
  void group_ahead(double q, std::size_t k) const { __builtin_prefetch(A + 3 * window(q, k)); }
  double grouped(double q, std::size_t k) const { return value(window(q, k), q); }
  double halved(double q) const { return value(window(q, detail::halving_search(knots, q)), q); }
};

}  // namespace

Result<void> QuadraticCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  const std::size_t n = x_values.size();
  const QuadraticCells cells{
      .knots = x_values, .X = x_values.data(), .A = coefficients.data(), .n = n, .last = n - 3, .x_first = x_values[0]};
  detail::search_batch({x_values, inv_spacing, search_guess, nan_free_knots}, cells, xs, out);
  return {};
}

}  // namespace kestrava
