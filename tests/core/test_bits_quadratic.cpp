// The quadratic model against references written from its rules, bit for
// bit: window coefficients (Cramer's rule and the fallback at the threshold),
// the window of a query by uniform index and by count, the sorted walk with
// its knot rule, and unsorted batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/quadratic_core.hpp"
#include "piecewise_bits.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::SameBits;
using test::Vec;

struct Quadratic {
  std::optional<double> inv_spacing;
  Vec x, coefficients;
};

Quadratic reference_quadratic(const Vec& x, const Vec& y) {
  Quadratic m{test::inverse_step(x), x, {}};
  for (std::size_t w = 0; w + 2 < x.size(); ++w) {
    const double x0 = x[w], x1 = x[w + 1], x2 = x[w + 2];
    const double y0 = y[w], y1 = y[w + 1], y2 = y[w + 2];
    const double x0s = x0 * x0, x1s = x1 * x1, x2s = x2 * x2;
    const double p = x1 * x2s - x2 * x1s;
    const double det = ((p - x0 * (x2s - x1s)) + x0s * (x2 - x1));
    double a0, a1, a2;
    if (std::fabs(det) < 1e-12) {
      a1 = (y1 - y0) / (x1 - x0);
      a0 = y0 - x0 * a1;
      a2 = 0.0;
    } else {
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
  return (a[2] * x + a[1]) * x + a[0];
}

std::size_t window_of_count(const Quadratic& m, std::size_t c) {
  const std::size_t last = m.x.size() - 3;
  return c < 2 ? 0 : std::min(c - 2, last);
}

double reference_single(const Quadratic& m, double x) {
  const std::size_t last = m.x.size() - 3;
  std::size_t w;
  if (m.inv_spacing) {
    // The index capped one past the last window: one less is the window.
    const std::size_t k = detail::uniform_index_reference(m.x[0], *m.inv_spacing, x, last + 1);
    w = k == 0 ? 0 : k - 1;
  } else {
    std::size_t c = 0;
    for (double knot : m.x) c += x >= knot ? 1 : 0;
    w = window_of_count(m, c);
  }
  return window_value(m, w, x);
}

Vec reference_batch(const Quadratic& m, const Vec& xs) {
  Vec out;
  if (!test::is_sorted_batch(xs)) {
    for (double x : xs) out.push_back(reference_single(m, x));
    return out;
  }
  std::size_t c = 0;
  for (double x : xs) {
    while (c < m.x.size() && x >= m.x[c]) ++c;
    out.push_back(window_value(m, window_of_count(m, c), x));
  }
  return out;
}

TEST(QuadraticBits, WindowsAndEvaluationsEqualTheReference) {
  Data data(41);
  for (const test::PiecewiseData& s : test::piecewise_data_sets(3)) {
    SCOPED_TRACE(s.name);
    const Quadratic want = reference_quadratic(s.x, s.y);
    ASSERT_EQ(want.inv_spacing.has_value(), s.uniform);
    const QuadraticCore got = test::fitted_xy<QuadraticCore>(s.x, s.y);
    EXPECT_TRUE(SameBits(want.coefficients, got.coefficients));
    test::expect_evaluations(want, got, data);
  }
}

// On this grid some knot's float index lands one window below its count, so a
// sorted batch of repeated knots shows whether it takes the walk.
TEST(QuadraticBits, UniformGridKnotsWalkByCount) {
  const Vec x = test::grid(21, 1.9, 0.37);
  const Quadratic want = reference_quadratic(x, Data(43).values(21));
  const Vec knots = test::every_knot_twice(x);
  Vec singles;
  for (double q : knots) singles.push_back(reference_single(want, q));
  ASSERT_FALSE(SameBits(singles, reference_batch(want, knots))) << "no knot tells the paths apart";
  const QuadraticCore got = test::fitted_xy<QuadraticCore>(x, Data(43).values(21));
  EXPECT_TRUE(SameBits(reference_batch(want, knots), test::batch(got, knots)));
}

// A NaN knot on a uniform grid: the grid test lets its steps pass, and a
// sorted batch is the walk, which stops counting at the NaN knot where the
// grid's index would count on. Batches that cross it, start on it and end
// beyond it, against the reference walk bit for bit.
TEST(QuadraticBits, SortedBatchesOnAGridWithANaNKnotWalk) {
  Data data(47);
  for (std::size_t n : {5, 9, 30}) {
    const Vec grid = test::grid(n, -0.7, 0.25);
    for (std::size_t j = 2; j < n; ++j) {
      SCOPED_TRACE("NaN knot " + std::to_string(j) + " of " + std::to_string(n));
      Vec x = grid;
      x[j] = test::kNaN;
      const Vec y = data.values(n);
      const Quadratic want = reference_quadratic(x, y);
      ASSERT_TRUE(want.inv_spacing.has_value());
      const QuadraticCore got = test::fitted_xy<QuadraticCore>(x, y);
      for (const Vec& b : test::batches_from_knot(grid, j, data))
        EXPECT_TRUE(SameBits(reference_batch(want, b), test::batch(got, b)));
    }
  }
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
    EXPECT_EQ(want.coefficients[2] == 0.0, c.falls_back);
    EXPECT_TRUE(SameBits(want.coefficients, test::fitted_xy<QuadraticCore>(c.x, y).coefficients));
  }
}

}  // namespace
}  // namespace kestrava
