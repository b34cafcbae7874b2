// The cubic-spline model against references written from its rules, bit for
// bit: the pieces (the fit's step-by-step reference), the piece of a query by
// uniform index and by search, the sorted walk with its knot rule, and
// unsorted batches.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "core/cubic_spline_core.hpp"
#include "piecewise_bits.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::SameBits;
using test::Vec;

// inv_spacing is set only for knots on a uniform grid, and the test requires this to match the
// data set's own flag; reference_single reads pieces[i] for i from 0 to n-2.
struct Spline {
  std::optional<double> inv_spacing;
  Vec x;
  std::vector<SplineSegment> pieces;
};

Spline reference_spline(const Vec& x, const Vec& y) {
  return {test::inverse_step(x), x, detail::spline_pieces_reference(x, y)};
}

// Horner form in t = x - x_start, starting from d, so the rounding order is fixed: a + t(b + t(c +
// t d)).
double piece_value(const SplineSegment& p, double x) {
  const double t = x - p.x_start;
  return ((p.d * t + p.c) * t + p.b) * t + p.a;
}

double reference_single(const Spline& m, double x) {
  // last is the final piece's index, so this assumes at least two knots.
  const std::size_t n = m.x.size(), last = n - 2;
  std::size_t piece = 0;
  // Queries at or beyond either end knot use the end piece, which extends that cubic outward.
  if (x <= m.x[0]) {
    piece = 0;
  } else if (x >= m.x[n - 1]) {
    piece = last;
  } else if (m.inv_spacing) {
    piece = detail::uniform_index_reference(m.x[0], *m.inv_spacing, x, last);
  } else {
    while (piece + 1 < n && m.x[piece + 1] <= x) ++piece;  // the largest i with x_i <= x
  }
  return piece_value(m.pieces[piece], x);
}

Vec reference_batch(const Spline& m, const Vec& xs) {
  Vec out;
  // Unsorted batches are exactly the single queries, one by one.
  if (!test::is_sorted_batch(xs)) {
    for (double x : xs) out.push_back(reference_single(m, x));
    return out;
  }
  const std::size_t n = m.x.size(), last = n - 2;
  // j carries over between queries, so the walk only moves forward through the pieces.
  std::size_t j = 0;
  for (double x : xs) {
    std::size_t piece;
    if (x <= m.x[0]) {
      piece = 0;
    } else if (x >= m.x[n - 1]) {
      piece = last;
    } else {
      while (j < last && x > m.x[j + 1]) ++j;
      // The strict > stops at a query equal to an interior knot, which differs from the single
      // search: for knots 0, 1, 2 and query 1, the walk keeps piece 0, while reference_single
      // picks piece 1.
      piece = j;
    }
    out.push_back(piece_value(m.pieces[piece], x));
  }
  return out;
}

// The size assertion stops the test before the loop can index past the shorter span.
void expect_pieces(std::span<const SplineSegment> want, std::span<const SplineSegment> got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(SameBits(Vec{want[i].a, want[i].b, want[i].c, want[i].d, want[i].x_start},
                         Vec{got[i].a, got[i].b, got[i].c, got[i].d, got[i].x_start}))
        << "piece " << i;
  }
}

TEST(CubicSplineBits, PiecesAndEvaluationsEqualTheReference) {
  Data data(47);
  for (const test::PiecewiseData& s : test::piecewise_data_sets(2)) {
    SCOPED_TRACE(s.name);
    const Spline want = reference_spline(s.x, s.y);
    ASSERT_EQ(want.inv_spacing.has_value(), s.uniform);
    const CubicSplineCore got = test::fitted_xy<CubicSplineCore>(s.x, s.y);
    expect_pieces(want.pieces, got.segments);
    test::expect_evaluations(want, got, data);
  }
}

}  // namespace
}  // namespace kestrava
