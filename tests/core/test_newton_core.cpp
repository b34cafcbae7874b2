// Newton model: divided differences, nested evaluation, the blocked batch.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/newton_core.hpp"

namespace kestrava {
namespace {

using test::bits;
using test::eval;
using test::expect_batch_is_single;
using test::kInf;
using test::kNaN;
using test::random_values;
using test::Vec;

NewtonCore fitted(Vec x, Vec y) { return test::fitted_xy<NewtonCore>(std::move(x), std::move(y)); }

TEST(NewtonFit, WorkedExamplesAndExtrapolation) {
  struct Case {
    Vec x, y, coefficients;
    double query, value;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1, 3, 7}, {1, 2, 1}, 3, 13},
      {{2, 0, 1}, {7, 1, 3}, {7, 3, 1}, 3, 13},  // caller's order kept, same polynomial
      {{0, 1, 2}, {1, 3, 7}, {1, 2, 1}, -2, 3},
      {{5}, {2}, {2}, 1e300, 2},
  };
  for (const Case& c : cases) {
    NewtonCore m = fitted(c.x, c.y);
    EXPECT_TRUE(m.fitted);
    EXPECT_EQ(m.x_values, c.x);
    EXPECT_EQ(m.coefficients, c.coefficients);
    EXPECT_EQ(eval(m, c.query), c.value);
  }
}

TEST(NewtonFit, OnePointAnswersEveryQueryWithItsValue) {
  const NewtonCore m = fitted({5}, {2});
  for (double q : {kNaN, kInf, -kInf, 5.0, -0.0}) EXPECT_EQ(eval(m, q), 2.0) << q;
  Vec out(5);
  ASSERT_TRUE(m.fill_many(Vec{kNaN, kInf, -kInf, 5.0, -0.0}, out).has_value());
  EXPECT_EQ(out, Vec(5, 2.0));
}

TEST(NewtonFit, NaNQueryGivesNaNFromTwoPointsOn) {
  EXPECT_TRUE(std::isnan(eval(fitted({0, 1}, {1, 2}), kNaN)));
}

TEST(NewtonFit, RefusesBadInputAndKeepsThePreviousModel) {
  struct Case {
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1, 3}, "x and y must have the same length (3 vs 2)"},
      {{}, {1}, "x and y must have the same length (0 vs 1)"},  // lengths before emptiness
      {{}, {}, "x and y cannot be empty"},
  };
  const NewtonCore m = fitted({0, 1, 2}, {1, 3, 7});
  for (const Case& c : cases) {
    test::expect_refused_both(NewtonCore{}, m, [&](NewtonCore& n) { return n.fit(c.x, c.y); }, c.text);
  }
}

TEST(NewtonFit, RefitReplacesTheWholeModel) {
  NewtonCore m = fitted({0, 1, 2}, {1, 3, 7});
  ASSERT_TRUE(m.fit({4}, {9}).has_value());
  EXPECT_EQ(m.x_values, (Vec{4}));
  EXPECT_EQ(m.coefficients, (Vec{9}));
}

TEST(NewtonFit, RepeatedAbscissaeGiveInfinitiesAndNaNNotErrors) {
  const NewtonCore m = fitted({0, 1, 1}, {0, 1, 2});
  EXPECT_EQ(m.coefficients, (Vec{0, 1, kInf}));
  EXPECT_EQ(eval(m, 2), kInf);
  EXPECT_TRUE(std::isnan(eval(m, 1)));  // inf * (1 - 1)

  // 0/0 in the first column, then every later column from it stays NaN.
  const NewtonCore z = fitted({3, 3, 4, 5}, {1, 1, 2, 0});
  EXPECT_TRUE(std::isnan(z.coefficients[1]));
  EXPECT_TRUE(std::isnan(z.coefficients[2]));
  EXPECT_TRUE(std::isnan(z.coefficients[3]));
  for (double q : {0.0, 3.0, 4.5, 1e9}) EXPECT_TRUE(std::isnan(eval(z, q))) << q;
}

TEST(NewtonFit, MatchesTheCubicItSamples) {
  // p(x) = x^3 - 2x + 1 at small integers: every divided difference and every
  // value at an integer query is exact.
  auto p = [](double x) { return x * x * x - 2 * x + 1; };
  Vec x{3, -1, 0, 2, 1, -2}, y;
  for (double v : x) y.push_back(p(v));
  const NewtonCore m = fitted(x, y);
  EXPECT_EQ(m.coefficients[3], 1.0);  // leading coefficient of a cubic
  EXPECT_EQ(m.coefficients[4], 0.0);
  EXPECT_EQ(m.coefficients[5], 0.0);
  for (double q : {-5.0, -3.0, 0.5, 4.0, 10.0}) EXPECT_EQ(eval(m, q), p(q)) << q;
}

// 20 queries: one block of 8, one of 4 and singles in every mix.
TEST(NewtonBatch, EqualsSingleEvaluationBitForBit) {
  // Queries that reach rounding, extrapolation, overflow, signed zeros and NaN.
  Vec queries = random_values(20, -3, 3, 11);
  queries[3] = kNaN;
  queries[9] = 1e200;
  queries[12] = -0.0;
  queries[15] = -kInf;
  queries[17] = 0.1;

  EXPECT_NO_FATAL_FAILURE(expect_batch_is_single(fitted({0, 1, 2}, {1, 3, 7}), queries));
  // -0 as the only coefficient: every lane must start from it, not from +0.
  EXPECT_NO_FATAL_FAILURE(expect_batch_is_single(fitted({-0.0}, {-0.0}), queries));
  EXPECT_NO_FATAL_FAILURE(expect_batch_is_single(fitted({0, 1, 1}, {0, 1, 2}), queries));
  for (std::size_t n : {2u, 7u, 40u}) {
    const Vec x = random_values(n, -2, 2, n);
    const Vec y = random_values(n, -1, 1, n + 100);
    EXPECT_NO_FATAL_FAILURE(expect_batch_is_single(fitted(x, y), queries)) << "n " << n;
  }
}

}  // namespace
}  // namespace kestrava
