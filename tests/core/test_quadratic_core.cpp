// Piecewise-quadratic model: window fits, window choice on every path,
// extrapolation, NaN queries, batch checks and refits.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/quadratic_core.hpp"

namespace kestrava {
namespace {

using test::batch;
using test::bits;
using test::eval;
using test::Vec;

QuadraticCore fitted(Vec x, Vec y) { return test::fitted_xy<QuadraticCore>(std::move(x), std::move(y)); }

// The parabola through three points in Lagrange form: an independent reference.
double parabola(const double* x, const double* y, double q) {
  const double l0 = (q - x[1]) * (q - x[2]) / ((x[0] - x[1]) * (x[0] - x[2]));
  const double l1 = (q - x[0]) * (q - x[2]) / ((x[1] - x[0]) * (x[1] - x[2]));
  const double l2 = (q - x[0]) * (q - x[1]) / ((x[2] - x[0]) * (x[2] - x[1]));
  return y[0] * l0 + y[1] * l1 + y[2] * l2;
}

TEST(QuadraticFit, RefusesBadInputInOrderAndKeepsThePreviousModel) {
  struct Case {
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1}, {0, 1, 2}, "x and y must have the same length (2 vs 3)"},
      {{0, 0, 0}, {1, 2}, "x and y must have the same length (3 vs 2)"},
      {{}, {}, "Quadratic interpolation requires at least 3 data points"},
      {{1, 0}, {1, 2}, "Quadratic interpolation requires at least 3 data points"},
      {{0, 1, 1}, {1, 2, 3}, "x values must be strictly increasing"},
      {{0, 2, 1, 3}, {1, 2, 3, 4}, "x values must be strictly increasing"},
      {{-0.0, 0.0, 1}, {1, 2, 3}, "x values must be strictly increasing"},
      {{0, 1, 2, -INFINITY}, {1, 2, 3, 4}, "x values must be strictly increasing"},
  };
  const QuadraticCore m = fitted({0, 1, 2, 3}, {0, 1, 4, 9});
  for (const Case& c : cases) {
    test::expect_refused_both(
        QuadraticCore{}, m, [&](QuadraticCore& q) { return q.fit(c.x, c.y); }, c.text);
  }
  EXPECT_EQ(eval(m, 1.5), 2.25);
}

TEST(QuadraticFit, ThreePointsGiveOneParabolaEverywhere) {
  QuadraticCore m = fitted({0, 1, 2}, {1, 2, 5});  // y = x² + 1
  EXPECT_EQ(m.coefficients, (Vec{1, 0, 1}));
  EXPECT_EQ(m.inv_spacing, 1.0);
  for (double q : {-3.0, 0.5, 1.0, 1.5, 2.0, 10.0}) {
    EXPECT_EQ(eval(m, q), q * q + 1) << q;
    EXPECT_EQ(batch(m, {q}), Vec{q * q + 1}) << q;
  }
}

// Data from a parabola is reproduced by every window, inside and outside,
// on a uniform grid and off it.
TEST(QuadraticFit, ReproducesAParabola) {
  for (const Vec& x : {Vec{0, 1, 2, 3}, Vec{-2, -0.5, 0.25, 3, 7.5}}) {
    Vec y;
    for (double v : x) y.push_back(v * v - 3 * v + 0.5);
    QuadraticCore m = fitted(x, y);
    for (double q = -20; q <= 20; q += 0.375) {
      const double expected = q * q - 3 * q + 0.5;
      EXPECT_NEAR(eval(m, q), expected, 1e-12 * (1 + std::fabs(expected))) << q;
    }
  }
}

TEST(QuadraticFit, CollinearPointsGiveTheLine) {
  QuadraticCore m = fitted({0, 1, 2}, {1, 3, 5});
  EXPECT_NEAR(m.coefficients[2], 0.0, 1e-15);
  for (double q : {-4.0, 0.3, 1.7, 9.0}) EXPECT_NEAR(eval(m, q), 2 * q + 1, 1e-13) << q;
}

// The determinant threshold is absolute (units of x³): steps of 1e-5 give
// det 2e-15 and the line through the first two points; steps of 1e-4 give
// det 2e-12 and the exact parabola.
TEST(QuadraticFit, TinyDeterminantFallsBackToTheFirstTwoPoints) {
  struct Case {
    double step;
    bool line;
  };
  for (const Case& c : {Case{1e-5, true}, Case{1e-4, false}}) {
    const Vec x{0, c.step, 2 * c.step};
    const Vec y{1, 2, 5};
    QuadraticCore m = fitted(x, y);
    EXPECT_EQ(m.coefficients[2] == 0.0, c.line) << c.step;
    EXPECT_EQ(eval(m, 0), 1.0);
    EXPECT_NEAR(eval(m, c.step), 2.0, 1e-9);
    const double third = c.line ? 3.0 : 5.0;  // the line misses the third point
    EXPECT_NEAR(eval(m, 2 * c.step), third, 1e-6) << c.step;
  }
}

// A NaN abscissa passes the increase check and its windows are NaN; the NaN
// determinant is not "below the threshold", so it is no fallback line either.
TEST(QuadraticFit, NaNAbscissaFlowsIntoItsWindows) {
  QuadraticCore m = fitted({0, NAN, 2, 3, 4}, {0, 1, 4, 9, 16});
  ASSERT_EQ(m.coefficients.size(), 9u);
  EXPECT_TRUE(std::isnan(m.coefficients[2]));
  EXPECT_TRUE(std::isnan(m.coefficients[5]));
  EXPECT_FALSE(m.inv_spacing.has_value());
  // Window 2 (points 2, 3, 4) is clean; every query terminates.
  EXPECT_NEAR(m.coefficients[8], 1.0, 1e-12);
  for (double q : Vec{-1.0, 1.0, 2.5, 3.5, 9.0, NAN}) (void)eval(m, q);
  (void)batch(m, {-1.0, 1.0, 2.5, 3.5, 9.0});
  (void)batch(m, {3.5, 1.0, NAN});
}

// Window choice on a uniform grid and on a non-uniform one of the same
// layout: the window centred on the largest knot at or below the query,
// clamped to the ends. The y values alternate, so neighbouring windows bend
// opposite ways: window 0 and 2 go to -inf far out, window 1 and 3 to +inf.
TEST(QuadraticQuery, TakesTheWindowCentredOnTheKnotBelow) {
  struct Case {
    double q;
    std::size_t window;
  };
  const Case cases[] = {
      {2.0, 1}, {1.999, 0}, {3.5, 2}, {100, 3}, {-100, 0}, {0.5, 0},
      {1.0, 0}, {2.5, 1},   {3.0, 2}, {4.0, 3}, {4.7, 3},  {5.5, 3},
  };
  struct Far {
    double q, value;
  };
  const Far far[] = {{1e300, INFINITY}, {INFINITY, INFINITY}, {-1e300, -INFINITY}, {-INFINITY, -INFINITY}};
  const Vec y{0, 1, 0, 1, 0, 1};
  for (const Vec& x : {Vec{0, 1, 2, 3, 4, 5}, Vec{0, 1, 2, 3, 4, 5.5}}) {
    QuadraticCore m = fitted(x, y);
    EXPECT_EQ(m.inv_spacing.has_value(), x.back() == 5);
    for (const Case& c : cases) {
      const double expected = parabola(&x[c.window], &y[c.window], c.q);
      const double tol = 1e-9 * (1 + std::fabs(expected));
      EXPECT_NEAR(eval(m, c.q), expected, tol) << c.q << " on " << x.back();
      EXPECT_NEAR(batch(m, {c.q})[0], expected, tol) << c.q << " on " << x.back();
    }
    for (const Far& f : far) {
      EXPECT_EQ(eval(m, f.q), f.value) << f.q << " on " << x.back();
      EXPECT_EQ(batch(m, {f.q})[0], f.value) << f.q << " on " << x.back();
    }
  }
}

// A query on a knot must pick the window centred on that knot, not a
// neighbour through the same point: the neighbours differ there in the bits.
TEST(QuadraticQuery, KnotQueryUsesTheWindowCentredOnIt) {
  const Vec x{0, 0.7, 1.3, 2.9, 3.1};
  const Vec y{0.1, 0.7, 0.3, 0.9, 0.2};
  QuadraticCore m = fitted(x, y);
  auto window_at = [&](std::size_t w, double q) {
    const double* a = &m.coefficients[3 * w];
    return (a[2] * q + a[1]) * q + a[0];
  };
  for (std::size_t j = 1; j + 1 < x.size(); ++j) {
    const std::size_t w = std::min<std::size_t>(j - 1, 2);
    const double q = x[j];
    EXPECT_EQ(std::bit_cast<std::uint64_t>(eval(m, q)), std::bit_cast<std::uint64_t>(window_at(w, q))) << j;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(batch(m, {q})[0]), std::bit_cast<std::uint64_t>(eval(m, q))) << j;
  }
  // The fixture is only meaningful if the windows through knot 2 disagree.
  EXPECT_NE(window_at(0, x[2]), window_at(1, x[2]));
  EXPECT_NE(window_at(2, x[2]), window_at(1, x[2]));
}

// Against the Lagrange parabola of the window the rule names, on random
// non-uniform data: catches a wrong coefficient formula or window index.
TEST(QuadraticQuery, AgreesWithTheWindowParabola) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> step(0.2, 2.0), val(-3, 3);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = 3 + trial % 6;
    Vec x{val(rng)}, y;
    for (std::size_t i = 1; i < n; ++i) x.push_back(x.back() + step(rng));
    for (std::size_t i = 0; i < n; ++i) y.push_back(val(rng));
    QuadraticCore m = fitted(x, y);
    std::uniform_real_distribution<double> query(x.front() - 2, x.back() + 2);
    Vec xs;
    for (int k = 0; k < 40; ++k) xs.push_back(query(rng));
    const Vec out = batch(m, xs);
    for (std::size_t k = 0; k < xs.size(); ++k) {
      const auto c = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), xs[k]) - x.begin());
      const std::size_t w = std::min(n - 3, c < 2 ? 0 : c - 2);
      const double expected = parabola(&x[w], &y[w], xs[k]);
      EXPECT_NEAR(eval(m, xs[k]), expected, 1e-9) << trial << " " << xs[k];
      EXPECT_NEAR(out[k], expected, 1e-9) << trial << " " << xs[k];
    }
  }
}

TEST(QuadraticQuery, NaNQueryGivesNaNAndLeavesItsNeighboursAlone) {
  for (const Vec& x : {Vec{0, 1, 2, 3}, Vec{0, 1, 2.5, 3}}) {
    QuadraticCore m = fitted(x, {1, -1, 2, 0});
    EXPECT_TRUE(std::isnan(eval(m, NAN)));
    EXPECT_TRUE(std::isnan(batch(m, {NAN})[0]));
    const Vec out = batch(m, {0.5, NAN, 2.7, 1.2});  // NaN makes the batch unsorted
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(bits({out[0], out[2], out[3]}), bits({eval(m, 0.5), eval(m, 2.7), eval(m, 1.2)}));
  }
}

TEST(QuadraticFit, RefitReplacesEverything) {
  Vec x10, y10;
  for (int i = 0; i < 10; ++i) {
    x10.push_back(i);
    y10.push_back(i * i);
  }
  QuadraticCore m = fitted(x10, y10);
  EXPECT_EQ(m.coefficients.size(), 24u);
  EXPECT_EQ(m.inv_spacing, 1.0);
  ASSERT_TRUE(m.fit({0, 1, 3, 4, 6}, {5, 5, 5, 5, 5}).has_value());
  EXPECT_EQ(m.x_values, (Vec{0, 1, 3, 4, 6}));
  EXPECT_EQ(m.coefficients.size(), 9u);
  EXPECT_FALSE(m.inv_spacing.has_value());
  EXPECT_NEAR(eval(m, 100), 5.0, 1e-9);  // no stale window of the old data
}

}  // namespace
}  // namespace kestrava
