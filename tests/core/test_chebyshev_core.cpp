// Chebyshev model: node layout, transform, the two summations, the block batch.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/chebyshev_core.hpp"

namespace kestrava {
namespace {

using test::batch;
using test::bits;
using test::eval;
using test::expect_error;
using test::kInf;
using test::kNaN;
using test::random_values;
using test::Vec;
// The bit-exact node and coefficient tests compare against cosines of this double, so they only
// pass where the model's own angles round to the same values.
constexpr double kPi = 3.141592653589793;
// Pre-fills output buffers so a test can tell which slots a failing call wrote and which it left
// untouched.
constexpr double kSentinel = -12345.0;
// Expected text for any evaluation, single or batch, on a model whose fit has not succeeded.
const std::string kNotFitted = "Interpolator not fitted. Call fit(y) first.";

// Wraps create for arguments a test expects to be valid; a refusal is reported as a test failure
// along with its message.
ChebyshevCore made(std::uint64_t n, double lo, double hi, bool clenshaw = true) {
  auto r = ChebyshevCore::create(n, lo, hi, clenshaw);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r.value();
}

// A model fitted with y[k] = f(nodes[k]).
template <class F>
ChebyshevCore fitted_to(std::uint64_t n, double lo, double hi, F f, bool clenshaw = true) {
  ChebyshevCore m = made(n, lo, hi, clenshaw);
  Vec y;
  // Values are sampled at the model's own nodes in node order, so y[k] pairs with nodes[k], which
  // is the pairing fit expects.
  for (double x : m.nodes) y.push_back(f(x));
  auto r = m.fit(y);
  EXPECT_TRUE(r.has_value()) << r.error();
  return m;
}

// A model on [lo, hi] whose series is T_1: both summations then return the
// mapped t itself, exactly, so the map can be observed from outside.
ChebyshevCore probe(double lo, double hi, bool clenshaw = true) {
  ChebyshevCore m = made(2, lo, hi, clenshaw);
  // Setting the series directly skips fit, so it is exactly 0·T_0 + 1·T_1, with no rounding from a
  // transform.
  m.coefficients = {0.0, 1.0};
  // Without this flag every evaluation would fail with kNotFitted.
  m.fitted = true;
  return m;
}

// A model fitted to random values in [-2, 2] drawn with the given seed, so equal arguments give
// equal models.
ChebyshevCore random_model(std::uint64_t n, double lo, double hi, std::uint64_t seed) {
  ChebyshevCore m = made(n, lo, hi);
  EXPECT_TRUE(m.fit(random_values(n, -2, 2, seed)).has_value());
  return m;
}

// ---------------------------------------------------------------------------
// Construction

TEST(ChebyshevCreate, RefusesBadArgumentsInCheckOrder) {
  struct Case {
    std::uint64_t n;
    double lo, hi;
    const char* text;
  };
  // Where it can, a case sets more than one argument wrong, so the expected text also fixes which
  // check runs first: the count before the interval. -0.0 against 0.0 is refused because the two
  // compare equal, and equal infinite bounds fail the same less-than test.
  const Case cases[] = {
      {0, 0, 1, "n_points must be positive"},
      {0, 5, 5, "n_points must be positive"},  // the count is checked first
      {0, kNaN, kNaN, "n_points must be positive"},
      {3, 1, 1, "x_min must be less than x_max"},
      {3, 2, 1, "x_min must be less than x_max"},
      {1, -0.0, 0.0, "x_min must be less than x_max"},
      {3, kInf, kInf, "x_min must be less than x_max"},
  };
  for (const Case& c : cases) {
    auto r = ChebyshevCore::create(c.n, c.lo, c.hi, true);
    ASSERT_FALSE(r.has_value()) << c.n << " " << c.lo << " " << c.hi;
    test::expect_error(r, c.text);
  }
}

TEST(ChebyshevCreate, NaNBoundsAreNotRefused) {
  // The interval check is false whenever a bound is NaN, so creation succeeds, and nodes built
  // from the NaN bounds are NaN.
  for (auto [lo, hi] : {std::pair{kNaN, 1.0}, std::pair{0.0, kNaN}}) {
    auto r = ChebyshevCore::create(3, lo, hi, false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->n_points, 3u);
    EXPECT_TRUE(std::isnan(r->nodes[0]));
  }
}

TEST(ChebyshevCreate, StartsUnfittedWithItsSettings) {
  const ChebyshevCore m = made(4, 0.5, 2.0, false);
  EXPECT_EQ(m.nodes.size(), 4u);
  // Coefficients stay empty until fit, and a false fitted flag makes every evaluation report
  // kNotFitted.
  EXPECT_TRUE(m.coefficients.empty());
  EXPECT_EQ(m.x_min, 0.5);
  EXPECT_EQ(m.x_max, 2.0);
  EXPECT_EQ(m.n_points, 4u);
  EXPECT_FALSE(m.use_clenshaw);
  EXPECT_FALSE(m.fitted);
}

TEST(ChebyshevCreate, WorkedNodeLayouts) {
  const double c4 = std::cos(kPi / 4);
  const double c20 = std::cos(kPi / 20);
  // n = 1 is an odd count, so its single node is the midpoint (2 + 6) / 2 = 4 exactly, with no
  // cos(π/2) residue added.
  EXPECT_EQ(bits(made(1, 2, 6).nodes), bits(Vec{4}));
  // n = 2: the angles π/4 and 3π/4 give cos(π/4) and exactly its negation, because the second node
  // mirrors the first.
  EXPECT_EQ(bits(made(2, -1, 1).nodes), bits(Vec{c4, -c4}));
  // On [2, 6], mid = 4 and half = 2, so the pair is 4 ± 2·cos(π/4), bit for bit.
  EXPECT_EQ(bits(made(2, 2, 6).nodes), bits(Vec{4 + 2 * c4, 4 - 2 * c4}));
  const Vec ten = made(10, -1, 1).nodes;
  // n = 10: the first angle is π/20, and the last, 19π/20, is taken as the mirror of the first.
  EXPECT_EQ(bits(ten[0]), bits(c20));
  EXPECT_EQ(bits(ten[9]), bits(-c20));
  // One cosine per pair: around mid = 0 the pairs mirror exactly.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(bits(ten[9 - i]), bits(-ten[i])) << i;
}

TEST(ChebyshevCreate, NodesFallStrictlyInsideTheInterval) {
  struct Case {
    std::uint64_t n;
    double lo, hi;
  };
  const Case cases[] = {{3, 0.1, 0.7}, {5, -3, 11}, {8, 0, 1}, {31, -1e3, 1e-3}, {64, 1, 2}};
  for (const Case& c : cases) {
    const ChebyshevCore m = made(c.n, c.lo, c.hi);
    const double mid = (c.lo + c.hi) * 0.5, half = (c.hi - c.lo) * 0.5;
    for (std::size_t k = 0; k < c.n; ++k) {
      const double expected = mid + half * std::cos((2.0 * k + 1.0) * kPi / (2.0 * c.n));
      // The tolerance scales with the size of the bounds: for [-1e3, 1e-3] it is about 1e-14 ·
      // 1000 = 1e-11.
      EXPECT_NEAR(m.nodes[k], expected, 1e-14 * (std::fabs(c.lo) + std::fabs(c.hi))) << c.n << " " << k;
      EXPECT_GT(m.nodes[k], c.lo);
      EXPECT_LT(m.nodes[k], c.hi);
      if (k > 0) {
        // Nodes descend, because k = 0 has the smallest angle and so the largest cosine.
        EXPECT_LT(m.nodes[k], m.nodes[k - 1]);
      }
    }
    // The middle of an odd count is mid itself, not mid plus a cosine residue.
    if (c.n % 2 == 1) {
      EXPECT_EQ(bits(m.nodes[c.n / 2]), bits(mid)) << c.n;
    }
  }
}

// A node array whose byte count exceeds the largest object is refused, after
// the bounds; the largest count that can be sized is not refused.
TEST(ChebyshevCreate, UnaddressableCountIsRefused) {
  const std::string too_many = "n_points must be at most " + std::to_string(ChebyshevCore::kMaxNodes);
  // For a 64-bit ptrdiff_t this is (2^63 − 1) / 8 = 2^60 − 1, the largest count whose double array
  // stays within PTRDIFF_MAX bytes.
  EXPECT_EQ(ChebyshevCore::kMaxNodes, std::uint64_t{PTRDIFF_MAX} / sizeof(double));
  for (const std::uint64_t n :
       {ChebyshevCore::kMaxNodes + 1, std::uint64_t{1} << 62, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_EQ(ChebyshevCore::create(n, 0, 1, true).error(), too_many) << n;
    // The same oversized counts with reversed bounds report the interval message, so the size
    // check comes after the bound check.
    EXPECT_EQ(ChebyshevCore::create(n, 1, 0, true).error(), "x_min must be less than x_max") << n;
  }
}

// ---------------------------------------------------------------------------
// Fit

TEST(ChebyshevFit, WorkedCoefficients) {
  struct Case {
    std::uint64_t n;
    Vec y, c;
  };
  // Worked case n = 2, y = {3, 1}: c_0 = (3 + 1) / 2 = 2, and c_1 = (2/2)(3·cos(π/4) +
  // 1·cos(3π/4)) = 2·cos(π/4).
  const Case cases[] = {
      {1, {0.7}, {0.7}},
      {2, {3, 1}, {2, 2 * std::cos(kPi / 4)}},
      // Independent reference of the stated operation order; the pairs'
      // two-degree stepping differs from the three-term recurrence at c_4.
      {5,
       {0.3, -1.7, 2.5, 0.9, -0.4},
       {0x1.47ae147ae147bp-2, -0x1.6147e64e24eedp-2, -0x1.ddf07784617a8p-1, 0x1.27577bdd7cd54p+0,
        0x1.3f1c3f1f16f0ep+0}},
      {9,
       {1.25, 0.5, -3.0, 2.0, 0.75, -1.5, 0.1, 4.0, -2.25},
       {0x1.a4fa4fa4fa4fbp-3, -0x1.59bb79066d842p-4, 0x1.35de81d8fb4c7p-3, 0x1.3174efb150197p-1, 0x1.f0e12e46729ccp-4,
        0x1.1669918917d3fp+1, -0x1.8b60b60b60b60p+0, -0x1.e9047836874bap-3, -0x1.f0a485528f80ap-1}},
  };
  for (const Case& c : cases) {
    // The interval plays no part in the transform, so [-1, 1] stands for any interval here.
    ChebyshevCore m = made(c.n, -1, 1);
    ASSERT_TRUE(m.fit(c.y).has_value());
    EXPECT_TRUE(m.fitted);
    EXPECT_EQ(bits(m.coefficients), bits(c.c)) << c.n;
  }
}

TEST(ChebyshevFit, MiddleValueIsWeighedWithItsComputedCosine) {
  // n = 3, y = 1: the middle node's cosine of (nearly) π/2, about 6.1e-17, is
  // the whole of c_1 (the pair's difference is 0).
  ChebyshevCore m = made(3, -1, 1);
  ASSERT_TRUE(m.fit(Vec{1, 1, 1}).has_value());
  // The middle node's angle for n = 3, k = 1 is 3π/6, and its rounded cosine is not zero.
  const double tm = std::cos((3.0 * kPi) / 6.0);
  ASSERT_GT(tm, 6e-17);
  ASSERT_LT(tm, 6.2e-17);
  EXPECT_EQ(bits(m.coefficients[0]), bits(1.0));
  // c_1 = (2/3)(y_0·cos(π/6) + y_1·tm + y_2·cos(5π/6)): the outer pair cancels, leaving tm·(2/3)
  // with exactly this rounding.
  EXPECT_EQ(bits(m.coefficients[1]), bits(tm * (2.0 / 3.0)));
  // Only a tolerance here, since the rounded cosines for c_2 need not cancel to zero.
  EXPECT_NEAR(m.coefficients[2], 0.0, 1e-15);
}

TEST(ChebyshevFit, ConstantValuesLeaveOddDegreesZeroOnlyForEvenCounts) {
  for (std::uint64_t n : {2, 3, 4, 5, 8, 9, 16, 21}) {
    ChebyshevCore m = made(n, 0, 1);
    ASSERT_TRUE(m.fit(Vec(n, 2.5)).has_value());
    EXPECT_NEAR(m.coefficients[0], 2.5, 1e-15) << n;
    for (std::size_t j = 1; j < n; ++j) {
      EXPECT_NEAR(m.coefficients[j], 0.0, j % 2 == 1 ? 1e-14 : 1e-13) << n << " " << j;
      // For even n, each node has a mirrored partner, so the odd-degree sums cancel pair by pair
      // to exactly 0. An odd n leaves the middle node's nonzero cos(jπ/2) residue, so odd degrees
      // come out small but not zero.
      if (j % 2 == 1) {
        if (n % 2 == 0) {
          EXPECT_EQ(bits(m.coefficients[j]), bits(0.0)) << n << " " << j;
        } else {
          EXPECT_NE(m.coefficients[j], 0.0) << n << " " << j;
        }
      }
    }
  }
}

TEST(ChebyshevFit, MatchesTheTextbookTransform) {
  for (std::uint64_t n : {1, 2, 3, 4, 5, 6, 7, 10, 17, 40}) {
    const Vec y = random_values(n, -3, 3, 100 + n);
    ChebyshevCore m = made(n, -1, 1);
    ASSERT_TRUE(m.fit(y).has_value());
    for (std::size_t j = 0; j < n; ++j) {
      double sum = 0;
      // A direct O(n²) sum of y_k·cos(j(2k+1)π/(2n)), computed apart from the model, so only
      // closeness within 1e-13 is required, not equal bits.
      for (std::size_t k = 0; k < n; ++k) sum += y[k] * std::cos(j * (2.0 * k + 1.0) * kPi / (2.0 * n));
      // c_0 takes the weight 1/n and every higher degree takes 2/n.
      const double expected = (j == 0 ? 1.0 : 2.0) * sum / n;
      EXPECT_NEAR(m.coefficients[j], expected, 1e-13) << n << " " << j;
    }
  }
}

TEST(ChebyshevFit, DependsOnTheValuesAndTheCountOnly) {
  const Vec y = random_values(7, -1, 1, 7);
  // b differs in its interval and its summation flag, yet must give the same coefficient bits as
  // a.
  ChebyshevCore a = made(7, -1, 1), b = made(7, 100, 1e6, false);
  ASSERT_TRUE(a.fit(y).has_value());
  ASSERT_TRUE(b.fit(y).has_value());
  EXPECT_EQ(bits(a.coefficients), bits(b.coefficients));
}

TEST(ChebyshevFit, WrongCountFailsAndKeepsTheModel) {
  struct Case {
    std::uint64_t n;
    std::size_t len;
    const char* text;
  };
  const Case cases[] = {
      {10, 9, "Expected 10 y values (one for each Chebyshev node), got 9"},
      {10, 11, "Expected 10 y values (one for each Chebyshev node), got 11"},
      {1, 0, "Expected 1 y values (one for each Chebyshev node), got 0"},
  };
  for (const Case& c : cases) {
    // The short fit runs on a fresh model and on a fitted one. The n = 1 case with zero values
    // shows that an empty input is reported as a count mismatch, not as emptiness.
    test::expect_refused_both(
        made(c.n, -1, 1), random_model(c.n, -1, 1, c.n), [&](ChebyshevCore& m) { return m.fit(Vec(c.len, 1.0)); },
        c.text);
  }
}

TEST(ChebyshevFit, RefitReplacesTheSeries) {
  ChebyshevCore m = fitted_to(6, 0, 2, [](double x) { return x * x; });
  // x² has degree 2, below the 6 nodes, so the series reproduces 1.5² = 2.25 up to rounding.
  EXPECT_NEAR(eval(m, 1.5), 2.25, 1e-13);
  Vec y;
  for (double x : m.nodes) y.push_back(3 - x);
  // Refitting replaces the coefficients, so the same point now gives 3 − 1.5 = 1.5.
  ASSERT_TRUE(m.fit(y).has_value());
  EXPECT_NEAR(eval(m, 1.5), 1.5, 1e-13);
}

// ---------------------------------------------------------------------------
// The two summations and the single evaluation

TEST(ChebyshevSeries, WorkedValues) {
  struct Case {
    Vec c;
    double t, value;
  };
  // In the last case every T_k(1) is 1, so the value at t = 1 is the sum of the coefficients, 2 −
  // 1 + 0.5 = 1.5.
  const Case cases[] = {
      {{4}, 0.3, 4},
      {{1, 2, 3}, 0.5, 0.5},     // 1 + 2(0.5) + 3(-0.5)
      {{0, 0, 0, 1}, 0.5, -1},   // T_3(0.5)
      {{0, 0, 0, 0, 1}, -1, 1},  // T_4(-1)
      {{2, -1, 0.5}, 1, 1.5},
  };
  for (const Case& c : cases) {
    // Exact equality holds because these small series round to the same value under both
    // summations.
    EXPECT_EQ(chebyshev_clenshaw(c.c, c.t), c.value) << c.c.size();
    EXPECT_EQ(chebyshev_direct(c.c, c.t), c.value) << c.c.size();
  }
}

TEST(ChebyshevSeries, ClenshawEndsWithB0MinusTB1) {
  // Reference bits from the recurrence run down to k = 0; the shortcut
  // c_0 + t b_1 - b_2 gives one unit in the last place more (0.123) or less (0.9).
  const Vec c = {0.1, 0.2, 0.3, -0.7, 0.45};
  struct Case {
    double t, value;
  };
  const Case cases[] = {{0.123, 0x1.eeb8bae61eb3dp-2}, {0.9, 0x1.afa2f05a708f1p-3}, {0.7, 0x1.2d03d9a95421cp-2}};
  for (const Case& k : cases) EXPECT_EQ(bits(chebyshev_clenshaw(c, k.t)), bits(k.value)) << k.t;
}

TEST(ChebyshevSingle, UnfittedFailsBeforeTheRangeCheck) {
  for (bool clenshaw : {true, false}) {
    const ChebyshevCore m = made(5, 0, 1, clenshaw);
    // 7.0 lies outside [0, 1], and NaN is neither inside nor outside, yet both report not fitted,
    // so the fitted check comes first.
    for (double x : {0.5, 7.0, kNaN}) test::expect_error(m.evaluate_single(x), kNotFitted);
  }
}

TEST(ChebyshevSingle, OutsideQueriesFailWithFourDecimals) {
  struct Case {
    double lo, hi, x;
    const char* text;
  };
  // Bounds and query print with four decimals: 1.00001 shows as 1.0000 yet is outside, 3.00006
  // rounds up to 3.0001, and infinities print as inf and -inf.
  const Case cases[] = {
      {-1, 1, 1.00001, "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]"},
      {-1, 1, -1.5, "x value -1.5000 is outside interpolation range [-1.0000, 1.0000]"},
      {0, 3, 3.00006, "x value 3.0001 is outside interpolation range [0.0000, 3.0000]"},
      {0.25, 0.5, 0.1, "x value 0.1000 is outside interpolation range [0.2500, 0.5000]"},
      {0, 3, kInf, "x value inf is outside interpolation range [0.0000, 3.0000]"},
      {0, 3, -kInf, "x value -inf is outside interpolation range [0.0000, 3.0000]"},
      {-kInf, 0, 1, "x value 1.0000 is outside interpolation range [-inf, 0.0000]"},
  };
  for (bool clenshaw : {true, false}) {
    for (const Case& c : cases) {
      const ChebyshevCore m = random_model(4, c.lo, c.hi, 3);
      // The copy keeps the coefficients and switches only the summation, so both methods fail on
      // the same model.
      ChebyshevCore switched = m;
      switched.use_clenshaw = clenshaw;
      test::expect_error(switched.evaluate_single(c.x), c.text);
    }
  }
}

TEST(ChebyshevSingle, MapsTheEndsExactly) {
  struct Case {
    double lo, hi, x, t;
  };
  // probe returns the mapped t itself. The ends map exactly to −1 and 1, while interior points
  // carry rounding, e.g. 0.4 on [0.1, 0.7] maps to 2^-52 instead of 0.
  const Case cases[] = {
      {0, 3, 0, -1},
      {0, 3, 3, 1},
      {-3, -0.5, -0.5, 1},
      {-3, -0.5, -1, 0.6000000000000001},
      {-2, 5, 5, 1},
      {-2, 5, -2, -1},
      {-1, 1, 0.3, 0.30000000000000004},
      {0.1, 0.7, 0.4, 2.220446049250313e-16},
  };
  for (bool clenshaw : {true, false}) {
    for (const Case& c : cases) {
      EXPECT_EQ(bits(eval(probe(c.lo, c.hi, clenshaw), c.x)), bits(c.t)) << c.lo << " " << c.hi << " " << c.x;
    }
  }
}

TEST(ChebyshevSingle, OnePointModelAndNaNQueries) {
  ChebyshevCore one = made(1, 2, 6);
  // One node and one coefficient make the series the constant 0.7 anywhere in range.
  ASSERT_TRUE(one.fit(Vec{0.7}).has_value());
  for (double x : {2.0, 4.0, 5.5, 6.0}) {
    for (bool clenshaw : {true, false}) {
      one.use_clenshaw = clenshaw;
      EXPECT_EQ(eval(one, x), 0.7);
    }
  }
  // NaN passes the range check; with one coefficient only Clenshaw's 2t*b
  // carries it into the value.
  one.use_clenshaw = false;
  EXPECT_EQ(eval(one, kNaN), 0.7);
  one.use_clenshaw = true;
  EXPECT_TRUE(std::isnan(eval(one, kNaN)));

  for (bool clenshaw : {true, false}) {
    ChebyshevCore m = random_model(6, 0, 1, 11);
    m.use_clenshaw = clenshaw;
    EXPECT_TRUE(std::isnan(eval(m, kNaN)));
    // A comparison with a NaN bound never fails, the other bound still
    // counts; what passes maps to NaN.
    ChebyshevCore nan_low = made(3, kNaN, 1, clenshaw);
    ASSERT_TRUE(nan_low.fit(Vec{1, 2, 3}).has_value());
    // -1e9 lies below the NaN lower bound yet passes, because that comparison is false; only x > 1
    // is caught.
    EXPECT_TRUE(std::isnan(eval(nan_low, -1e9)));
    // A NaN bound prints as NaN in the message.
    test::expect_error(nan_low.evaluate_single(2), "x value 2.0000 is outside interpolation range [NaN, 1.0000]");
    ChebyshevCore nan_both = made(3, kNaN, kNaN, clenshaw);
    ASSERT_TRUE(nan_both.fit(Vec{1, 2, 3}).has_value());
    EXPECT_TRUE(std::isnan(eval(nan_both, 1e9)));
  }
}

TEST(ChebyshevSingle, NodesGiveBackTheirValues) {
  for (std::uint64_t n : {1, 2, 3, 8, 15, 40}) {
    ChebyshevCore m = made(n, -2, 7);
    const Vec y = random_values(n, -5, 5, n);
    ASSERT_TRUE(m.fit(y).has_value());
    for (bool clenshaw : {true, false}) {
      m.use_clenshaw = clenshaw;
      // A fit through n nodes gives the fitted values back at those nodes, within 1e-12 for counts
      // up to 40.
      for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(eval(m, m.nodes[k]), y[k], 1e-12) << n << " " << k;
    }
  }
}

TEST(ChebyshevSingle, ReproducesAPolynomialOfLowerDegreeByEitherMethod) {
  // A cubic in Horner form: 7 nodes exceed its degree, so the fit reproduces it anywhere in [-1.5,
  // 4].
  auto f = [](double x) { return ((0.5 * x - 1.0) * x + 2.0) * x - 3.0; };
  ChebyshevCore m = fitted_to(7, -1.5, 4, f);
  for (double x : random_values(50, -1.5, 4, 5)) {
    m.use_clenshaw = true;
    const double by_clenshaw = eval(m, x);
    m.use_clenshaw = false;
    const double by_sum = eval(m, x);
    EXPECT_NEAR(by_clenshaw, f(x), 1e-12) << x;
    // The two summations are checked against each other, not only against f.
    EXPECT_NEAR(by_sum, by_clenshaw, 1e-12) << x;
  }
}

// ---------------------------------------------------------------------------
// Batch

// The fitted and length checks come before the range check: queries outside
// the interval never reach it, on either method.
TEST(ChebyshevBatch, ChecksComeBeforeTheRangeCheck) {
  for (bool clenshaw : {true, false}) {
    const ChebyshevCore unfitted = made(5, -1, 1, clenshaw);
    ChebyshevCore m = random_model(5, -1, 1, 1);
    m.use_clenshaw = clenshaw;
    for (std::size_t n : {3u, 40u}) {
      const Vec xs(n, 7.0);
      Vec out(n, kSentinel), longer(n + 1, kSentinel);
      // 7.0 lies outside [-1, 1], yet the error is about fitting, not range.
      expect_error(unfitted.fill_many(xs, out), kNotFitted);
      // longer has one extra slot, so the length error names n and n + 1.
      expect_error(m.fill_many(xs, longer), "input and output must have the same length (" + std::to_string(n) +
                                                " vs " + std::to_string(n + 1) + ")");
      // Neither failure writes any output slot.
      EXPECT_EQ(out, Vec(n, kSentinel));
      EXPECT_EQ(longer, Vec(n + 1, kSentinel));
    }
  }
}

TEST(ChebyshevBatch, BlockRoutinesEqualSingleClenshawBitForBit) {
  Vec t = random_values(32, -1, 1, 9);
  // These t values are fed in unchecked, including points outside [-1, 1], NaN and infinity, and
  // every lane must still match the single routine's bits.
  t[0] = -1, t[1] = 1, t[2] = 0, t[3] = -0.0, t[5] = kNaN, t[6] = kInf, t[9] = 1.0000000000000004;
  // Counts around the unroll widths of 8 and 2, and an empty series.
  for (std::size_t n : {0, 1, 2, 3, 7, 8, 9, 16, 17, 33}) {
    const Vec c = random_values(n, -2, 2, 50 + n);
    Vec expected;
    for (double ti : t) expected.push_back(chebyshev_clenshaw(c, ti));
    const std::vector<std::uint64_t> want = bits(expected);
    Vec out(32, kSentinel);
    // One call fills all 32 slots, and lane i must equal the single-point Clenshaw at t[i].
    chebyshev_evaluate_clenshaw32(std::span<double, 32>(out), c, std::span<const double, 32>(t));
    EXPECT_EQ(bits(out), want) << n;
    // The narrower routines on the tail of the same points.
    auto tail = [&](std::size_t w) {
      // The last w expected values, which match the t tail passed below from offset 32 − w.
      return std::vector<std::uint64_t>(want.end() - static_cast<std::ptrdiff_t>(w), want.end());
    };
    Vec o16(16), o8(8), o4(4);
    chebyshev_evaluate_clenshaw16(std::span<double, 16>(o16), c, std::span<const double, 16>(t.data() + 16, 16));
    chebyshev_evaluate_clenshaw8(std::span<double, 8>(o8), c, std::span<const double, 8>(t.data() + 24, 8));
    chebyshev_evaluate_clenshaw4(std::span<double, 4>(o4), c, std::span<const double, 4>(t.data() + 28, 4));
    EXPECT_EQ(bits(o16), tail(16)) << n;
    EXPECT_EQ(bits(o8), tail(8)) << n;
    EXPECT_EQ(bits(o4), tail(4)) << n;
    // And the first points, which the 16, 8 and 4 routines see in lane 0.
    chebyshev_evaluate_clenshaw4(std::span<double, 4>(o4), c, std::span<const double, 4>(t.data(), 4));
    EXPECT_EQ(bits(o4), std::vector<std::uint64_t>(want.begin(), want.begin() + 4)) << n;
  }
}

TEST(ChebyshevBatch, PipelineMapsByScaleAndOffset) {
  // Reference t values of x * (2 / (hi - lo)) + (-1 - lo * (2 / (hi - lo))),
  // computed independently; the single map gives exactly -1 and 1 at the ends.
  struct Case {
    double lo, hi, x, batch_t;
  };
  // On [-3, -0.5], scale = 2 / 2.5 and offset = −1 + 3·scale. At x = −0.5 the product and sum
  // round to 1.0000000000000004, not the 1 the single map gives.
  const Case cases[] = {
      {-3, -0.5, -0.5, 1.0000000000000004},
      {-3, -0.5, -3, -1},
      {-3, -0.5, -1, 0.6000000000000003},
      {-2, 5, 5, 0.9999999999999998},
      {-3, -2.4, -2.4, 1.0000000000000009},
      {0.1, 0.7, 0.4, 0.0},
      {0, 3, 3, 1},
      {-1, 1, 0.3, 0.3},
  };
  // 63 = 32 + 16 + 8 + 4 + 3 points, so every block width and the single
  // points all see the query.
  for (const Case& c : cases) {
    const ChebyshevCore m = probe(c.lo, c.hi);
    // 63 copies of one query go through every block width, and each result must carry the same
    // batch t.
    const Vec out = batch(m, Vec(63, c.x));
    EXPECT_EQ(bits(out), bits(Vec(63, c.batch_t))) << c.lo << " " << c.hi << " " << c.x;
  }
}

TEST(ChebyshevBatch, ClenshawValuesAreTheSeriesAtTheBatchT) {
  struct Case {
    double lo, hi;
  };
  const Case intervals[] = {{-1, 1}, {0, 3}, {-3, -0.5}, {1e-3, 2e3}};
  for (const Case& iv : intervals) {
    const ChebyshevCore m = random_model(12, iv.lo, iv.hi, 21);
    const ChebyshevCore p = probe(iv.lo, iv.hi);
    Vec xs = random_values(77, iv.lo, iv.hi, 22);
    // Ends are placed at indices that start or end blocks, where rounding in the map shows.
    xs[0] = iv.lo, xs[31] = iv.hi, xs[40] = iv.hi, xs[76] = iv.lo;
    for (std::size_t count : {1, 3, 4, 7, 8, 16, 31, 32, 33, 40, 45, 63, 64, 77}) {
      const Vec part(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(count));
      // probe's batch output is the batch t of each point, so m's batch must equal its series
      // evaluated singly at those t.
      const Vec t = batch(p, part);
      Vec expected;
      for (double ti : t) expected.push_back(chebyshev_clenshaw(m.coefficients, ti));
      EXPECT_EQ(bits(batch(m, part)), bits(expected)) << iv.lo << " " << count;
    }
  }
}

TEST(ChebyshevBatch, UnitIntervalEvaluatesAtTheQueryItself) {
  const ChebyshevCore m = random_model(10, -1, 1, 31);
  Vec xs = random_values(40, -1, 1, 32);
  xs[3] = 0.3;
  xs[35] = 0.3;
  // On [-1, 1] each query in the batch is used unmapped, so out[i] is the series at xs[i] itself.
  const Vec out = batch(m, xs);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_EQ(bits(out[i]), bits(chebyshev_clenshaw(m.coefficients, xs[i]))) << i;
  }
  // The single evaluation maps 0.3 to 0.30000000000000004.
  EXPECT_EQ(bits(eval(m, 0.3)), bits(chebyshev_clenshaw(m.coefficients, 0.30000000000000004)));
}

TEST(ChebyshevBatch, OutsidePointStopsAtItsBlock) {
  struct Case {
    double lo, hi;
    std::size_t count;
    std::vector<std::pair<std::size_t, double>> outside;
    std::size_t clenshaw_written;
    const char* text;
  };
  // clenshaw_written is the count of leading slots the Clenshaw batch fills before it reports. It
  // stops at the start of the block holding the first outside point: count 45 splits as 32 + 8 + 4
  // + 1, so index 39 in block 32..39 leaves 32 written, and index 44 is a single point, leaving
  // 44.
  const Case cases[] = {
      {0, 3, 45, {{39, 3.5}}, 32, "x value 3.5000 is outside interpolation range [0.0000, 3.0000]"},
      {0, 3, 45, {{44, -1}}, 44, "x value -1.0000 is outside interpolation range [0.0000, 3.0000]"},
      {0, 3, 45, {{37, 5}, {35, 4}}, 32, "x value 4.0000 is outside interpolation range [0.0000, 3.0000]"},
      {0, 3, 45, {{42, 6}}, 40, "x value 6.0000 is outside interpolation range [0.0000, 3.0000]"},
      {0, 3, 45, {{10, kInf}}, 0, "x value inf is outside interpolation range [0.0000, 3.0000]"},
      {0, 3, 20, {{17, -2}}, 16, "x value -2.0000 is outside interpolation range [0.0000, 3.0000]"},
      // Unit-interval shortcut: whole blocks of 32, then the general pipeline.
      {-1, 1, 40, {{5, 1.5}}, 0, "x value 1.5000 is outside interpolation range [-1.0000, 1.0000]"},
      {-1, 1, 70, {{40, -2}}, 32, "x value -2.0000 is outside interpolation range [-1.0000, 1.0000]"},
      {-1, 1, 70, {{66, 2}}, 64, "x value 2.0000 is outside interpolation range [-1.0000, 1.0000]"},
      {-1, 1, 70, {{69, 2}}, 69, "x value 2.0000 is outside interpolation range [-1.0000, 1.0000]"},
      {-1, 1, 20, {{17, 1.5}}, 16, "x value 1.5000 is outside interpolation range [-1.0000, 1.0000]"},
  };
  for (const Case& c : cases) {
    const Vec inside = random_values(c.count, c.lo, c.hi, c.count);
    Vec xs = inside;
    std::size_t first = c.count;
    for (auto [i, v] : c.outside) {
      xs[i] = v;
      first = std::min(first, i);
    }
    for (bool clenshaw : {true, false}) {
      ChebyshevCore m = random_model(6, c.lo, c.hi, 4);
      m.use_clenshaw = clenshaw;
      // Direct summation stops at the first outside point and writes exactly the points before it.
      const std::size_t written = clenshaw ? c.clenshaw_written : first;
      // What a clean run writes where the failing run may write.
      const Vec reference = batch(m, inside);
      Vec out(c.count, kSentinel);
      test::expect_error(m.fill_many(xs, out), c.text);
      for (std::size_t i = 0; i < c.count; ++i) {
        // Written slots equal a clean run on the in-range values, and all later slots keep the
        // sentinel.
        const double expected = i < written ? reference[i] : kSentinel;
        EXPECT_EQ(bits(out[i]), bits(expected)) << c.count << " " << first << " " << clenshaw << " " << i;
      }
    }
  }
}

TEST(ChebyshevBatch, NaNPointsPassAndGiveNaN) {
  struct Case {
    double lo, hi;
    std::size_t count;
    std::vector<std::size_t> nan_at;
  };
  const Case cases[] = {
      {-1, 1, 40, {3, 35}},         // shortcut block, then a block of 8
      {0, 3, 45, {0, 33, 41, 44}},  // blocks of 32, 8, 4 and a single point
  };
  for (const Case& c : cases) {
    for (bool clenshaw : {true, false}) {
      ChebyshevCore m = random_model(6, c.lo, c.hi, 8);
      m.use_clenshaw = clenshaw;
      Vec xs = random_values(c.count, c.lo, c.hi, 9);
      for (std::size_t i : c.nan_at) xs[i] = kNaN;
      const Vec out = batch(m, xs);
      for (std::size_t i = 0; i < c.count; ++i) {
        // NaN queries pass the range check and come out NaN in every block width, while the other
        // points must not be NaN.
        const bool nan_query = std::isnan(xs[i]);
        EXPECT_EQ(std::isnan(out[i]), nan_query) << i << " " << clenshaw;
      }
    }
  }
}

}  // namespace
}  // namespace kestrava
