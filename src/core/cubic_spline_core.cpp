// Cubic spline model: not-a-knot fit by a Thomas sweep, piece choice by
// uniform index, binary search or a forward walk, nested evaluation in t.
#include "core/cubic_spline_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "core/core_trait.hpp"
#include "core/knot_search.hpp"

namespace kestrava {

namespace {

double piece_value(const SplineSegment& s, double x) {
  const double t = x - s.x_start;
  return ((s.d * t + s.c) * t + s.b) * t + s.a;
}

// One pass forward, one back, all in the pieces' own storage. The forward
// pass forms each step h_i and slope s_i once and keeps them only as long as
// the rows need them: piece i holds its final a and x_start, s_i in b, and
// cp and dp of row i - 1 (knot i) in c and d. The pass back solves for the c
// values from the end, forms the end values as soon as their neighbours are
// known and turns piece i into its final form the moment c_i and c_{i+1}
// are. Every value has the operations and order of spline_pieces_reference;
// a step is formed again where needed, the same difference of the same knots.
// With x_copy, the pass forward also copies the knots there as it reads them.
constexpr std::size_t kPrefetchAhead = 64;  // pieces, 2.5 KB

template <bool kCopy>
void fill_pieces(std::span<const double> x, std::span<const double> y, SplineSegment* p, double* x_copy) {
  const std::size_t n = x.size();
  auto keep = [&](std::size_t i) {
    if constexpr (kCopy) x_copy[i] = x[i];
  };
  auto finish = [&](std::size_t i, double h, double ci, double cn) {
    p[i].b = p[i].b - (((ci + ci) + cn) * h) / 3.0;
    p[i].c = ci;
    p[i].d = (cn - ci) / (h * 3.0);
  };
  double h0 = x[1] - x[0];
  p[0] = SplineSegment{.a = y[0], .b = (y[1] - y[0]) / h0, .c = 0.0, .d = 0.0, .x_start = x[0]};
  keep(0);
  keep(1);
  if (n == 2) {
    finish(0, h0, 0.0, 0.0);
    return;
  }
  double h1 = x[2] - x[1];
  p[1] = SplineSegment{.a = y[1], .b = (y[2] - y[1]) / h1, .c = 0.0, .d = 0.0, .x_start = x[1]};
  keep(2);
  if (n == 3) {
    const double c = (p[1].b - p[0].b) / (h0 + h1);
    finish(0, h0, c, c);
    finish(1, h1, c, c);
    return;
  }

  // Rows 0 ... last of the system, row j stored at piece j + 1; the previous
  // row's cp and dp and the previous slope stay in registers, since the
  // sweep's chain of dependent operations sets the pace.
  const std::size_t last = n - 3;
  double cp_prev, dp_prev, slope_prev = p[1].b;
  {
    const double diag = (((2.0 * h1) * h1 + (3.0 * h0) * h1) + h0 * h0) / h1;
    const double upper = (h1 * h1 - h0 * h0) / h1;
    const double right = (p[1].b - p[0].b) * 3.0;
    cp_prev = upper / diag;
    dp_prev = right / diag;
    p[1].c = cp_prev;
    p[1].d = dp_prev;
  }
  double h_prev = h1;
  for (std::size_t i = 2; i <= last; ++i) {  // rows 1 ... last - 1
    const double h = x[i + 1] - x[i];
    const double slope = (y[i + 1] - y[i]) / h;
    const double right = (slope - slope_prev) * 3.0;
    const double lower = h_prev;
    const double m = 1.0 / (2.0 * (h_prev + h) - lower * cp_prev);
    const double cp = h * m;
    const double dp = (right - lower * dp_prev) * m;
    p[i] = SplineSegment{.a = y[i], .b = slope, .c = cp, .d = dp, .x_start = x[i]};
    keep(i + 1);
    h_prev = h;
    slope_prev = slope;
    cp_prev = cp;
    dp_prev = dp;
  }
  {
    const std::size_t i = last + 1;  // the last row: no upper entry, no cp
    const double hl = h_prev, hr = x[i + 1] - x[i];
    const double slope = (y[i + 1] - y[i]) / hr;
    const double right = (slope - slope_prev) * 3.0;
    const double lower = (hl * hl - hr * hr) / hl;
    const double diag = (((2.0 * hl) * hl + (3.0 * hl) * hr) + hr * hr) / hl;
    const double m = 1.0 / (diag - lower * cp_prev);
    const double dp = (right - lower * dp_prev) * m;
    p[i] = SplineSegment{.a = y[i], .b = slope, .c = 0.0, .d = dp, .x_start = x[i]};
    keep(i + 1);
  }

  // Back substitution: c_{last+1} = dp_last, c_i = dp_{i-1} - cp_{i-1} * c_{i+1}.
  const double hr = x[n - 1] - x[n - 2], hl = x[n - 2] - x[n - 3];
  double c_hi = p[n - 2].d;                      // c_{n-2}
  double c_lo = p[n - 3].d - p[n - 3].c * c_hi;  // c_{n-3}
  const double c_end = ((hr + hl) * c_hi - hr * c_lo) / hl;
  finish(n - 2, hr, c_hi, c_end);
  finish(n - 3, hl, c_lo, c_hi);
  for (std::size_t i = n - 3; i-- > 1;) {
    // The pass runs down through memory, which the hardware prefetchers
    // follow less well than a rising one.
    if (i > kPrefetchAhead) __builtin_prefetch(&p[i - kPrefetchAhead], 1);
    const double c = p[i].d - p[i].c * c_lo;
    finish(i, p[i + 1].x_start - p[i].x_start, c, c_lo);
    c_hi = c_lo;
    c_lo = c;
  }
  // c_lo = c_1, c_hi = c_2.
  const double c0 = ((h1 + h0) * c_lo - h0 * c_hi) / h1;
  finish(0, h0, c0, c_lo);
}

}  // namespace

Result<void> CubicSplineCore::check_point_count(std::size_t n) {
  if (n < 2) return fail("Cubic spline interpolation requires at least 2 data points");
  return {};
}

Result<detail::KnotOrder> CubicSplineCore::check_fit(std::span<const double> x, std::span<const double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return fail(std::move(checked.error()));
  if (auto checked = check_point_count(x.size()); !checked) return fail(std::move(checked.error()));
  const detail::KnotOrder order = detail::knot_order(x);
  if (auto checked = check_strictly_increasing(order); !checked) return fail(std::move(checked.error()));
  return order;
}

namespace {

// Nothing fails once the checks have passed, so the pieces are built in
// place; storage of the old ones is reused where it is of a fitting size,
// which spares its allocation and first-touch cost on a refit.
template <class V>
typename V::value_type* storage_for(V& v, std::size_t count) {
  if (v.capacity() < count || v.capacity() / 2 > count) {
    v = V(count);
  } else {
    v.resize(count);
  }
  return v.data();
}

}  // namespace

void CubicSplineCore::install(const detail::KnotOrder& order) {
  inv_spacing = detail::inverse_grid_step(x_values);
  search_guess = detail::guess_unless_uniform(x_values, inv_spacing, order.has_nan);
  nan_free_knots = !order.has_nan;
  fitted = true;
}

Result<void> CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
  const Result<detail::KnotOrder> order = check_fit(x, y);
  if (!order) return fail(order.error());
  fill_pieces<false>(x, y, storage_for(segments, x.size() - 1), nullptr);
  x_values = std::move(x);
  install(*order);
  return {};
}

Result<void> CubicSplineCore::fit_from(std::span<const double> x, std::span<const double> y) {
  const Result<detail::KnotOrder> order = check_fit(x, y);
  if (!order) return fail(order.error());
  SplineSegment* pieces = storage_for(segments, x.size() - 1);
  fill_pieces<true>(x, y, pieces, storage_for(x_values, x.size()));
  install(*order);
  return {};
}

namespace {

// The piece of x by the single evaluation's steps, with `search` for the
// knot search between the end knots.
template <class Search>
std::size_t piece_of(const std::vector<double>& knots, double x, Search&& search) {
  const std::size_t n = knots.size();
  if (x <= knots[0]) return 0;
  if (x >= knots[n - 1]) return n - 2;
  return search(x);
}

// The search between the end knots by halving: x_values[0] < q <
// x_values[n-1] here, so it stays below the last knot; the cap holds the
// index within the pieces whatever NaN knots do to it.
std::size_t halved_piece(const std::vector<double>& knots, double q) {
  return std::min(detail::halving_search(knots, q), knots.size() - 2);
}

// The search between the end knots on a near-uniform grid, whose knots hold
// no NaN. It reads the knots from the pieces' x_start, so that a query whose
// guess holds touches the pieces alone, not a second large array: knots
// 0 ... n-2 are enough, since q lies below the last knot, and on these
// monotone knots the largest one at or below q is the halving's index.
std::size_t guessed_piece(const std::vector<double>& knots, std::span<const SplineSegment> pieces,
                          const detail::KnotGuess& guess, double q) {
  const std::size_t last = pieces.size() - 1;
  const auto knot = [&](std::size_t i) { return pieces[i].x_start; };
  if (const std::optional<std::size_t> k = detail::confirmed_guess(knot, last, guess, q)) return *k;
  return halved_piece(knots, q);
}

}  // namespace

double CubicSplineCore::eval_internal(double x) const {
  const std::size_t last = x_values.size() - 2;
  const std::size_t piece = piece_of(x_values, x, [&](double q) {
    if (inv_spacing) return detail::uniform_index(x_values[0], *inv_spacing, q, last);
    if (search_guess) return guessed_piece(x_values, segments, *search_guess, q);
    return halved_piece(x_values, q);
  });
  return piece_value(segments[piece], x);
}

Result<double> CubicSplineCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  return eval_internal(x);
}

namespace {

// The spline's cells for the batch ladder (knot_search.hpp): piece i from
// knot i to i + 1; the end pieces extend beyond the end knots.
struct SplineCells {
  const std::vector<double>& knots;
  std::span<const SplineSegment> pieces;
  const double* X;
  const SplineSegment* P;
  std::size_t n;
  std::size_t last;  // piece
  double x_first, x_last;

  double value(std::size_t piece, double q) const { return piece_value(P[piece], q); }

  // Sorted: the walk counts the knots below q, so that a query on an
  // interior knot stays on the piece that ends there (t = h), where the
  // single evaluation starts the next one (t = 0).
  bool low(double q) const { return q <= x_first; }
  double at_low(double q) const { return value(0, q); }
  bool high(double q) const { return q >= x_last; }
  double at_high(double q) const { return value(last, q); }
  static bool below(double knot, double q) { return knot < q; }
  static constexpr std::size_t first_count = 1;
  std::size_t count_cap = n - 1;
  std::size_t walk(std::size_t count, double q) const {
    std::size_t j = count - 1;  // the piece of the query before
    while (j < last && q > X[j + 1]) ++j;
    return j + 1;
  }
  double counted(double q, std::size_t count) const { return value(count - 1, q); }

  // Unsorted: exactly the single evaluation.
  double uniform(double q, double inv) const {
    return value(piece_of(knots, q, [&](double v) { return detail::uniform_index(x_first, inv, v, last); }), q);
  }
  double guessed(double q, const detail::KnotGuess& guess) const {
    return value(piece_of(knots, q, [&](double v) { return guessed_piece(knots, pieces, guess, v); }), q);
  }
  // Each query's piece is a miss of its own: the piece of a later query,
  // with the next piece's x_start, which its confirmation reads.
  std::size_t ahead_last = last;
  void ahead(std::size_t k) const {
    __builtin_prefetch(P + k);
    __builtin_prefetch(reinterpret_cast<const char*>(P + k + 1) - 1);
    __builtin_prefetch(&P[std::min(k + 1, last)].x_start);
  }
  // On a uniform grid the index is the piece, which is all a query reads.
  void uniform_ahead(std::size_t k) const {
    __builtin_prefetch(P + k);
    __builtin_prefetch(reinterpret_cast<const char*>(P + k + 1) - 1);
  }
  void group_ahead(double, std::size_t k) const {
    const SplineSegment* p = P + std::min(k, last);
    __builtin_prefetch(p);
    __builtin_prefetch(reinterpret_cast<const char*>(p + 1) - 1);
  }
  // halved_piece's piece within piece_of's end tests.
  double grouped(double q, std::size_t k) const {
    return value(piece_of(knots, q, [&](double) { return std::min(k, last); }), q);
  }
  double halved(double q) const {
    return value(piece_of(knots, q, [&](double v) { return halved_piece(knots, v); }), q);
  }
};

}  // namespace

Result<void> CubicSplineCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  const std::size_t n = x_values.size();
  const SplineCells cells{.knots = x_values,
                          .pieces = segments,
                          .X = x_values.data(),
                          .P = segments.data(),
                          .n = n,
                          .last = n - 2,
                          .x_first = x_values[0],
                          .x_last = x_values[n - 1]};
  detail::search_batch({x_values, inv_spacing, search_guess, nan_free_knots}, cells, xs, out);
  return {};
}

}  // namespace kestrava
