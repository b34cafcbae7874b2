// Fast paths against the straightforward paths they replace, which stay in
// the build as references: the same bits on random and adversarial inputs.
// NaN counts as one value (which NaN two NaN operands give is not fixed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bit_reference.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/lagrange_core.hpp"
#include "core/linear_core.hpp"
#include "core/quadratic_core.hpp"
#include "core/rbf_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

// ---- Gaussian RBF on a uniform grid: the early stop of each side ----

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

// ---- Barycentric pairs: one vector division for both queries' quotients ----

// Every query of xs as a member of a pair with every other kind of query:
// the batch takes xs in pairs, then in pairs shifted by one, then reversed.
void expect_pairs_equal_single(const LagrangeCore& m, const Vec& xs) {
  Vec singles;
  for (double q : xs) singles.push_back(test::eval(m, q));
  for (Vec order : {xs, Vec(xs.begin() + 1, xs.end()), Vec(xs.rbegin(), xs.rend())}) {
    Vec want;
    for (double q : order) want.push_back(test::eval(m, q));
    EXPECT_TRUE(SameBits(want, test::batch(m, order)));
  }
}

TEST(BarycentricPairs, EqualTheSingleEvaluation) {
  Data data(113);
  struct Model {
    std::string name;
    Vec x, y;
  };
  std::vector<Model> models;
  Vec cheb(100);
  for (std::size_t k = 0; k < cheb.size(); ++k) cheb[k] = std::cos((2.0 * k + 1.0) * M_PI / 200.0);
  models.push_back({"100 Chebyshev points", cheb, data.values(100)});
  models.push_back({"shuffled", data.shuffled(data.knots(11)), data.values(11)});
  // Repeats give infinite weights of both signs (a first copy wins a hit),
  // 0.0 is hit by -0.0, a NaN abscissa makes every weight NaN, subnormal
  // gaps give huge quotients, and values hold NaN, infinities and -0.0.
  models.push_back({"repeats and zero", {0.0, 0.9, 0.9, -0.3, 0.0, 1.4}, data.values(6)});
  models.push_back({"NaN abscissa", {0.2, kNaN, -0.6, 1.1}, data.values(4)});
  models.push_back({"subnormal gaps", {0.0, 4.9e-324, 1e-310, 0.5}, data.values(4)});
  models.push_back({"nasty y", {0.1, 0.5, 0.9, 1.7, 2.2}, {kNaN, 1e300, -0.0, 4.9e-324, -kInf}});
  models.push_back({"one point", {0.3}, {0.1}});
  for (const Model& spec : models) {
    SCOPED_TRACE(spec.name);
    const LagrangeCore m = test::fitted_xy<LagrangeCore>(spec.x, spec.y);
    Vec xs = test::probes(spec.x, data, 30);
    for (double v : spec.x) {
      for (double q : {v, -v, v + 0.25}) xs.push_back(q);
    }
    expect_pairs_equal_single(m, data.shuffled(xs));
  }
}

// Weights set directly, as no fit leaves them: infinite, NaN, zero and
// subnormal among ordinary ones, and num / den of +-0 and +-inf.
TEST(BarycentricPairs, EqualTheSingleEvaluationOnAnyWeights) {
  Data data(127);
  LagrangeCore m = test::fitted_xy<LagrangeCore>(data.knots(8), data.values(8));
  const Vec special = {kInf, -kInf, kNaN, 0.0, -0.0, 4.9e-324, -1e-310, 1e308};
  for (std::size_t at = 0; at < 8; ++at) {
    LagrangeCore changed = m;
    changed.weights[at] = special[at];
    changed.weighted_y[at] = special[(at + 3) % 8];
    SCOPED_TRACE("special at " + std::to_string(at));
    expect_pairs_equal_single(changed, data.shuffled(test::probes(m.x_values, data, 20)));
  }
  LagrangeCore zeros = m;
  std::fill(zeros.weights.begin(), zeros.weights.end(), -0.0);
  std::fill(zeros.weighted_y.begin(), zeros.weighted_y.end(), 0.0);
  expect_pairs_equal_single(zeros, test::probes(m.x_values, data, 20));
}

// ---- Cubic-spline fit: the passes fused into the pieces' storage ----

Vec flat(std::span<const SplineSegment> pieces) {
  Vec f;
  for (const SplineSegment& p : pieces) f.insert(f.end(), {p.a, p.b, p.c, p.d, p.x_start});
  return f;
}

// Two fitted splines hold the same model, bit for bit.
void expect_same_spline(const CubicSplineCore& want, const CubicSplineCore& got) {
  EXPECT_TRUE(SameBits(flat(want.segments), flat(got.segments)));
  EXPECT_TRUE(SameBits(want.x_values, got.x_values));
  EXPECT_EQ(want.fitted, got.fitted);
  ASSERT_EQ(want.inv_spacing.has_value(), got.inv_spacing.has_value());
  if (want.inv_spacing) {
    EXPECT_TRUE(SameBits(*want.inv_spacing, *got.inv_spacing));
  }
  ASSERT_EQ(want.search_guess.has_value(), got.search_guess.has_value());
  if (want.search_guess) {
    EXPECT_TRUE(SameBits(want.search_guess->x0, got.search_guess->x0));
    EXPECT_TRUE(SameBits(want.search_guess->scale, got.search_guess->scale));
  }
}

// Sizes around the special rows (2, 3 and 4 points have no general row),
// steps from uniform to 12 decades apart, values with NaN, infinities,
// signed zeros and subnormals, knots with NaN and infinite ends, steps whose
// squares overflow or vanish: the fit's pieces equal the step-by-step ones.
TEST(SplineFitPasses, PiecesEqualTheStepByStepReference) {
  Data data(131);
  struct Case {
    std::string name;
    Vec x, y;
  };
  std::vector<Case> cases;
  for (std::size_t n : {2, 3, 4, 5, 6, 7, 40, 1001}) {
    cases.push_back({"random " + std::to_string(n), data.knots(n), data.values(n)});
  }
  Vec wide(30), grid = test::grid(30, -1.0, 0.1);
  double v = -3.0;
  for (double& w : wide) {
    w = v;
    v = v + std::pow(10.0, data.between(-6.0, 6.0));
  }
  cases.push_back({"steps 12 decades apart", wide, data.values(30)});
  cases.push_back({"grid", grid, data.values(30)});
  cases.push_back({"near grid", test::grid(600, 1e6, 1.0 / 599.0), data.values(600)});
  cases.push_back({"nasty y", data.knots(9), {kNaN, 1e300, -0.0, 4.9e-324, -kInf, 0.0, kInf, -1e-310, 2.0}});
  cases.push_back({"NaN knot", {0.0, 0.5, kNaN, 1.5, 2.0, 2.5}, data.values(6)});
  cases.push_back({"infinite ends", {-kInf, 0.0, 1.0, 2.0, kInf}, data.values(5)});
  cases.push_back({"huge steps", {-1e300, -1e299, 0.0, 1e299, 1e300}, data.values(5)});
  cases.push_back({"tiny steps", {0.0, 1e-170, 2e-170, 4e-170, 5e-170}, data.values(5)});
  cases.push_back({"subnormal steps", {0.0, 4.9e-324, 1e-323, 2e-323, 1e-322}, data.values(5)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec want = flat(detail::spline_pieces_reference(c.x, c.y));
    CubicSplineCore m = test::fitted_xy<CubicSplineCore>(c.x, c.y);
    EXPECT_TRUE(SameBits(want, flat(m.segments)));
    CubicSplineCore from;
    ASSERT_TRUE(from.fit_from(c.x, c.y).has_value());
    expect_same_spline(m, from);
  }
}

// A refit writes over the storage of the pieces before it where the sizes
// allow: every size after every other, and a failed fit in between; sizes
// on both sides of the large-page block (52429 pieces and up), whose
// storage is not zeroed before the fit writes it. The fit of the caller's
// arrays writes the knots over the old ones too.
TEST(SplineFitPasses, RefitsOverOldPiecesEqualFreshFits) {
  Data data(137);
  CubicSplineCore m, from;
  for (std::size_t n : {9, 5, 9, 2, 4, 100, 60, 3, 1001, 7, 1000, 60001, 52430, 52429, 200000, 9, 52430}) {
    const Vec x = data.knots(n), y = data.values(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(m.fit(Vec{0.0, 1.0, 0.5}, Vec{1.0, 2.0, 3.0}).error(), "x values must be strictly increasing");
    ASSERT_TRUE(m.fit(x, y).has_value());
    EXPECT_TRUE(SameBits(flat(detail::spline_pieces_reference(x, y)), flat(m.segments)));
    if (detail::LargePageAllocator<SplineSegment>::mapped(m.segments.capacity())) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.segments.data()) % detail::kLargePage, 0u);
    }
    if (n % 2 == 0) from = CubicSplineCore{};  // fresh storage now and then
    ASSERT_TRUE(from.fit_from(x, y).has_value());
    expect_same_spline(m, from);
  }
}

// The fit of the caller's arrays refuses what the fit refuses, with its
// text, in its order of checks, and leaves the model as it was.
TEST(SplineFitPasses, FitOfTheCallersArraysRefusesAsTheFit) {
  const Vec nan_pair = {0.0, kNaN, 0.0};  // each pair holds the NaN, so both pass
  const std::vector<std::pair<Vec, Vec>> refused = {
      {{0.0, 1.0, 2.0}, {1.0, 2.0}},       // lengths before the count
      {{1.0}, {1.0, 2.0}},                 // lengths before the count
      {{3.0}, {1.0}},                      // the count before the order
      {{}, {}},                            // no points
      {{0.0, 1.0, 1.0}, {1.0, 2.0, 3.0}},  // equal neighbours
      {{-0.0, 0.0}, {1.0, 2.0}},           // signed zeros are equal
      {{0.0, 2.0, 1.0, kNaN}, {1.0, 2.0, 3.0, 4.0}},
  };
  Data data(151);
  const Vec x = data.knots(40), y = data.values(40);
  const CubicSplineCore fitted = test::fitted_xy<CubicSplineCore>(x, y);
  for (const auto& [rx, ry] : refused) {
    SCOPED_TRACE(::testing::PrintToString(rx));
    CubicSplineCore by_copy = fitted, from = fitted;
    const Result<void> want = by_copy.fit(rx, ry), got = from.fit_from(rx, ry);
    ASSERT_FALSE(want.has_value());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(want.error(), got.error());
    expect_same_spline(fitted, from);
  }
  CubicSplineCore from;
  EXPECT_TRUE(from.fit_from(nan_pair, Vec{1.0, 2.0, 3.0}).has_value());
}

// ---- The increase check with its NaN scan: one branch-free pass ----

// Lengths around the lane width and the blocks; a descent, an equal pair
// (signed zeros included), a NaN or an infinity at every place near the
// lane and block edges: the same verdict as the check that stops at the
// first pair out of order, and the NaN seen wherever the values increase.
TEST(KnotOrderScan, EqualsTheFirstFailureLoop) {
  Data data(157);
  const std::vector<std::size_t> sizes = {0, 1, 2, 3, 4, 5, 8, 511, 512, 513, 514, 1024, 1025, 1100};
  for (std::size_t n : sizes) {
    const Vec base = data.knots(n);
    std::vector<Vec> cases = {base};
    std::vector<std::size_t> places;
    for (std::size_t p : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, n / 2, n - 1, n - 2})
      if (p < n) places.push_back(p);
    for (std::size_t edge : {std::size_t{511}, std::size_t{512}, std::size_t{513}, std::size_t{1024}})
      if (edge < n) places.push_back(edge);
    for (std::size_t p : places) {
      for (double bad : {kNaN, -kInf, kInf, -0.0, 0.0}) {
        Vec v = base;
        v[p] = bad;
        cases.push_back(v);
      }
      if (p > 0) {
        Vec equal = base, down = base;
        equal[p] = equal[p - 1];
        down[p] = std::nextafter(down[p - 1], -kInf);
        cases.push_back(equal);
        cases.push_back(down);
        Vec nan_then_down = down;  // a NaN elsewhere does not hide the descent
        nan_then_down[p == 1 ? 0 : 1] = kNaN;
        cases.push_back(nan_then_down);
      }
    }
    for (const Vec& v : cases) {
      const detail::KnotOrder order = detail::knot_order(v);
      const bool increasing = detail::strictly_increasing_reference(v);
      ASSERT_EQ(order.increasing, increasing) << n << " " << ::testing::PrintToString(v);
      if (increasing) {
        ASSERT_EQ(order.has_nan, std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); }))
            << n << " " << ::testing::PrintToString(v);
      }
    }
  }
}

// ---- Guessed knot search on grids that fail the uniform test ----

// Single values and unsorted batches of a model with its guess against the
// same model searching by halving alone, bit for bit; a NaN knot or query
// and queries on and beside every knot included.
template <class M>
void expect_guess_changes_no_bits(const M& guessed, const Vec& queries) {
  ASSERT_FALSE(guessed.inv_spacing.has_value());
  M halving = guessed;
  halving.search_guess.reset();
  Vec want(queries.size()), got(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    want[i] = halving.evaluate_single(queries[i]).value();
    got[i] = guessed.evaluate_single(queries[i]).value();
  }
  EXPECT_TRUE(SameBits(want, got));
  // Whole, and short enough that the batch's look-ahead runs past its end.
  for (std::size_t m : {queries.size(), std::size_t{40}, std::size_t{5}}) {
    const std::span<const double> batch(queries.data(), m);
    ASSERT_TRUE(halving.fill_many(batch, std::span<double>(want.data(), m)).has_value());
    ASSERT_TRUE(guessed.fill_many(batch, std::span<double>(got.data(), m)).has_value());
    EXPECT_TRUE(SameBits(want, got));
  }
}

Vec shuffled_probes(const Vec& x, std::mt19937_64& gen) {
  Vec q = {kNaN, kInf, -kInf, -0.0, x.front() - 1.0, x.back() + 1.0};
  for (std::size_t i = 0; i < x.size(); ++i) {
    q.insert(q.end(), {x[i], std::nextafter(x[i], -kInf), std::nextafter(x[i], kInf)});
  }
  std::uniform_real_distribution<double> inside(x.front(), x.back());
  for (int i = 0; i < 2000; ++i) q.push_back(inside(gen));
  std::shuffle(q.begin(), q.end(), gen);
  return q;
}

TEST(GuessedKnotSearch, ModelsGiveTheHalvingsBits) {
  Data data(139);
  std::mt19937_64 gen(149);
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  const std::size_t n = 1000;
  Vec rounded(n), near(n);
  for (std::size_t i = 0; i < n; ++i) {
    rounded[i] = 1e6 + static_cast<double>(i) * (1.0 / 999.0);  // steps miss the tolerance by rounding
    near[i] = static_cast<double>(i) + jitter(gen);
  }
  // Between the guess's sample knots 15 and 31, knots 16 ... 30 crowd just
  // below knot 31: queries there start many knots away and reach the halving.
  Vec bunched = near;
  for (std::size_t i = 16; i <= 30; ++i) bunched[i] = near[31] - static_cast<double>(31 - i) * 0.01;
  for (const Vec& x : {rounded, near, bunched}) {
    const Vec y = data.values(n), q = shuffled_probes(x, gen);
    const auto linear = test::fitted_xy<LinearCore>(x, y);
    const auto quadratic = test::fitted_xy<QuadraticCore>(x, y);
    const auto spline = test::fitted_xy<CubicSplineCore>(x, y);
    ASSERT_TRUE(linear.search_guess && quadratic.search_guess && spline.search_guess);
    expect_guess_changes_no_bits(linear, q);
    expect_guess_changes_no_bits(quadratic, q);
    expect_guess_changes_no_bits(spline, q);
  }
  // An insertion brings the guess up to date with the knots.
  auto linear = test::fitted_xy<LinearCore>(rounded, data.values(n));
  ASSERT_TRUE(linear.add_point(1e6 + 0.5 / 999.0, 5.0).has_value());
  expect_guess_changes_no_bits(linear, shuffled_probes(linear.x_values, gen));
  ASSERT_TRUE(linear.add_point(1e6 + 2.0, 5.0).has_value());  // the knots now miss their guess
  EXPECT_FALSE(linear.search_guess.has_value());
}

// A NaN among the knots leaves the search to the halving; a uniform grid
// never searches.
TEST(GuessedKnotSearch, NoGuessWithANaNKnotOrOnAUniformGrid) {
  Vec x(200);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 1e6 + static_cast<double>(i) * (1.0 / 199.0);
  x[77] = kNaN;
  const Vec y(x.size(), 1.0);
  EXPECT_FALSE(test::fitted_xy<LinearCore>(x, y).search_guess.has_value());
  EXPECT_FALSE(test::fitted_xy<QuadraticCore>(x, y).search_guess.has_value());
  EXPECT_FALSE(test::fitted_xy<CubicSplineCore>(x, y).search_guess.has_value());
  const Vec grid = test::grid(50, 0.0, 0.25);
  EXPECT_FALSE(test::fitted_xy<CubicSplineCore>(grid, Vec(50, 1.0)).search_guess.has_value());
}

}  // namespace
}  // namespace kestrava
