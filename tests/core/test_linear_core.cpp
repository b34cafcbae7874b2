// Piecewise-linear model: fit, queries, batches, updates and insertions.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/linear_core.hpp"

namespace kestrava {
namespace {

using test::batch;
using test::bits;
using test::eval;
using test::expect_refused;
using test::SameModel;
using test::Vec;

LinearCore fitted(Vec x, Vec y) { return test::fitted_xy<LinearCore>(std::move(x), std::move(y)); }

TEST(LinearFit, SortsStablyAndKeepsTheGrid) {
  LinearCore m = fitted({2, 0, 1}, {20, 0, 10});
  EXPECT_EQ(m.x_values, (LinearValues{0, 1, 2}));
  EXPECT_EQ(m.y_values, (LinearValues{0, 10, 20}));
  EXPECT_EQ(m.slopes, (LinearValues{10, 10}));
  EXPECT_EQ(m.inv_spacing, 1.0);
  EXPECT_FALSE(fitted({0, 1, 3}, {0, 10, 30}).inv_spacing.has_value());
}

TEST(LinearFit, RefusesBadInputAndKeepsThePreviousModel) {
  struct Case {
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2}, {5}, "x and y must have the same length (3 vs 1)"},
      {{}, {}, "x and y cannot be empty"},
      {{0, 1, 1}, {1, 2, 3}, "x values must be distinct"},
      {{1, 0, 1}, {1, 2, 3}, "x values must be distinct"},
      {{-0.0, 0.0}, {1, 2}, "x values must be distinct"},
  };
  const LinearCore m = fitted({0, 1, 2}, {0, 10, 20});
  for (const Case& c : cases) {
    test::expect_refused_both(
        LinearCore{}, m, [&](LinearCore& l) { return l.fit(c.x, c.y); }, c.text);
  }
}

TEST(LinearQuery, InterpolatesAndHoldsTheEnds) {
  struct Case {
    Vec x, y;
    double q, value;
  };
  const Case cases[] = {
      {{0, 1, 2}, {0, 10, 20}, 0.5, 5},
      {{0, 1, 2}, {0, 10, 20}, -1, 0},
      {{0, 1, 2}, {0, 10, 20}, 3, 20},
      {{0, 1, 2}, {0, 10, 20}, 2, 20},
      {{0, 1, 3}, {0, 10, 30}, 2, 20},
      {{0, 1, 3}, {0, 10, 30}, 1, 10},
      {{4}, {7}, -100, 7},
      {{4}, {7}, NAN, 7},
      {{0, 1, 3}, {0, 10, 30}, INFINITY, 30},
  };
  for (const Case& c : cases) {
    LinearCore m = fitted(c.x, c.y);
    EXPECT_EQ(eval(m, c.q), c.value) << c.q;
    EXPECT_EQ(batch(m, {c.q}), Vec{c.value}) << c.q;
  }
}

TEST(LinearQuery, NaNQueryGivesNaNOnBothPaths) {
  for (Vec x : {Vec{0, 1, 2}, Vec{0, 1, 3}}) {
    LinearCore m = fitted(x, {0, 10, 30});
    EXPECT_TRUE(std::isnan(eval(m, NAN)));
    const Vec out = batch(m, {0.5, NAN, 1.5});  // a NaN makes the batch unsorted
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[0], eval(m, 0.5));
    EXPECT_EQ(out[2], eval(m, 1.5));
  }
}

TEST(LinearUpdate, UnfittedModelRefusesUpdatesAndInsertions) {
  const char* text = "Interpolator not fitted. Call fit(x, y) first.";
  expect_refused(
      LinearCore{}, [](LinearCore& m) { return m.update_y({1}); }, text);
  expect_refused(
      LinearCore{}, [](LinearCore& m) { return m.add_point(1, 2); }, text);
}

// A sorted batch walks forward; a query on an interior knot takes the segment
// to its left, which may differ from the stored value in the last bits.
TEST(LinearBatch, SortedWalkTakesTheLeftSegmentAtKnots) {
  const Vec x{0, 0.1, 0.3, 0.7, 1.1, 1.3};
  const Vec y{0.3, 1.0 / 3.0, 0.7, 2.9, 0.1, 5.0};
  LinearCore m = fitted(x, y);
  const Vec xs = x;  // sorted, every query on a knot
  const Vec out = batch(m, xs);
  EXPECT_EQ(out.front(), y.front());
  EXPECT_EQ(out.back(), y.back());
  for (std::size_t j = 1; j + 1 < x.size(); ++j) {
    EXPECT_EQ(out[j], (x[j] - x[j - 1]) * m.slopes[j - 1] + y[j - 1]) << j;
    EXPECT_EQ(eval(m, x[j]), y[j]) << j;  // the single query starts the segment at the knot
  }
}

TEST(LinearBatch, SortedWalkAgreesWithSingleAwayFromKnots) {
  LinearCore m = fitted({0, 1, 3, 4, 8}, {1, -1, 2, 0, 5});
  Vec xs;
  for (double q = -1.25; q < 9; q += 0.5) xs.push_back(q);  // never on a knot
  EXPECT_EQ(bits(batch(m, xs)), bits(test::singles(m, xs)));
}

TEST(LinearUpdate, ReplacesValuesInSortedOrder) {
  LinearCore m = fitted({2, 0, 1}, {4, 0, 1});
  ASSERT_TRUE(m.update_y({0, 2, 6}).has_value());  // belongs to x 0, 1, 2
  EXPECT_EQ(eval(m, 0.5), 1.0);
  EXPECT_EQ(m.inv_spacing, 1.0);
  expect_refused(
      m,
      [](LinearCore& l) {
        return l.update_y({1, 2});
      },
      "y must have length 3 (same as x), got 2");
  ASSERT_TRUE(m.update_y({1, 1, 1}).has_value());
  EXPECT_EQ(m.slopes, (LinearValues{0, 0}));
}

TEST(LinearInsert, PlacesThePointAndUpdatesSlopesAndGrid) {
  LinearCore m = fitted({0, 1, 2}, {0, 10, 20});
  expect_refused(
      m, [](LinearCore& l) { return l.add_point(1, 5); }, "x_new = 1 already exists in the data");
  expect_refused(
      m, [](LinearCore& l) { return l.add_point(-0.0, 5); }, "x_new = -0 already exists in the data");
  ASSERT_TRUE(m.add_point(3, 30).has_value());
  EXPECT_EQ(m.x_values, (LinearValues{0, 1, 2, 3}));
  EXPECT_EQ(m.inv_spacing, 1.0);
  ASSERT_TRUE(m.add_point(1.5, 12).has_value());
  EXPECT_EQ(m.x_values, (LinearValues{0, 1, 1.5, 2, 3}));
  EXPECT_FALSE(m.inv_spacing.has_value());
  ASSERT_TRUE(m.add_point(-1, -10).has_value());
  EXPECT_EQ(m.slopes.front(), 10.0);

  LinearCore one = fitted({4}, {7});
  ASSERT_TRUE(one.add_point(5, 9).has_value());
  EXPECT_EQ(one.slopes, LinearValues{2});
  EXPECT_FALSE(one.inv_spacing.has_value());
}

// An insertion builds exactly the model a fit of the merged data builds.
TEST(LinearInsert, EqualsAFitOfTheMergedData) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int trial = 0; trial < 200; ++trial) {
    Vec x, y;
    const int n = 1 + trial % 7;
    for (int i = 0; i < n; ++i) {
      x.push_back(u(rng));
      y.push_back(u(rng));
    }
    const double x_new = trial % 5 == 0 ? std::floor(u(rng)) : u(rng), y_new = u(rng);
    LinearCore m = fitted(x, y);
    x.push_back(x_new);
    y.push_back(y_new);
    LinearCore merged = fitted(x, y);
    ASSERT_TRUE(m.add_point(x_new, y_new).has_value());
    EXPECT_TRUE(SameModel(m, merged));
  }
  LinearCore grid = fitted({0, 1, 2}, {0, 1, 4});
  ASSERT_TRUE(grid.add_point(3, 9).has_value());
  EXPECT_TRUE(SameModel(grid, fitted({0, 1, 2, 3}, {0, 1, 4, 9})));
}

// NaN where an order is needed: NaN sorts after every number, in the fit and
// in an insertion alike; nothing crashes or loops.
TEST(LinearNaN, OrdersNaNLast) {
  LinearCore m = fitted({2, NAN, 1, 0}, {20, 99, 10, 0});
  EXPECT_EQ(m.x_values[0], 0);
  EXPECT_EQ(m.x_values[2], 2);
  EXPECT_TRUE(std::isnan(m.x_values[3]));
  EXPECT_EQ(m.y_values[3], 99);
  EXPECT_FALSE(fitted({0, NAN, NAN}, {1, 2, 3}).x_values.empty());  // NaN never equals NaN

  LinearCore g = fitted({0, 1, 2}, {0, 10, 20});
  ASSERT_TRUE(g.add_point(NAN, 5).has_value());
  EXPECT_TRUE(std::isnan(g.x_values.back()));
  EXPECT_EQ(g.x_values.size(), 4u);
  EXPECT_EQ(eval(g, 0.5), 5.0);

  // Numbers ascending apart from NaN are kept as given; queries and
  // insertions still terminate.
  LinearCore h = fitted({0, NAN, 2, 3}, {0, 1, 2, 3});
  EXPECT_TRUE(std::isnan(h.x_values[1]));
  for (double q : Vec{-1.0, 0.5, 1.0, 2.5, 4.0, NAN}) (void)eval(h, q);
  (void)batch(h, {0.5, 2.5, 1.0, NAN});
  ASSERT_TRUE(h.add_point(1, 1).has_value());
  LinearCore tail = fitted({0, 1, 2, NAN}, {0, 1, 2, 3});
  (void)batch(tail, {-1, 0.5, 1.5, 2.5, 9});  // the sorted walk ends at the NaN
}

// A NaN between two numbers does not hide their order: descending numbers go
// to the sort and repeated ones to the distinctness check.
TEST(LinearNaN, NaNDoesNotHideDisorderOrRepeats) {
  LinearCore m = fitted({2, NAN, 0, 1}, {20, 99, 0, 10});
  EXPECT_EQ(m.x_values[0], 0);
  EXPECT_EQ(m.x_values[1], 1);
  EXPECT_EQ(m.x_values[2], 2);
  EXPECT_TRUE(std::isnan(m.x_values[3]));
  EXPECT_EQ(m.y_values[3], 99);
  EXPECT_EQ(eval(m, 1.5), 15.0);

  for (const Vec& x : {Vec{1, NAN, 1}, Vec{1, NAN, NAN, 1, 2}, Vec{0, 1, NAN, 1}}) {
    expect_refused(
        fitted({5}, {5}), [&](LinearCore& g) { return g.fit(x, Vec(x.size(), 0.0)); }, "x values must be distinct");
  }
}

}  // namespace
}  // namespace kestrava
