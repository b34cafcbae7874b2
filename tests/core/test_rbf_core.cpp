// RBF model: kernels, fit checks and weights, single evaluation, and the three
// batch paths (direct, gaussian blocks of four, gaussian grid recurrence,
// whose early stop gives the bits of the sum with every term).
#include <gtest/gtest.h>

#include "bit_reference.hpp"
#include "model_traits.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/core_trait.hpp"
#include "core/rbf_core.hpp"

namespace kestrava {
namespace {

using test::batch;
using test::bits;
using test::Data;
using test::eval;
using test::expect_error;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::singles;
using test::Vec;
using K = RBFKernel;

constexpr K kAllKernels[] = {K::gaussian, K::multiquadric, K::inverse_multiquadric, K::thin_plate_spline, K::linear};

RBFCore fitted(K kernel, double epsilon, const Vec& x, const Vec& y) {
  RBFCore m(kernel, epsilon);
  auto r = m.fit(x, y);
  EXPECT_TRUE(r.has_value()) << r.error();
  return m;
}

TEST(RBFKernelTable, IdsNamesAndValues) {
  const char* names[] = {"gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"};
  for (std::uint32_t id = 0; id < kRBFKernelCount; ++id) {
    EXPECT_STREQ(kRBFKernelNames[id], names[id]);
    EXPECT_EQ(static_cast<std::uint32_t>(kAllKernels[id]), id);
  }
  EXPECT_EQ(kRBFKernelCount, 5u);

  // Arguments chosen so every intermediate is exact: the values show the
  // grouping (epsilon squared in the gaussian, (e*r)^2 + 1 under the root).
  struct Case {
    K kernel;
    double epsilon, r, value;
  };
  const Case cases[] = {
      {K::gaussian, 2.0, 0.5, std::exp(-1.0)},
      {K::gaussian, 3.0, 0.0, 1.0},
      {K::multiquadric, 2.0, 1.5, std::sqrt(10.0)},
      {K::multiquadric, 2.0, 0.0, 1.0},
      {K::inverse_multiquadric, 2.0, 1.5, 1.0 / std::sqrt(10.0)},
      {K::thin_plate_spline, 5.0, 2.0, 4.0 * std::log(2.0)},
      {K::thin_plate_spline, 5.0, 1.0, 0.0},
      {K::thin_plate_spline, 5.0, 0.0, 0.0},
      {K::linear, 5.0, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rbf_kernel_value(c.kernel, c.epsilon, c.r), c.value)
        << kRBFKernelNames[static_cast<std::uint32_t>(c.kernel)] << " r=" << c.r;
  }
  for (K kernel : kAllKernels) EXPECT_TRUE(std::isnan(rbf_kernel_value(kernel, 1.0, NAN)));
}

TEST(RBFConstruct, StartsUnfittedWithItsParameters) {
  const RBFCore m(K::thin_plate_spline, 0.25);
  EXPECT_EQ(m.kernel, K::thin_plate_spline);
  EXPECT_EQ(m.epsilon, 0.25);
  EXPECT_FALSE(m.fitted);
  EXPECT_FALSE(m.spacing.has_value());
  EXPECT_TRUE(m.x_values.empty());
  EXPECT_TRUE(m.weights.empty());
}

// Failures in checking order; a failed fit leaves a fresh model unfitted and a
// fitted one exactly as it was.
TEST(RBFFit, RefusesInCheckingOrderAndKeepsTheModel) {
  struct Case {
    K kernel;
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {K::gaussian, {}, {1.0}, "x and y must have the same length (0 vs 1)"},
      {K::gaussian, {1, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},
      {K::gaussian, {}, {}, "x and y cannot be empty"},
      {K::gaussian, {0.0, -0.0}, {1, 2}, "x values must be distinct"},
      {K::gaussian, {1, 2, 2}, {1, 2, 3}, "x values must be distinct"},  // non-decreasing, in place
      {K::gaussian, {2, 1, 2}, {1, 2, 3}, "x values must be distinct"},  // found on the sorted copy
      {K::linear, {5, 3, 4, 1, 3}, {1, 2, 3, 4, 5}, "x values must be distinct"},
      {K::linear, {1, 1}, {1, 2}, "x values must be distinct"},  // before the singular matrix
      {K::thin_plate_spline, {4}, {1}, "Singular matrix near pivot 0"},
      {K::linear, {4}, {1}, "Singular matrix near pivot 0"},
      {K::thin_plate_spline, {0, 1}, {1, 2}, "Singular matrix near pivot 0"},  // ln 1 = 0 everywhere
      {K::gaussian, {0, 1e-9}, {1, 2}, "Singular matrix near pivot 1"},        // two equal rows
      {K::multiquadric, {0, 1e-9}, {1, 2}, "Singular matrix near pivot 1"},
  };
  for (const Case& c : cases) {
    test::expect_refused_both(
        RBFCore(c.kernel, 1.0), fitted(c.kernel, 1.0, {0, 1, 2, 3}, {1, -1, 2, 0.5}),
        [&](RBFCore& m) { return m.fit(c.x, c.y); }, c.text);
  }
}

TEST(RBFFit, KeepsTheCallersOrderAndRecordsOnlyUniformSpacing) {
  struct Case {
    Vec x;
    std::optional<double> spacing;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 1.0},       {{0, 0.1, 0.2, 0.3}, 0.1},  // the step itself, not its reciprocal
      {{0, 1}, std::nullopt},                                // fewer than three points
      {{2, 1, 0}, std::nullopt},                             // descending
      {{3, 1, 2}, std::nullopt}, {{0, 1, 3}, std::nullopt}, {{0, 1, 2.00000000005}, 1.0},
  };
  for (K kernel : {K::gaussian, K::multiquadric}) {
    for (const Case& c : cases) {
      const RBFCore m = fitted(kernel, 1.0, c.x, Vec(c.x.size(), 1.0));
      EXPECT_EQ(m.spacing, c.spacing) << ::testing::PrintToString(c.x);
      EXPECT_EQ(bits(m.x_values), bits(c.x));
      EXPECT_EQ(m.weights.size(), c.x.size());
      EXPECT_TRUE(m.fitted);
    }
  }
}

// Weights belong to the centres in the caller's order: the same points given
// in two orders give the same weights, permuted alike (up to rounding).
TEST(RBFFit, WeightsFollowTheCentres) {
  for (K kernel : kAllKernels) {
    const RBFCore shuffled = fitted(kernel, 0.7, {3, 1, 2, 0.5}, {9, 1, 4, 0.25});
    const RBFCore sorted = fitted(kernel, 0.7, {0.5, 1, 2, 3}, {0.25, 1, 4, 9});
    const std::size_t from_sorted[] = {3, 1, 2, 0};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(shuffled.weights[i], sorted.weights[from_sorted[i]],
                  1e-12 * (1.0 + std::fabs(sorted.weights[from_sorted[i]])));
    }
  }
}

// Every kernel's weights are the shared solver's solution of the kernel
// system built here from the table, row exchanges included (the centres below
// make the partial pivoting swap rows).
TEST(RBFFit, WeightsEqualTheSharedSolverBitForBit) {
  struct Case {
    Vec x;
    double epsilon;
  };
  std::vector<Case> cases = {
      {{0.7}, 1.0},
      {{0, 0.3, 0.6}, 1.0},
      {{0, 0.3, 0.6, 0.9, 1.2}, 1.0},
      {{0.3, -1.2, 0.1, 2.5, 0.2, 1.9, -0.4}, 1.0},
      {{5, -3, 0.25, 8, 1}, 0.15},
  };
  // Centres far apart: gaussian entries whose exponent is below -1024.
  cases.push_back({{0, 40, 80.5, 33, 1e6, -2e200}, 1.0});
  cases.push_back({{0, 0.5, 32.0, 32.1, 64.2}, 1.0});
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int t = 0; t < 20; ++t) {
    Vec x;
    for (int i = 0; i < 2 + t % 11; ++i) x.push_back(u(rng));
    cases.push_back({x, 0.4 + 0.1 * t});
  }
  for (K kernel : kAllKernels) {
    for (const Case& c : cases) {
      const std::size_t n = c.x.size();
      Vec y;
      for (std::size_t i = 0; i < n; ++i) y.push_back(std::sin(1.3 * static_cast<double>(i)) + 0.5);
      std::vector<Vec> a(n, Vec(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          const double r = std::fabs(c.x[i] - c.x[j]);
          a[i][j] = i == j && kernel == K::gaussian ? 1.0 : rbf_kernel_value(kernel, c.epsilon, r);
        }
      }
      RBFCore m(kernel, c.epsilon);
      const auto fit = m.fit(c.x, y);
      const auto reference = solve_linear_system_gaussian(a, y);
      const std::string label =
          std::string(kRBFKernelNames[static_cast<std::uint32_t>(kernel)]) + " " + ::testing::PrintToString(c.x);
      ASSERT_EQ(fit.has_value(), reference.has_value()) << label;
      if (!reference) {
        SCOPED_TRACE(label);
        test::expect_error(fit, reference.error());
        continue;
      }
      EXPECT_EQ(bits(m.weights), bits(*reference)) << label;
    }
  }
}

// Subnormal gaussian entries (exponents just above the underflow to zero)
// reach the weight of a tiny value: w0 = y0 - phi(26.7) * w1.
TEST(RBFFit, SubnormalGaussianEntriesReachTheWeights) {
  const Vec x = {0.0, 26.7}, y = {1e-300, 1.0};
  const double a01 = rbf_kernel_value(K::gaussian, 1.0, 26.7);
  ASSERT_GT(a01, 0.0);
  const auto reference = solve_linear_system_gaussian({{1.0, a01}, {a01, 1.0}}, y);
  const RBFCore m = fitted(K::gaussian, 1.0, x, y);
  EXPECT_EQ(bits(m.weights), bits(reference.value()));
  EXPECT_NE(m.weights[0], 1e-300);
}

// The fit skips exp where the platform's exp underflows to +0.0 by a rule of
// its own (at or below -1024 on glibc); the kernel value there must be +0.0.
TEST(RBFKernelTable, GaussianIsPositiveZeroAtOrBelowMinus1024) {
  const double exponents[] = {-1024.0, -1024.0000000000002, -1100.5, -1e6, -1e300, -1.7976931348623157e308, -INFINITY};
  for (double a : exponents) {
    EXPECT_EQ(bits(std::exp(a)), bits(0.0)) << a;
    EXPECT_EQ(bits(rbf_kernel_value(K::gaussian, 1.0, std::sqrt(-a))), bits(0.0)) << a;
  }
}

TEST(RBFEvaluate, SingleCentreScalesTheKernel) {
  struct Case {
    K kernel;
    double q, value;
  };
  // Centre 1.0 with value 3.0 and epsilon 2: the distances 0.5 and 1.5 make
  // the kernel values exp(-1) and sqrt(10) exactly.
  const Case cases[] = {
      {K::gaussian, 1.5, 3.0 * std::exp(-1.0)},
      {K::gaussian, 0.5, 3.0 * std::exp(-1.0)},
      {K::gaussian, 1.0, 3.0},
      {K::multiquadric, 2.5, 3.0 * std::sqrt(10.0)},
      {K::inverse_multiquadric, -0.5, 3.0 * (1.0 / std::sqrt(10.0))},
  };
  for (const Case& c : cases) {
    const RBFCore m = fitted(c.kernel, 2.0, {1.0}, {3.0});
    EXPECT_EQ(m.weights, Vec{3.0});
    EXPECT_EQ(eval(m, c.q), c.value);
    EXPECT_EQ(batch(m, {c.q}), Vec{c.value});
  }
}

TEST(RBFEvaluate, LinearKernelExtrapolates) {
  const RBFCore ones = fitted(K::linear, 1.0, {0, 1}, {1, 1});
  EXPECT_EQ(ones.weights, (Vec{1, 1}));
  EXPECT_EQ(eval(ones, 0.5), 1.0);
  EXPECT_EQ(eval(ones, 5.0), 9.0);

  const RBFCore ramp = fitted(K::linear, 1.0, {0, 1}, {0, 1});
  EXPECT_EQ(ramp.weights, (Vec{1, 0}));
  EXPECT_EQ(eval(ramp, -1.0), 1.0);
  EXPECT_EQ(batch(ramp, {-1.0, 0.5, 5.0}), (Vec{1.0, 0.5, 5.0}));
}

TEST(RBFEvaluate, GaussianTwoPointExample) {
  const RBFCore m = fitted(K::gaussian, 1.0, {0, 1}, {1, 0});
  const double e1 = std::exp(-1.0), det = 1.0 - std::exp(-2.0);
  EXPECT_NEAR(m.weights[0], 1.0 / det, 1e-15);
  EXPECT_NEAR(m.weights[1], -e1 / det, 1e-15);
  EXPECT_NEAR(m.weights[0], 1.156518, 1e-6);
  EXPECT_NEAR(m.weights[1], -0.425459, 1e-6);
  EXPECT_NEAR(eval(m, 0.5), 0.569349, 1e-6);
  EXPECT_NEAR(eval(m, 2.0), -0.135335, 1e-6);
  EXPECT_NEAR(eval(m, 0.0), 1.0, 1e-15);
  EXPECT_NEAR(eval(m, 1.0), 0.0, 1e-15);
}

// Every kernel reproduces its data at the centres (well-conditioned data).
TEST(RBFEvaluate, ReproducesTheDataAtTheCentres) {
  const Vec x{0.3, -1.2, 2.5, 0.9, -0.4, 1.7};
  const Vec y{1.0, -2.0, 0.5, 3.0, 0.0, -1.5};
  for (K kernel : kAllKernels) {
    const RBFCore m = fitted(kernel, 0.8, x, y);
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(eval(m, x[i]), y[i], 1e-12) << kRBFKernelNames[static_cast<int>(kernel)] << " " << i;
    }
  }
}

TEST(RBFEvaluate, EpsilonDoesNotShapeThinPlateOrLinear) {
  const Vec x{0, 0.5, 2, 3.5}, y{1, 4, -2, 0.5}, qs{-3, 0.25, 1, 2, 7};
  for (K kernel : {K::thin_plate_spline, K::linear}) {
    const RBFCore a = fitted(kernel, 0.5, x, y);
    const RBFCore b = fitted(kernel, 7.0, x, y);
    EXPECT_EQ(bits(a.weights), bits(b.weights));
    EXPECT_EQ(bits(singles(a, qs)), bits(singles(b, qs)));
  }
}

// NaN: a query gives NaN on every path; NaN x values never hide a duplicate,
// and otherwise the fit completes without crashing.
TEST(RBFNaN, QueriesAndCentres) {
  const Vec grid{0, 1, 2, 3, 4};
  for (K kernel : kAllKernels) {
    const RBFCore m = fitted(kernel, 0.9, grid, {1, 0, 2, -1, 0.5});
    EXPECT_TRUE(std::isnan(eval(m, NAN)));
    for (double v : batch(m, {NAN, NAN, NAN, NAN, NAN})) EXPECT_TRUE(std::isnan(v));
  }
  ASSERT_TRUE(fitted(K::gaussian, 1.0, grid, {1, 0, 2, -1, 0.5}).spacing.has_value());

  const RBFCore one = fitted(K::gaussian, 1.0, {NAN}, {2.0});
  EXPECT_EQ(one.weights, Vec{2.0});
  EXPECT_TRUE(std::isnan(eval(one, 0.0)));

  for (const Vec& x : {Vec{NAN, 0, 0}, Vec{0, NAN, 0}, Vec{1, NAN, 0, 1}}) {
    RBFCore m(K::linear, 1.0);
    expect_error(m.fit(x, Vec(x.size(), 1.0)), "x values must be distinct");
  }
  for (K kernel : kAllKernels) {
    RBFCore m(kernel, 1.0);
    const Vec x{0, NAN, 1, NAN};
    const auto r = m.fit(x, Vec{1, 2, 3, 4});
    if (r) {
      EXPECT_TRUE(m.fitted);
      EXPECT_FALSE(m.spacing.has_value());
      Vec out(1);
      EXPECT_TRUE(m.fill_many(Vec{0.5}, out).has_value());
    } else {
      EXPECT_FALSE(m.fitted);
    }
  }
}

Vec queries(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-4, 12);
  Vec xs;
  for (std::size_t i = 0; i < count; ++i) xs.push_back(i % 3 == 2 ? std::floor(u(rng)) : u(rng));
  return xs;
}

// The grid path sums in another order and by a recurrence, so it agrees with
// the single evaluation only up to a few units of rounding of the largest term,
// inside the grid and far outside it.
TEST(RBFBatch, GaussianGridAgreesWithTheDirectSum) {
  Vec x, y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(i);
    y.push_back(std::sin(1.1 * i) + 0.3 * i);
  }
  Vec xs = queries(200, 5);
  for (double q : {-100.0, 100.0, -0.5, 0.5, 4.5, 9.0, 9.49, 9.51, 1e6, -1e6, 0.0}) xs.push_back(q);
  for (double epsilon : {0.3, 1.0, 2.5}) {
    const RBFCore m = fitted(K::gaussian, epsilon, x, y);
    ASSERT_EQ(m.spacing, 1.0);
    const Vec grid = batch(m, xs);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      double largest = 0.0;
      for (std::size_t j = 0; j < x.size(); ++j) {
        const double r = xs[i] - x[j];
        largest = std::max(largest, std::fabs(m.weights[j] * std::exp(-(epsilon * epsilon) * r * r)));
      }
      EXPECT_NEAR(grid[i], eval(m, xs[i]), 32 * DBL_EPSILON * largest) << "epsilon " << epsilon << " query " << xs[i];
    }
  }
}

// On the grid path the first term is that of the nearest centre, found by
// rounding halfway away from zero (0.5 starts at centre 1, -0.5 is clamped to
// centre 0), and the others follow as running products. A dominant weight at
// centre 0 makes the order of the additions visible in the bits.
TEST(RBFBatch, GaussianGridStartsAtTheNearestCentre) {
  RBFCore m(K::gaussian, 1.0);
  m.spacing = 1.0;
  m.x_values = {0, 1, 2};
  m.weights = {1.2e16, 0.77, 5.7};
  m.fitted = true;
  const double g = std::exp(-0.25), e1 = std::exp(-1.0), e2 = std::exp(-2.0);
  // d = -0.5 at centre 1; the ratio to centre 2 is exp(-2), to centre 0 exp(0).
  const double at_half = (0.77 * g + 5.7 * (g * e2)) + 1.2e16 * (g * 1.0);
  // d = -0.5 at centre 0; ratios exp(-2), then exp(-2) * exp(-2).
  const double minus_half = (1.2e16 * g + 0.77 * (g * e2)) + 5.7 * ((g * e2) * (e2 * std::exp(-2.0)));
  // d = 0 at centre 1: its weight exactly, then exp(-1) to either side.
  const double at_centre = (0.77 + 5.7 * e1) + 1.2e16 * e1;
  const Vec out = batch(m, {0.5, -0.5, 1.0});
  EXPECT_EQ(bits(out), bits(Vec{at_half, minus_half, at_centre}));
  // Rounding 0.5 to even would start at centre 0 and round the sum differently.
  EXPECT_NE(std::bit_cast<std::uint64_t>(out[0]),
            std::bit_cast<std::uint64_t>((1.2e16 * g + 0.77 * g) + 5.7 * (g * e2)));
}

// The grid path puts centre j at x_0 + j*h; a grid that passes the uniform
// test with a slightly uneven step shows that in the result.
TEST(RBFBatch, GaussianGridUsesTheIdealCentres) {
  const Vec x{0, 1, 2.00000000005};
  const RBFCore m = fitted(K::gaussian, 1.0, x, {1, -1, 2});
  ASSERT_EQ(m.spacing, 1.0);
  const double w0 = m.weights[0], w1 = m.weights[1], w2 = m.weights[2];
  const double ideal = w0 + w1 * std::exp(-1.0) + w2 * std::exp(-4.0);
  const double got = batch(m, {0.0})[0];
  EXPECT_NEAR(got, ideal, 1e-14);
  EXPECT_GT(std::fabs(got - eval(m, 0.0)), 1e-12);
}

// When epsilon*h is so large that the grid constants overflow, the batch
// takes the direct sums instead of giving NaN.
TEST(RBFBatch, GaussianGridOverflowFallsBackToTheDirectSum) {
  const Vec x{0, 1, 2, 3, 4, 5}, y{1, -2, 3, 0.5, 4, -1};
  const Vec xs{0, 0.5, 2, 2.25, 5, 7, -1, 3};
  // 1e154: e*e is finite but 2*e*e*h is not; 1e200: e*e itself overflows.
  for (double epsilon : {1e154, 1e200, HUGE_VAL}) {
    const RBFCore m = fitted(K::gaussian, epsilon, x, y);
    ASSERT_TRUE(m.spacing.has_value());
    // Off-centre kernel values vanish and the diagonal is 1 whatever epsilon
    // is, so the weights are the data.
    EXPECT_EQ(m.weights, y) << epsilon;
    const Vec out = batch(m, xs);
    EXPECT_EQ(bits(out), bits(singles(m, xs))) << epsilon;
  }
  // With e*e finite the centres give back the data, and 0 between them.
  EXPECT_EQ(batch(fitted(K::gaussian, 1e154, x, y), xs), (Vec{1, 0, 3, 0, -1, 0, 0, 0.5}));
}

// The gaussian grid batch's early stop of each side against the sum with
// every term.

// A fitted-looking gaussian model on x0 + k h with the given weights, set
// directly so that any weight pattern can be tried.
RBFCore grid_model(double epsilon, std::size_t n, double x0, double h, Vec weights) {
  RBFCore m(RBFKernel::gaussian, epsilon);
  m.x_values = test::grid(n, x0, h);
  m.spacing = h;
  m.weights = std::move(weights);
  m.fitted = true;
  return m;
}

void expect_grid_stop_exact(const RBFCore& m, const Vec& queries) {
  Vec want;
  for (double q : queries) {
    const std::optional<double> s =
        detail::gaussian_grid_sum_reference(m.x_values, m.weights, m.epsilon, *m.spacing, q);
    ASSERT_TRUE(s.has_value());
    want.push_back(*s);
  }
  EXPECT_TRUE(SameBits(want, test::batch(m, queries)));
}

// Weight patterns that decide whether a stop may be taken: one infinite or
// NaN weight far from most queries (w * 0 is NaN), every weight negative or
// of alternating sign (sums of signed zeros far outside the grid), signed
// zero and subnormal weights, and weights spread over 600 decades (at
// random, rising across the grid, or tiny but for one huge end weight), where a
// far centre's tiny factor times a huge weight still counts.
std::vector<std::pair<std::string, Vec>> weight_patterns(std::size_t n, Data& data) {
  std::vector<std::pair<std::string, Vec>> patterns;
  patterns.push_back({"random", data.values(n)});
  for (double bad : {kInf, -kInf, kNaN}) {
    for (std::size_t at : {std::size_t{0}, n / 3, n - 1}) {
      Vec w = data.values(n);
      w[at] = bad;
      patterns.push_back({"non-finite " + std::to_string(bad) + " at " + std::to_string(at), w});
    }
  }
  Vec negative(n), alternating(n), zeros(n), subnormal(n), wild(n), rising(n), falling(n), tiny(n);
  for (std::size_t j = 0; j < n; ++j) {
    negative[j] = -data.between(0.1, 2.0);
    alternating[j] = j % 2 == 0 ? negative[j] : -negative[j];
    zeros[j] = j % 3 == 0 ? 0.0 : -0.0;
    subnormal[j] = (j % 2 == 0 ? 1.0 : -1.0) * data.between(1.0, 1e9) * 4.9e-324;
    wild[j] = (data.unit() < 0.5 ? -1.0 : 1.0) * std::pow(10.0, data.between(-300.0, 300.0));
    rising[j] = std::pow(10.0, -300.0 + 600.0 * static_cast<double>(j) / static_cast<double>(n - 1));
    falling[n - 1 - j] = -rising[j];
    tiny[j] = data.between(-1.0, 1.0) * 1e-300;
  }
  // Two negative weights at each end before the signs alternate: a sum that
  // is -0.0 after the first two zero terms must still take a later +0.0.
  Vec huge_first = tiny, huge_last = tiny;
  huge_first[0] = 1e300;
  huge_last[n - 1] = -1e300;
  Vec ends = alternating;
  ends[0] = ends[1] = ends[n - 1] = ends[n - 2] = -1.0;
  for (auto& [name, w] : std::vector<std::pair<std::string, Vec>>{{"negative", negative},
                                                                  {"alternating", alternating},
                                                                  {"ends", ends},
                                                                  {"signed zeros", zeros},
                                                                  {"subnormal", subnormal},
                                                                  {"wild", wild},
                                                                  {"rising", rising},
                                                                  {"falling", falling},
                                                                  {"huge first", huge_first},
                                                                  {"huge last", huge_last}}) {
    patterns.push_back({name, w});
  }
  return patterns;
}

TEST(GaussianGridStop, EqualsEveryTermOnAdversarialWeightsAndQueries) {
  Data data(101);
  // e*h from tiny (no term reaches zero) over the usual range to where q,
  // then every factor but the centre's, then the centre's own term underflow.
  for (double epsilon : {1e-3, 0.7, 3.0, 25.0, 80.0}) {
    // 130 centres at e*h near 0.2 reach zero factors through subnormal ones.
    for (auto [n, x0, h] :
         {std::tuple{40, -3.7, 0.31}, std::tuple{130, -3.7, 0.31}, std::tuple{7, 0.0, 1.0}, std::tuple{3, 2.5, 0.9}}) {
      const Vec x = test::grid(n, x0, h);
      Vec queries = test::probes(x, data, 40);
      for (double far : {x0 - 1e3, x0 + 1e3 + n * h, x0 - 5.0 * h, x0 + (n + 4) * h}) queries.push_back(far);
      for (const auto& [name, w] : weight_patterns(n, data)) {
        SCOPED_TRACE("eps " + std::to_string(epsilon) + " n " + std::to_string(n) + " weights " + name);
        expect_grid_stop_exact(grid_model(epsilon, n, x0, h, w), queries);
      }
    }
  }
}

// Slowly decaying terms (e*h = 0.05) and nearly equal weights put several
// terms of every query just above or below half an ulp of its sum, where a
// stop taken a little early shows.
TEST(GaussianGridStop, NegligibleTermsStopBelowHalfTheGap) {
  Data data(107);
  const std::size_t n = 400;
  Vec w(n);
  for (double& v : w) v = data.between(0.999, 1.001);
  const RBFCore m = grid_model(0.5, n, -1.1, 0.1, w);
  expect_grid_stop_exact(m, data.uniform(4000, -1.1, -1.1 + 0.1 * (n - 1)));
}

// Models as fits leave them, with NaN and infinite data among the values.
TEST(GaussianGridStop, EqualsEveryTermOnFittedModels) {
  Data data(103);
  for (double epsilon : {2.0, 4.0, 10.0}) {
    const Vec x = test::grid(60, 0.0, 0.25);
    for (double scale : {1.0, 1e-300}) {
      for (double odd : {1.0, kNaN, kInf}) {
        Vec y = data.values(60, scale);
        y[17] = y[17] * odd;
        SCOPED_TRACE("eps " + std::to_string(epsilon) + " scale " + std::to_string(scale) + " odd " +
                     std::to_string(odd));
        RBFCore m(RBFKernel::gaussian, epsilon);
        ASSERT_TRUE(m.fit(x, y).has_value());
        ASSERT_TRUE(m.spacing.has_value());
        expect_grid_stop_exact(m, test::probes(x, data, 200));
      }
    }
  }
}

}  // namespace
}  // namespace kestrava
