// Least-squares model: normal equations, degree checks, R², and the blocked
// batch against the single evaluation.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/least_squares_core.hpp"

namespace kestrava {
namespace {

using test::bits;
using test::eval;
using test::expect_error;
using test::kInf;
using test::kNaN;
using test::random_values;
using test::Vec;
// The largest degree asks for 2^64 points, and the expected text prints that count as
// 18446744073709551616, so the count must not be formed in 64-bit arithmetic, where degree + 1
// wraps to 0.
constexpr std::uint64_t kMaxDegree = std::numeric_limits<std::uint64_t>::max();

// Fits a model and, on refusal, records a failed expectation carrying the error text instead of
// aborting; the model is returned either way.
LeastSquaresCore fitted(std::uint64_t degree, Vec x, Vec y) {
  LeastSquaresCore m(degree);
  auto r = m.fit(std::move(x), std::move(y));
  EXPECT_TRUE(r.has_value()) << r.error();
  return m;
}

TEST(LeastSquaresFit, WorkedExamples) {
  struct Case {
    std::uint64_t degree;
    Vec x, y, coefficients;
    double r_squared;
  };
  // Coefficients run from the constant term up. In the line case, x 0..3 and y 1,3,2,5 give Sxy =
  // 5.5 and Sxx = 5, so the slope is 1.1 and the intercept is 2.75 - 1.65 = 1.1. The residuals
  // -0.1, 0.8, -1.3, 0.6 give SS_res = 2.7 against SS_tot = 8.75, so R² = 1 - 2.7/8.75.
  const Case cases[] = {
      {2, {0, 1, 2}, {1, 3, 5}, {1, 2, 0}, 1.0},
      {1, {0, 1, 2, 3}, {1, 3, 2, 5}, {1.1, 1.1}, 0.6914285714285714},
      {2, {2, 0, 1}, {4, 0, 1}, {0, 0, 1}, 1.0},  // unsorted: y = x^2
      {2, {0, 0.001, 0.002, 0.003}, {1, 1.002, 1.008, 1.018}, {1, 0, 2000}, 1.0},  // third pivot ~4e-12
      {3, {-2, -1, 0, 0.5, 1, 2, 3}, {1, 2.5, 1, 0.0625, -0.5, 1, 8.5}, {1, -2, 0, 0.5}, 1.0},
  };
  for (const Case& c : cases) {
    const LeastSquaresCore m = fitted(c.degree, c.x, c.y);
    EXPECT_TRUE(m.fitted);
    // The unsorted case shows x and y are stored in the caller's order, not sorted.
    EXPECT_EQ(m.x_values, c.x);
    EXPECT_EQ(m.y_values, c.y);
    ASSERT_EQ(m.coefficients.size(), c.coefficients.size());
    for (std::size_t k = 0; k < c.coefficients.size(); ++k) {
      // The tolerance grows with the coefficient, so the 2000 of the badly scaled case may be off
      // by about 2e-6.
      EXPECT_NEAR(m.coefficients[k], c.coefficients[k], 1e-9 * (1 + std::fabs(c.coefficients[k])))
          << "degree " << c.degree << " k " << k;
    }
    EXPECT_NEAR(m.r_squared().value(), c.r_squared, 1e-12) << "degree " << c.degree;
  }
}

TEST(LeastSquaresFit, DegreeZeroIsTheMeanEverywhere) {
  // The mean of 1, 2 and 6 is 3, and a degree-0 model returns exactly that even at ±1e300.
  const LeastSquaresCore m = fitted(0, {0, 1, 2}, {1, 2, 6});
  EXPECT_EQ(m.coefficients, Vec{3});
  for (double q : {-1e300, 0.0, 0.5, 7.0, 1e300}) EXPECT_EQ(eval(m, q), 3) << q;
  const LeastSquaresCore tenths = fitted(0, {5, -1, 2}, {0.1, 0.2, 0.4});
  // Bitwise equality pins the constant to the left-to-right sum of y divided by the count, so
  // summing in another order would fail this test.
  EXPECT_EQ(bits(tenths.coefficients), bits(Vec{((0.1 + 0.2) + 0.4) / 3.0}));
}

TEST(LeastSquaresFit, RefusesAndKeepsTheEarlierFit) {
  struct Case {
    std::uint64_t degree;
    Vec x, y;
    const char* text;
  };
  // The expected texts fix the order of checks: equal lengths, then emptiness, then the degree + 1
  // points needed, then the pivots. The two near-singular cases share x and differ in y, so the
  // pivot refusal depends on x alone.
  const Case cases[] = {
      {5, {0, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},  // before the degree
      {5, {}, {1}, "x and y must have the same length (0 vs 1)"},
      {5, {}, {}, "x and y cannot be empty"},
      {2, {0, 1}, {1, 2}, "Need at least 3 points for degree 2 polynomial"},
      {3, {0, 1, 2}, {1, 2, 3}, "Need at least 4 points for degree 3 polynomial"},
      {kMaxDegree, {0, 1, 2}, {1, 2, 3},
       "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"},
      {1, {1, 1, 1}, {1, 2, 3}, "Singular matrix near pivot 1"},
      {2, {0, 0.0001, 0.0002, 0.0003}, {1, 2, 3, 4}, "Singular matrix near pivot 2"},
      {2, {0, 0.0001, 0.0002, 0.0003}, {-5, 0.3, 9, 1e6}, "Singular matrix near pivot 2"},
  };
  for (const Case& c : cases) {
    auto call = [&](LeastSquaresCore& m) { return m.fit(c.x, c.y); };
    test::expect_refused(LeastSquaresCore(c.degree), call, c.text);
    // Only the maximum degree exceeds 10 here, and degree + 2 points could never be built for it.
    if (c.degree > 10) continue;  // no data set here can fit it
    Vec x0, y0;
    // Degree + 2 distinct abscissae with cosine values give an earlier fit that succeeds and
    // differs from every refused input.
    for (std::uint64_t i = 0; i <= c.degree + 1; ++i) {
      x0.push_back(static_cast<double>(i));
      y0.push_back(std::cos(static_cast<double>(i)));
    }
    LeastSquaresCore m = fitted(c.degree, x0, y0);
    const double r_squared = m.r_squared().value();
    // After a refusal, R² must be bitwise unchanged, which shows the earlier fit was kept whole.
    test::expect_refused(m, call, c.text);
    ASSERT_FALSE(call(m).has_value());
    EXPECT_EQ(bits(m.r_squared().value()), bits(r_squared));
  }
}

// The normal equations make the residual orthogonal to every power x^k up to
// the degree; checked in long double, independently of how the fit solved them.
TEST(LeastSquaresFit, ResidualIsOrthogonalToThePowers) {
  // Noise on exp(x) keeps every degree from fitting exactly, so the residuals are not zero and the
  // orthogonality check has something to test.
  const Vec x = random_values(40, -1.5, 2.0, 1);
  const Vec noise = random_values(40, -0.3, 0.3, 2);
  Vec y;
  for (std::size_t i = 0; i < x.size(); ++i) y.push_back(std::exp(x[i]) + noise[i]);
  for (std::uint64_t d = 0; d <= 5; ++d) {
    const LeastSquaresCore m = fitted(d, x, y);
    for (std::uint64_t k = 0; k <= d; ++k) {
      // The scale sums |y·x^k|, so the tolerance follows the size of the data and of the power
      // rather than being absolute.
      long double dot = 0.0L, scale = 0.0L;
      for (std::size_t i = 0; i < x.size(); ++i) {
        long double r = y[i], power = 1.0L;
        long double xk = 1.0L;
        for (std::uint64_t j = 0; j <= d; ++j) {
          r -= m.coefficients[j] * power;
          power *= x[i];
        }
        for (std::uint64_t j = 0; j < k; ++j) xk *= x[i];
        dot += r * xk;
        scale += std::fabs(static_cast<long double>(y[i]) * xk);
      }
      EXPECT_LT(std::fabs(static_cast<double>(dot)), 1e-9 * static_cast<double>(scale))
          << "degree " << d << " power " << k;
    }
  }
}

TEST(LeastSquaresRSquared, AgreesWithTheDefinition) {
  const Vec x = random_values(25, 0, 4, 3);
  const Vec noise = random_values(25, -1, 1, 4);
  Vec y;
  // A noisy quadratic fitted at degree 2 must score strictly between 0 and 1.
  for (std::size_t i = 0; i < x.size(); ++i) y.push_back(0.5 * x[i] * x[i] - x[i] + noise[i]);
  const LeastSquaresCore m = fitted(2, x, y);
  long double mean = 0.0L;
  for (double v : y) mean += v;
  mean /= y.size();
  long double ss_res = 0.0L, ss_tot = 0.0L;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const long double pred = m.coefficients[0] + m.coefficients[1] * static_cast<long double>(x[i]) +
                             m.coefficients[2] * static_cast<long double>(x[i]) * x[i];
    ss_res += (y[i] - pred) * (y[i] - pred);
    ss_tot += (y[i] - mean) * (y[i] - mean);
  }
  const double r2 = m.r_squared().value();
  EXPECT_NEAR(r2, static_cast<double>(1.0L - ss_res / ss_tot), 1e-12);
  EXPECT_GT(r2, 0.0);
  EXPECT_LT(r2, 1.0);
}

// Only an SS_tot of exactly zero scores 1: three times 0.1 has a mean just
// above 0.1, so SS_tot is tiny but not zero, and the mean fit explains none of it.
TEST(LeastSquaresRSquared, ScoresOneOnlyWhenTheTotalSumIsExactlyZero) {
  // Constant data fitted with a line has SS_tot exactly 0, which is scored as 1.
  EXPECT_EQ(fitted(1, {0, 1, 2}, {2, 2, 2}).r_squared().value(), 1.0);
  EXPECT_EQ(fitted(0, {0, 1, 2}, {-0.5, -0.5, -0.5}).r_squared().value(), 1.0);
  EXPECT_EQ(fitted(0, {0, 1, 2}, {0.1, 0.1, 0.1}).r_squared().value(), 0.0);
  // A NaN in y carries through to both R² and the fitted constant.
  const LeastSquaresCore with_nan = fitted(0, {0, 1, 2}, {1, kNaN, 2});
  EXPECT_TRUE(std::isnan(with_nan.r_squared().value()));
  EXPECT_TRUE(std::isnan(eval(with_nan, 0)));
}

TEST(LeastSquaresQuery, InfiniteAndNaNQueriesGiveNaNForEveryDegree) {
  for (std::uint64_t d = 0; d <= 3; ++d) {
    Vec x, y;
    // Degree + 3 points give each degree a fit that succeeds, degree 0 included.
    for (std::uint64_t i = 0; i <= d + 2; ++i) {
      x.push_back(static_cast<double>(i));
      y.push_back(1.0 + static_cast<double>(i * i));
    }
    const LeastSquaresCore m = fitted(d, x, y);
    Vec out(3);
    ASSERT_TRUE(m.fill_many(Vec{kInf, -kInf, kNaN}, out).has_value());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(out[i])) << "degree " << d << " i " << i;
    // Even the constant model answers infinite queries with NaN, unlike Newton's one-point model.
    for (double q : {kInf, -kInf, kNaN}) EXPECT_TRUE(std::isnan(eval(m, q))) << "degree " << d;
  }
}

TEST(LeastSquaresRSquared, UnfittedModelRefuses) {
  // Asking for R² before any fit is an error, not a value.
  expect_error(LeastSquaresCore(2).r_squared(), "Interpolator not fitted. Call fit(x, y) first.");
}

// Counts that exercise every mix of the groups of 8 and 4 and the singles.
TEST(LeastSquaresBatch, EqualsSingleBitForBit) {
  const Vec x = random_values(30, -2, 3, 5);
  const Vec y = random_values(30, -4, 4, 6);
  Vec queries = random_values(40, -5, 6, 7);
  // The special queries sit at scattered indices, so they land in different block positions of the
  // batch.
  queries[3] = kInf;
  queries[10] = kNaN;
  queries[17] = -0.0;
  queries[22] = 1e300;
  for (std::uint64_t d : {0u, 1u, 4u, 7u}) {
    SCOPED_TRACE(::testing::Message() << "degree " << d);
    test::expect_batch_is_single(fitted(d, x, y), queries);
  }
}

}  // namespace
}  // namespace kestrava
