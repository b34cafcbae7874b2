// Barycentric Lagrange model: weights, exact hits, updates, insertions, and
// the paired batch against the single evaluation.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/lagrange_core.hpp"

namespace kestrava {
namespace {

using test::bits;
using test::eval;
using test::expect_batch_is_single;
using test::expect_refused;
using test::kInf;
using test::kNaN;
using test::Vec;

LagrangeCore fitted(Vec x, Vec y) { return test::fitted_xy<LagrangeCore>(std::move(x), std::move(y)); }

// The Lagrange form summed term by term in long double: independent of the
// barycentric weights and of their order of formation.
double lagrange_reference(const Vec& x, const Vec& y, double q) {
  long double sum = 0.0L;
  for (std::size_t k = 0; k < x.size(); ++k) {
    long double term = y[k];
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (j != k) term *= (static_cast<long double>(q) - x[j]) / (static_cast<long double>(x[k]) - x[j]);
    }
    sum += term;
  }
  return static_cast<double>(sum);
}

TEST(LagrangeFit, WorkedExample) {
  const LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  EXPECT_TRUE(m.fitted);
  EXPECT_EQ(m.weights, (Vec{0.5, -1, 0.5}));
  EXPECT_EQ(m.weighted_y, (Vec{0.5, -2, 1.5}));
  struct Case {
    double query, value;
  };
  const Case cases[] = {
      {0.5, 1.5},
      {3, 4.000000000000001},  // extrapolated; the index-order sums decide the last bit
      {1, 2},                  // exact hit
      {0, 1},
      {-0.0, 1},  // -0.0 - 0.0 is a zero difference: a hit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(eval(m, c.query)), bits(c.value)) << c.query;
    Vec out(1);
    ASSERT_TRUE(m.fill_many(Vec{c.query}, out).has_value());
    EXPECT_EQ(bits(out[0]), bits(c.value)) << c.query;
  }
}

TEST(LagrangeFit, KeepsTheCallersOrderAndHitsReturnTheStoredValue) {
  // Values that no arithmetic would reproduce: a hit must return y itself.
  const Vec x{0.3, -1.7, 2.9, 0.1};
  const Vec y{1.0 / 3.0, -7.1, 1e-300, 0.7};
  const LagrangeCore m = fitted(x, y);
  EXPECT_EQ(m.x_values, x);
  EXPECT_EQ(m.y_values, y);
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(bits(eval(m, x[k])), bits(y[k])) << k;
}

TEST(LagrangeFit, OnePointIsAConstantFormedAsAQuotient) {
  const LagrangeCore m = fitted({0}, {0.1});
  EXPECT_EQ(m.weights, Vec{1});
  EXPECT_EQ(bits(eval(m, 0)), bits(0.1));
  EXPECT_EQ(bits(eval(m, 7)), bits(0.10000000000000002));  // (0.1/7) / (1/7)
  EXPECT_TRUE(std::isnan(eval(m, kInf)));
  EXPECT_TRUE(std::isnan(eval(m, kNaN)));
}

TEST(LagrangeFit, RefusesBadInputAndKeepsThePreviousModel) {
  struct Case {
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},
      {{}, {1}, "x and y must have the same length (0 vs 1)"},  // lengths before emptiness
      {{}, {}, "x and y cannot be empty"},
  };
  const LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  for (const Case& c : cases) {
    test::expect_refused_both(LagrangeCore{}, m, [&](LagrangeCore& l) { return l.fit(c.x, c.y); }, c.text);
  }
}

TEST(LagrangeFit, AgreesWithTheLagrangeFormInsideAndOutside) {
  Vec x, y;
  const int n = 12;
  for (int k = 0; k < n; ++k) {
    x.push_back(std::cos((2 * k + 1) * 3.141592653589793 / (2 * n)) * 2.5 + 1.0);
    y.push_back(std::sin(x.back()) + 0.1 * x.back() * x.back());
  }
  // Shuffled order: the weights must not depend on the nodes being sorted.
  std::mt19937_64 rng(3);
  for (std::size_t i = x.size(); i-- > 1;) {
    const std::size_t j = rng() % (i + 1);
    std::swap(x[i], x[j]);
    std::swap(y[i], y[j]);
  }
  const LagrangeCore m = fitted(x, y);
  for (double q = -1.75; q <= 3.8; q += 0.0625) {
    const double ref = lagrange_reference(x, y, q);
    EXPECT_NEAR(eval(m, q), ref, 1e-12 * (1.0 + std::fabs(ref))) << q;
  }
}

TEST(LagrangeFit, RepeatedAbscissaeHitOrGiveNaN) {
  const LagrangeCore m = fitted({0, 1, 1}, {0, 1, 2});
  EXPECT_EQ(bits(m.weights), bits(Vec{1, kInf, -kInf}));
  EXPECT_EQ(eval(m, 1), 1);  // the first point with that abscissa
  EXPECT_EQ(eval(m, 0), 0);
  EXPECT_TRUE(std::isnan(eval(m, 2)));
  expect_batch_is_single(m, {1, 2, 0, 1, 1, 0.5, 2, 1, 1});
}

TEST(LagrangeQuery, NaNAndInfiniteQueriesGiveNaN) {
  const LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  for (double q : {kNaN, kInf, -kInf}) {
    EXPECT_TRUE(std::isnan(eval(m, q))) << q;
    Vec out(3);
    ASSERT_TRUE(m.fill_many(Vec{q, 1, q}, out).has_value());
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 2);
    EXPECT_TRUE(std::isnan(out[2]));
  }
}

TEST(LagrangeUpdate, UnfittedModelRefusesUpdatesAndInsertions) {
  const char* text = "Interpolator not fitted. Call fit(x, y) first.";
  expect_refused(LagrangeCore{}, [](LagrangeCore& m) { return m.update_y({1, 2}); }, text);
  expect_refused(LagrangeCore{}, [](LagrangeCore& m) { return m.add_point(0.5, 1); }, text);
}

// Hits at either place of a pair, at both, on the same or different points,
// and a NaN beside a hit: the other query's sums must run to the end.
TEST(LagrangeBatch, PairsEqualSingleBitForBit) {
  const Vec x{0.3, -1.7, 2.9, 0.1, 1.3, -0.6, 2.2};
  const Vec y{1.0 / 3.0, -7.1, 0.9, 0.7, -2.5, 4.4, 1e-3};
  const LagrangeCore m = fitted(x, y);
  expect_batch_is_single(m, {0.3, 0.5, 1.1, -1.7, 0.1, 0.1, 2.9, 1.3, kNaN, 2.2, 0.25, kInf,
                             -0.6, 1.0 / 7.0, 3.5, -2.0, 2.2});
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-2.5, 3.5);
  Vec xs;
  for (int i = 0; i < 301; ++i) xs.push_back(i % 9 == 0 ? x[static_cast<std::size_t>(i) % x.size()] : u(rng));
  EXPECT_EQ(bits(test::batch(m, xs)), bits(test::singles(m, xs)));
}

TEST(LagrangeUpdate, KeepsTheWeightsAndTakesTheNewValues) {
  LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  ASSERT_TRUE(m.update_y({3, 2, 1}).has_value());
  EXPECT_EQ(m.weights, (Vec{0.5, -1, 0.5}));
  EXPECT_EQ(m.weighted_y, (Vec{1.5, -2, 0.5}));
  EXPECT_EQ(m.y_values, (Vec{3, 2, 1}));
  EXPECT_EQ(bits(eval(m, 3)), bits(0.0));
  EXPECT_EQ(eval(m, 1), 2);

  for (const Vec& y : {Vec{1, 2}, Vec{1, 2, 3, 4}, Vec{}}) {
    expect_refused(m, [&](LagrangeCore& l) { return l.update_y(y); }, "New y must have the same length as x");
  }
}

TEST(LagrangeInsert, WorkedExample) {
  LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  ASSERT_TRUE(m.add_point(3, 4).has_value());
  EXPECT_EQ(m.x_values, (Vec{0, 1, 2, 3}));
  EXPECT_EQ(m.y_values, (Vec{1, 2, 3, 4}));
  EXPECT_EQ(m.weights, (Vec{-1.0 / 6.0, 0.5, -0.5, 1.0 / 6.0}));
  EXPECT_EQ(eval(m, 2.5), 3.5);
  EXPECT_EQ(eval(m, 3), 4);
  EXPECT_TRUE(m.fitted);
}

TEST(LagrangeInsert, AppendsInInsertionOrder) {
  LagrangeCore m = fitted({2, 0}, {5, 1});
  ASSERT_TRUE(m.add_point(1, 2).has_value());
  EXPECT_EQ(m.x_values, (Vec{2, 0, 1}));
  EXPECT_EQ(m.y_values, (Vec{5, 1, 2}));
  EXPECT_DOUBLE_EQ(eval(m, 3), 10);  // 1 + x^2 through the three points
}

TEST(LagrangeInsert, RefusesAnAbscissaWithinEpsilon) {
  struct Case {
    Vec x;
    double x_new;
    const char* text;  // nullptr: the point is added
  };
  const double below_one = std::nextafter(1.0, 0.0);  // 1.1e-16 away from 1
  const double above_one = std::nextafter(1.0, 2.0);  // exactly epsilon away: the bound is strict
  const Case cases[] = {
      {{0, 1, 2}, 1, "x_new 1 already exists"},
      {{0, 1, 2}, below_one, "x_new 0.9999999999999999 already exists"},
      {{0, 1, 2}, above_one, nullptr},
      {{0, 1}, 1e-17, "x_new 0.00000000000000001 already exists"},
      {{0, 1}, -0.0, "x_new -0 already exists"},
      {{0, 1}, 1e-15, nullptr},
      {{0, 1}, kInf, nullptr},
  };
  for (const Case& c : cases) {
    LagrangeCore m = fitted(c.x, Vec(c.x.size(), 1.0));
    if (c.text) {
      expect_refused(m, [&](LagrangeCore& l) { return l.add_point(c.x_new, 5); }, c.text);
    } else {
      ASSERT_TRUE(m.add_point(c.x_new, 5).has_value()) << c.x_new;
      EXPECT_EQ(bits(m.x_values.back()), bits(c.x_new));
      EXPECT_EQ(m.x_values.size(), c.x.size() + 1);
    }
  }
}

// Insertion divides each old weight once more, so it may differ from a refit
// in the last bits, but no further.
TEST(LagrangeInsert, AgreesWithARefitOfTheEnlargedData) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int trial = 0; trial < 50; ++trial) {
    Vec x, y;
    const int n = 1 + trial % 8;
    for (int i = 0; i < n; ++i) {
      x.push_back(i - 0.5 * n + 0.3 * u(rng) / 3.0);
      y.push_back(u(rng));
    }
    const double x_new = n * 0.5 + 0.25, y_new = u(rng);
    LagrangeCore m = fitted(x, y);
    ASSERT_TRUE(m.add_point(x_new, y_new).has_value());
    x.push_back(x_new);
    y.push_back(y_new);
    const LagrangeCore refit = fitted(x, y);
    ASSERT_EQ(m.weights.size(), refit.weights.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      EXPECT_NEAR(m.weights[k], refit.weights[k], 1e-13 * std::fabs(refit.weights[k])) << trial;
      EXPECT_EQ(bits(m.weighted_y[k]), bits(m.weights[k] * m.y_values[k]));
    }
    for (double q = -0.5 * n - 1; q < 0.5 * n + 1; q += 0.37) {
      const double ref = eval(refit, q);
      EXPECT_NEAR(eval(m, q), ref, 1e-11 * (1.0 + std::fabs(ref))) << trial << " " << q;
    }
  }
}

TEST(LagrangeInsert, NaNIsAddedAndLeavesOnlyExactHits) {
  LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  ASSERT_TRUE(m.add_point(kNaN, 7).has_value());
  ASSERT_EQ(m.x_values.size(), 4u);
  for (double w : m.weights) EXPECT_TRUE(std::isnan(w));
  EXPECT_EQ(eval(m, 1), 2);
  EXPECT_TRUE(std::isnan(eval(m, 0.5)));
  EXPECT_TRUE(std::isnan(eval(m, kNaN)));
  expect_batch_is_single(m, {0, 0.5, 1, kNaN, 2, 2, 3});
  // A second NaN is no repeat either.
  ASSERT_TRUE(m.add_point(kNaN, 8).has_value());
  EXPECT_EQ(m.x_values.size(), 5u);
}

}  // namespace
}  // namespace kestrava
