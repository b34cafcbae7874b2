// Quadratic and cubic-spline models against references written from their
// rules, bit for bit: window coefficients (Cramer's rule and the fallback at
// the threshold), spline pieces (not-a-knot system, Thomas sweep, end values),
// the window or piece of a query by uniform index and by count, the sorted
// walks with their knot rule, and unsorted batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/quadratic_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

// Ties pass, and an empty or one-element batch counts as sorted; a NaN anywhere in a batch of two
// or more fails the >= test and sends the batch down the per-query path.
bool is_sorted_batch(const Vec& xs) {
  for (std::size_t i = 1; i < xs.size(); ++i) {
    if (!(xs[i] >= xs[i - 1])) return false;
  }
  return true;
}

// The reciprocal of the reference grid step is what a model must store as inv_spacing; knots that
// are not a grid give nullopt.
std::optional<double> inverse_step(const Vec& x) {
  if (auto h = test::reference_grid_step(x)) return 1.0 / *h;
  return std::nullopt;
}

// ---- Quadratic ----

struct Quadratic {
  std::optional<double> inv_spacing;
  // One triple a0, a1, a2 per window of three consecutive knots, flat in window order.
  Vec x, coefficients;
};

Quadratic reference_quadratic(const Vec& x, const Vec& y) {
  Quadratic m{inverse_step(x), x, {}};
  // Windows run from 0 to size - 3; fewer than three knots give no coefficients, and w + 2 < size
  // cannot wrap.
  for (std::size_t w = 0; w + 2 < x.size(); ++w) {
    const double x0 = x[w], x1 = x[w + 1], x2 = x[w + 2];
    const double y0 = y[w], y1 = y[w + 1], y2 = y[w + 2];
    const double x0s = x0 * x0, x1s = x1 * x1, x2s = x2 * x2;
    const double p = x1 * x2s - x2 * x1s;
    // In exact arithmetic this equals (x1 - x0)(x2 - x0)(x2 - x1); for 0, 1e-5, 2e-5 it is about
    // 2e-15.
    const double det = ((p - x0 * (x2s - x1s)) + x0s * (x2 - x1));
    double a0, a1, a2;
    // Strict: a det of exactly 1e-12 takes Cramer's rule, and anything smaller takes the line
    // through the first two points with a2 = 0.
    if (std::fabs(det) < 1e-12) {
      a1 = (y1 - y0) / (x1 - x0);
      a0 = y0 - x0 * a1;
      a2 = 0.0;
    } else {
      // For the "worked" window 2, 3, 8 with y 6, 5, 6: det = 30, p = 120, q = 96, s = 6, so a0 =
      // 276/30, a1 = (34 - 94)/30 = -2 and a2 = 6/30, which is 9.2 - 2x + 0.2x^2 through all three
      // points.
      const double q = x0 * x2s - x2 * x0s;
      const double s = x0 * x1s - x1 * x0s;
      a0 = ((y0 * p - y1 * q) + y2 * s) / det;
      const double left = y0 * x1s - y1 * x0s;
      const double right = (y1 * x2s - y2 * x1s) - (y0 * x2s - y2 * x0s);
      a1 = (left + right) / det;
      const double inner = (x1 * y2 - x2 * y1) - x0 * (y2 - y1);
      a2 = ((x2 - x1) * y0 + inner) / det;
    }
    m.coefficients.insert(m.coefficients.end(), {a0, a1, a2});
  }
  return m;
}

double window_value(const Quadratic& m, std::size_t w, double x) {
  const double* a = &m.coefficients[3 * w];
  // Evaluated in x itself, not in the offset from the window's first knot.
  return (a[2] * x + a[1]) * x + a[0];
}

std::size_t window_of_count(const Quadratic& m, std::size_t c) {
  const std::size_t last = m.x.size() - 3;
  // c counts the knots at or below x, and window c - 2 is the one whose middle knot is the last of
  // them, clamped to 0 and to last. With four knots, a c of 0 to 2 gives window 0, and a c of 3 or
  // 4 gives window 1.
  return c < 2 ? 0 : std::min(c - 2, last);
}

double reference_single(const Quadratic& m, double x) {
  const std::size_t last = m.x.size() - 3;
  std::size_t w;
  if (m.inv_spacing) {
    // When the float index is exact, window k - 1 agrees with the count rule c - 2 for c = k + 1.
    // A k of zero or less, or NaN, gives window 0, and the min caps the window at last.
    const double k = std::floor((x - m.x[0]) * *m.inv_spacing);
    w = !(k > 0.0) ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(last, test::saturated_index(k) - 1));
  } else {
    std::size_t c = 0;
    // A NaN knot or a NaN query never satisfies >=, so it adds nothing to the count.
    for (double knot : m.x) c += x >= knot ? 1 : 0;
    w = window_of_count(m, c);
  }
  return window_value(m, w, x);
}

Vec reference_batch(const Quadratic& m, const Vec& xs) {
  Vec out;
  if (!is_sorted_batch(xs)) {
    for (double x : xs) out.push_back(reference_single(m, x));
    return out;
  }
  // The count only grows, so ascending queries resume where the last one stopped; x >= NaN is
  // false, so the walk halts at a NaN knot.
  std::size_t c = 0;
  for (double x : xs) {
    while (c < m.x.size() && x >= m.x[c]) ++c;
    // A sorted batch always uses the count rule, even on a grid, so a knot whose float index falls
    // short still gets its counted window.
    out.push_back(window_value(m, window_of_count(m, c), x));
  }
  return out;
}

// ---- Cubic spline ----

struct Spline {
  std::optional<double> inv_spacing;
  Vec x;
  // n - 1 pieces, one per interval, each a cubic in the offset from its x_start.
  std::vector<SplineSegment> pieces;
};

Spline reference_spline(const Vec& x, const Vec& y) {
  return {inverse_step(x), x, detail::spline_pieces_reference(x, y)};
}

double piece_value(const SplineSegment& p, double x) {
  const double t = x - p.x_start;
  return ((p.d * t + p.c) * t + p.b) * t + p.a;
}

double reference_single(const Spline& m, double x) {
  // last = n - 2 is the final piece; queries at or beyond either end take an end piece before any
  // search.
  const std::size_t n = m.x.size(), last = n - 2;
  std::size_t piece = 0;
  if (x <= m.x[0]) {
    piece = 0;
  } else if (x >= m.x[n - 1]) {
    piece = last;
  } else if (m.inv_spacing) {
    // Unlike the quadratic, there is no minus one, because piece i starts at knot i. On the grid
    // from 1.9 with step 0.37, x = 2.3 gives floor(0.4 / 0.37) = 1, which is piece 1.
    const double k = std::floor((x - m.x[0]) * *m.inv_spacing);
    piece = static_cast<std::size_t>(std::min<std::uint64_t>(last, test::saturated_index(k)));
  } else {
    while (piece + 1 < n && m.x[piece + 1] <= x) ++piece;  // the largest i with x_i <= x
  }
  return piece_value(m.pieces[piece], x);
}

Vec reference_batch(const Spline& m, const Vec& xs) {
  Vec out;
  if (!is_sorted_batch(xs)) {
    for (double x : xs) out.push_back(reference_single(m, x));
    return out;
  }
  const std::size_t n = m.x.size(), last = n - 2;
  // j only grows across the batch, and the end queries never move it. It passes knot j + 1 only
  // when x is strictly above it, so a query exactly on an interior knot stays on the left piece
  // here, while the count search in reference_single moves to the right one.
  std::size_t j = 0;
  for (double x : xs) {
    std::size_t piece;
    if (x <= m.x[0]) {
      piece = 0;
    } else if (x >= m.x[n - 1]) {
      piece = last;
    } else {
      while (j < last && x > m.x[j + 1]) ++j;
      piece = j;
    }
    out.push_back(piece_value(m.pieces[piece], x));
  }
  return out;
}

void expect_pieces(std::span<const SplineSegment> want, std::span<const SplineSegment> got) {
  // On a size mismatch ASSERT_EQ returns from this helper, so the loop never indexes past the end
  // of got.
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // All five fields, x_start included, form one vector, so a single differing bit in any of them
    // fails and reports the piece index.
    EXPECT_TRUE(SameBits(Vec{want[i].a, want[i].b, want[i].c, want[i].d, want[i].x_start},
                         Vec{got[i].a, got[i].b, got[i].c, got[i].d, got[i].x_start}))
        << "piece " << i;
  }
}

// ---- Data ----

struct DataSet {
  std::string name;
  Vec x, y;
  // Whether grid detection is expected; the tests assert this against the reference before
  // comparing anything else.
  bool uniform;
};

// Sets below min_points are skipped, so the quadratic sees three or more knots and the spline two
// or more. Only the tenths and grid families with at least three points are expected to be
// uniform. In close-knots, the first window falls below the determinant threshold.
std::vector<DataSet> data_sets(std::size_t min_points) {
  Data data(307);
  std::vector<DataSet> sets;
  for (std::size_t n : {2, 3, 4, 5, 8, 21}) {
    if (n < min_points) continue;
    sets.push_back({"knots" + std::to_string(n), data.knots(n), data.values(n), false});
    sets.push_back({"tenths" + std::to_string(n), test::grid(n, -0.3, 0.1), data.values(n), n >= 3});
    sets.push_back({"grid" + std::to_string(n), test::grid(n, 1.9, 0.37), data.values(n, 1e-3), n >= 3});
  }
  sets.push_back({"worked", {2, 3, 8, 18}, {6, 5, 6, 3}, false});
  sets.push_back({"close-knots", {0.0, 1e-5, 2e-5, 3.5e-5, 1.0}, data.values(5), false});
  sets.push_back({"nasty-y", data.knots(7), {kNaN, 1e300, -0.0, 4.9e-324, -kInf, 0.3, -1e-300}, false});
  sets.push_back({"wide-x", {-1e150, -3.0, 1e-300, 0.5, 2e150}, data.values(5), false});
  return sets;
}

Vec every_knot_twice(const Vec& x) {
  Vec q;
  // Each knot twice in a row gives a sorted batch with a tie on every knot, both ends included.
  for (double v : x) q.insert(q.end(), {v, v});
  return q;
}

// The grid inverse, single queries, the unsorted batch, and two sorted ones:
// with ties, and every knot twice.
template <class Reference, class Model>
void expect_evaluations(const Reference& want, const Model& got, Data& data) {
  // Serves either model through the overloads of reference_single and reference_batch. Both sides
  // must agree on grid detection and on the inverse step bit for bit.
  ASSERT_EQ(want.inv_spacing.has_value(), got.inv_spacing.has_value());
  if (want.inv_spacing) {
    EXPECT_TRUE(SameBits(*want.inv_spacing, *got.inv_spacing));
  }
  const Vec queries = test::probes(want.x, data);
  Vec singles, want_singles;
  for (double q : queries) {
    singles.push_back(test::eval(got, q));
    want_singles.push_back(reference_single(want, q));
  }
  EXPECT_TRUE(SameBits(want_singles, singles)) << "single";
  EXPECT_TRUE(SameBits(reference_batch(want, queries), test::batch(got, queries))) << "unsorted";
  for (const Vec& sorted : {test::sorted_with_ties(queries), every_knot_twice(want.x)}) {
    EXPECT_TRUE(SameBits(reference_batch(want, sorted), test::batch(got, sorted))) << "sorted";
  }
}

TEST(QuadraticBits, WindowsAndEvaluationsEqualTheReference) {
  Data data(41);
  for (const DataSet& s : data_sets(3)) {
    SCOPED_TRACE(s.name);
    const Quadratic want = reference_quadratic(s.x, s.y);
    ASSERT_EQ(want.inv_spacing.has_value(), s.uniform);
    const QuadraticCore got = test::fitted_xy<QuadraticCore>(s.x, s.y);
    EXPECT_TRUE(SameBits(want.coefficients, got.coefficients));
    expect_evaluations(want, got, data);
  }
}

// On this grid some knot's float index lands one window below its count, so a
// sorted batch of repeated knots shows whether it takes the walk.
TEST(QuadraticBits, UniformGridKnotsWalkByCount) {
  const Vec x = test::grid(21, 1.9, 0.37);
  const Quadratic want = reference_quadratic(x, Data(43).values(21));
  const Vec knots = every_knot_twice(x);
  Vec singles;
  for (double q : knots) singles.push_back(reference_single(want, q));
  // This guards the test itself: if the single path and the walk agreed on every knot, the batch
  // comparison below would prove nothing.
  ASSERT_FALSE(SameBits(singles, reference_batch(want, knots))) << "no knot tells the paths apart";
  const QuadraticCore got = test::fitted_xy<QuadraticCore>(x, Data(43).values(21));
  EXPECT_TRUE(SameBits(reference_batch(want, knots), test::batch(got, knots)));
}

// Windows whose determinant is exactly the threshold use Cramer's rule; just
// below it they fall back to the line.
TEST(QuadraticBits, DeterminantThresholdIsStrict) {
  struct Case {
    Vec x;
    bool falls_back;
  };
  const Case cases[] = {
      {{0x1.ba8a561154992p-15, 0x1.27bb002f44580p-13, 0x1.bcd593d48e4f2p-13}, false},  // det == 1e-12
      {{0.0, 1e-5, 2e-5}, true},                                                       // det about 2e-15
  };
  const Vec y = {0.3, -0.2, 0.9};
  for (const Case& c : cases) {
    const Quadratic want = reference_quadratic(c.x, y);
    // The test reads a2 == 0.0 as the line fallback.
    EXPECT_EQ(want.coefficients[2] == 0.0, c.falls_back);
    EXPECT_TRUE(SameBits(want.coefficients, test::fitted_xy<QuadraticCore>(c.x, y).coefficients));
  }
}

TEST(CubicSplineBits, PiecesAndEvaluationsEqualTheReference) {
  Data data(47);
  // A minimum of two knots admits the two-point sets, which give the spline a single piece.
  for (const DataSet& s : data_sets(2)) {
    SCOPED_TRACE(s.name);
    const Spline want = reference_spline(s.x, s.y);
    ASSERT_EQ(want.inv_spacing.has_value(), s.uniform);
    const CubicSplineCore got = test::fitted_xy<CubicSplineCore>(s.x, s.y);
    expect_pieces(want.pieces, got.segments);
    expect_evaluations(want, got, data);
  }
}

}  // namespace
}  // namespace kestrava
