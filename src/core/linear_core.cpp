// Linear model: fit, batch evaluation, y update and point insertion.
#include "core/linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "core/core_trait.hpp"
#include "core/number_format.hpp"
#include "core/vector_lanes.hpp"

namespace kestrava {

namespace {

double slope(double x0, double y0, double x1, double y1) { return (y1 - y0) / (x1 - x0); }

// s[i] for every segment of (x, y); s holds x.size() - 1 values.
void slopes_into(std::span<const double> x, std::span<const double> y, std::span<double> s) {
  for (std::size_t i = 0; i + 1 < x.size(); ++i) s[i] = slope(x[i], y[i], x[i + 1], y[i + 1]);
}

}  // namespace

Result<double> LinearCore::not_fitted() { return fail(CoreError::NotFitted{kHintFitXY}); }

// The model's arrays are of their own kind, so handed-over vectors are
// copied as the caller's arrays are.
Result<void> LinearCore::fit(std::vector<double> x, std::vector<double> y) { return fit_from(x, y); }

Result<void> LinearCore::fit_from(std::span<const double> x, std::span<const double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return checked;
  if (auto checked = check_xy_not_empty(x.size()); !checked) return checked;
  return fit_checked(x, y);
}

namespace {

// The order check where NaN stands among the x values: neighbours are
// compared, and a pair holding a NaN is never out of order; each number is
// also compared with the last number before a run of NaNs, so that a NaN
// cannot hide descending or repeated values from the sort and the
// distinctness check. Without NaN this is the plain neighbour test.
bool in_order_around_nan(std::span<const double> x) {
  double last_number = std::numeric_limits<double>::quiet_NaN();
  for (const double v : x) {
    if (std::isnan(v)) continue;
    if (last_number >= v) return false;
    last_number = v;
  }
  return true;
}

// No early exit, so that it vectorizes.
bool any_nan(std::span<const double> x) {
  bool nan = false;
  for (const double v : x) nan |= v != v;
  return nan;
}

}  // namespace

namespace {

// slopes_and_inverse_step, with kCopy also copying x and y to x_copy and
// y_copy as it reads them (the fit's copies of a caller's arrays, without a
// pass of their own).
template <bool kCopy>
std::optional<double> slopes_and_step(std::span<const double> x, std::span<const double> y, std::span<double> slopes,
                                      double* x_copy, double* y_copy) {
  constexpr std::size_t kLanes = 2;  // the baseline vector width
  using V = detail::Lanes<kLanes>;
  const std::size_t n = x.size();
  const double* X = x.data();
  const double* Y = y.data();
  double* S = slopes.data();
  // The grid test's step and tolerance (uniform_grid_step's); its misses
  // count only where the step qualifies, which is decided after the pass.
  // Every step is compared with h, the first too: it never misses.
  const double h = n >= 2 ? X[1] - X[0] : 0.0;
  const double tol = std::fabs(h) * 1e-10 + std::numeric_limits<double>::epsilon();
  const double neg_tol = -tol;
  // The comparisons' own mask type, so that or-ing them stays in the vector unit.
  using Mask = decltype(V{} > V{});
  Mask above{}, below{};
  std::size_t i = 0;
  for (; i + kLanes < n; i += kLanes) {
    const V x0 = detail::load_lanes<kLanes>(X + i), x1 = detail::load_lanes<kLanes>(X + i + 1);
    const V y0 = detail::load_lanes<kLanes>(Y + i), y1 = detail::load_lanes<kLanes>(Y + i + 1);
    if constexpr (kCopy) {
      detail::store_lanes<kLanes>(x_copy + i, x0);
      detail::store_lanes<kLanes>(y_copy + i, y0);
    }
    const V dx = x1 - x0;
    detail::store_lanes<kLanes>(S + i, (y1 - y0) / dx);
    // |d| > tol without the absolute value: NaN fails both tests, as it does that one.
    const V d = dx - h;
    above |= d > tol;
    below |= d < neg_tol;
  }
  const std::size_t copied = i;
  bool tail_miss = false;
  for (; i + 1 < n; ++i) {
    const double dx = X[i + 1] - X[i];
    S[i] = (Y[i + 1] - Y[i]) / dx;
    tail_miss |= std::fabs(dx - h) > tol;
  }
  if constexpr (kCopy) {
    for (std::size_t j = copied; j < n; ++j) {
      x_copy[j] = X[j];
      y_copy[j] = Y[j];
    }
  }
  const Mask missed = above | below;
  if (n < 3 || !(h > 0.0) || !std::isfinite(h) || tail_miss || (missed[0] | missed[1]) != 0) return std::nullopt;
  return 1.0 / h;
}

// v with count values to be overwritten: its own storage when a refit's size
// allows (at least count, at most twice), so that it neither allocates nor
// faults fresh pages, and a much smaller fit releases it.
void size_for_overwrite(LinearValues& v, std::size_t count) {
  const std::size_t capacity = v.capacity();
  if (capacity >= count && capacity / 2 <= count) {
    v.resize(count);
  } else {
    v = LinearValues(count);
  }
}

}  // namespace

Result<void> LinearCore::fit_checked(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  // One branch-free pass finds a plain descent (which the order check around
  // NaN finds too) or its absence and whether NaN stands among x; only x
  // ascending apart from NaN needs the scalar check around NaN.
  const detail::KnotOrder order = detail::knot_order(x);
  const bool in_order = order.increasing && (!order.has_nan || in_order_around_nan(x));
  LinearValues xs, ys;
  if (!in_order) {
    std::vector<std::size_t> index(n);
    std::iota(index.begin(), index.end(), std::size_t{0});
    std::stable_sort(index.begin(), index.end(),
                     [&x](std::size_t a, std::size_t b) { return detail::orders_before(x[a], x[b]); });
    xs.resize(n);
    ys.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      xs[k] = x[index[k]];
      ys[k] = y[index[k]];
    }
    x = xs;
    y = ys;
    // Distinctness. Values in order are distinct already: equal neighbours
    // fail the order check, also across a run of NaNs.
    for (std::size_t i = 1; i < n; ++i) {
      if (x[i - 1] == x[i]) return fail(CoreError::NotDistinct{"x values"});
    }
  }

  // Nothing fails from here on: the model takes the points, reordered or
  // copied in the pass that forms the slopes.
  size_for_overwrite(slopes, n - 1);
  if (!in_order) {
    x_values = std::move(xs);
    y_values = std::move(ys);
    inv_spacing = slopes_and_step<false>(x_values, y_values, slopes, nullptr, nullptr);
  } else {
    size_for_overwrite(x_values, n);
    size_for_overwrite(y_values, n);
    inv_spacing = slopes_and_step<true>(x, y, slopes, x_values.data(), y_values.data());
  }
  // knot_order's NaN scan is complete for x in order; a reordered x is scanned.
  const bool has_nan = in_order ? order.has_nan : any_nan(x_values);
  search_guess = detail::guess_unless_uniform(x_values, inv_spacing, has_nan);
  nan_free_knots = !has_nan;
  fitted = true;
  return {};
}

std::optional<double> slopes_and_inverse_step(std::span<const double> x, std::span<const double> y,
                                              std::span<double> slopes) {
  return slopes_and_step<false>(x, y, slopes, nullptr, nullptr);
}

namespace {

// The linear model's cells for the batch ladder (knot_search.hpp): segment k
// from knot k to k + 1, values held beyond the end knots. n >= 2.
struct LinearCells {
  std::span<const double> knots;
  const double* X;
  const double* Y;
  const double* S;
  std::size_t n;
  double x_first, x_last;

  double segment(double q, std::size_t k) const { return (q - X[k]) * S[k] + Y[k]; }
  // The single query's steps, with index() for the segment inside.
  template <class Index>
  double single(double q, Index&& index) const {
    if (x_first >= q) return Y[0];
    if (q >= x_last) return Y[n - 1];
    return segment(q, index());
  }

  // Sorted: the walk counts the knots below q, so that a query on an
  // interior knot takes the segment to its left.
  bool low(double q) const { return x_first >= q; }
  double at_low(double) const { return Y[0]; }
  bool high(double q) const { return q >= x_last; }
  double at_high(double) const { return Y[n - 1]; }
  static bool below(double knot, double q) { return knot < q; }
  static constexpr std::size_t first_count = 1;
  std::size_t count_cap = n - 1;
  // Inside, q < X[n-1] (or X[n-1] is NaN) bounds the walk.
  std::size_t walk(std::size_t count, double q) const {
    std::size_t j = count;
    while (q > X[j]) ++j;
    return j;
  }
  double counted(double q, std::size_t count) const { return segment(q, count - 1); }

  // Unsorted: exactly the single query.
  double uniform(double q, double inv) const {
    return single(q, [&] { return detail::uniform_index(x_first, inv, q, n - 2); });
  }
  double guessed(double q, const detail::KnotGuess& guess) const {
    return single(q, [&] { return std::min(detail::guessed_search(knots, guess, q), n - 2); });
  }
  // Each query's knot, value and slope are a miss of their own.
  std::size_t ahead_last = n - 2;
  void ahead(std::size_t k) const {
    __builtin_prefetch(X + k);
    __builtin_prefetch(Y + k);
    __builtin_prefetch(S + k);
  }
  void uniform_ahead(std::size_t k) const { ahead(k); }
  void group_ahead(double, std::size_t k) const {
    const std::size_t c = std::min(k, n - 2);
    __builtin_prefetch(Y + c);
    __builtin_prefetch(S + c);
  }
  double grouped(double q, std::size_t k) const {
    return single(q, [&] { return std::min(k, n - 2); });
  }
  double halved(double q) const {
    return single(q, [&] { return std::min(detail::halving_search(knots, q), n - 2); });
  }
};

}  // namespace

Result<void> LinearCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  const std::size_t n = x_values.size();
  if (n < 2) {
    // One point is a constant model (and no fitted model has none).
    const double value = n == 1 ? y_values[0] : std::numeric_limits<double>::quiet_NaN();
    std::fill(out.begin(), out.end(), value);
    return {};
  }
  const LinearCells cells{.knots = x_values,
                          .X = x_values.data(),
                          .Y = y_values.data(),
                          .S = slopes.data(),
                          .n = n,
                          .x_first = x_values[0],
                          .x_last = x_values[n - 1]};
  detail::search_batch({x_values, inv_spacing, search_guess, nan_free_knots}, cells, xs, out);
  return {};
}

Result<void> LinearCore::update_y(std::vector<double> y) {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  const std::size_t n = x_values.size();
  if (y.size() != n) {
    return fail("y must have length " + std::to_string(n) + " (same as x), got " + std::to_string(y.size()));
  }
  // In place: the sizes are the model's own.
  slopes_into(x_values, y, slopes);
  y_values.assign(y.begin(), y.end());
  return {};
}

Result<void> LinearCore::add_point(double x_new, double y_new) {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  const std::size_t n = x_values.size();
  // p = number of stored values ordered before x_new, by bisection.
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (detail::orders_before(x_values[mid], x_new)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const std::size_t p = lo;
  if (p < n && x_values[p] == x_new) {
    return fail("x_new = " + format_shortest(x_new) + " already exists in the data");
  }

  x_values.insert(x_values.begin() + static_cast<std::ptrdiff_t>(p), x_new);
  y_values.insert(y_values.begin() + static_cast<std::ptrdiff_t>(p), y_new);
  const LinearValues& X = x_values;
  const LinearValues& Y = y_values;
  if (p == 0) {
    slopes.insert(slopes.begin(), slope(X[0], Y[0], X[1], Y[1]));
  } else if (p == n) {
    slopes.push_back(slope(X[p - 1], Y[p - 1], x_new, y_new));
  } else {
    slopes[p - 1] = slope(X[p - 1], Y[p - 1], x_new, y_new);
    slopes.insert(slopes.begin() + static_cast<std::ptrdiff_t>(p), slope(x_new, y_new, X[p + 1], Y[p + 1]));
  }
  inv_spacing = detail::inverse_grid_step(x_values);
  const bool has_nan = any_nan(x_values);
  search_guess = detail::guess_unless_uniform(x_values, inv_spacing, has_nan);
  nan_free_knots = !has_nan;
  return {};
}

}  // namespace kestrava
