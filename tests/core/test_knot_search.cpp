// The knots' order check, the uniform-grid test, and the knot searches and
// indices: the fast forms against the straightforward ones on adversarial
// values, the contract both keep (bounds, NaN), and the models' guessed
// search against the halving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bit_reference.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/knot_search.hpp"
#include "core/linear_core.hpp"
#include "core/quadratic_core.hpp"

namespace kestrava {
namespace {

using detail::halving_search;
using detail::halving_search_reference;
using detail::uniform_grid_step;
using detail::uniform_index;
using detail::uniform_index_reference;

using test::Data;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

TEST(UniformGrid, DecidesByTheFirstStepAndTolerance) {
  struct Case {
    std::vector<double> x;
    std::optional<double> step;
  };
  const Case cases[] = {
      {{0, 1, 2}, 1.0},
      {{0, 0.1, 0.2, 0.3}, 0.1},
      {{0, 1, 2.0000000002}, std::nullopt},
      {{0, 1, 2.00000000005}, 1.0},
      {{0, 1}, std::nullopt},
      {{}, std::nullopt},
      {{2, 1, 0}, std::nullopt},
      {{0, 0, 0}, std::nullopt},
      {{0, INFINITY, INFINITY}, std::nullopt},
      {{NAN, 1, 2}, std::nullopt},
      {{0, 1, NAN, 3}, 1.0},  // a NaN difference is not a miss
      {{0, 1, 2, 4}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uniform_grid_step(c.x), c.step) << ::testing::PrintToString(c.x);
  }
}

// The grid test against its reference, bit for bit.
TEST(UniformGrid, EqualsTheReferenceOnGridsAndNearGrids) {
  Data data(11);
  std::vector<Vec> cases = {
      {0, 1, 2.5, 3.5},  // only the second step is off
      {0, 1, 2, 3.0000000005},
      {0, 0.1, 0.2, 0.30000000000000004, 0.4},
      // A last step right at the tolerance: (x2 - x1) - h is within it,
      // x2 - (x1 + h) is not.
      {0x1.b019b75ff1cecp-4, 0x1.b4820830ec026p-2, 0x1.7e7ed14534533p-1},
      {-1e-310, 0.0, 1e-310, 2e-310},
      {1e300, 2e300, 3e300},
      {0, 1, kNaN, 3},
      {0, kInf, kInf},
  };
  for (std::size_t n : {3, 4, 9, 30}) {
    cases.push_back(test::grid(n, -0.7, 0.1));
    cases.push_back(test::grid(n, 3.3, 0.37));
    cases.push_back(data.knots(n));
  }
  Vec tolerance_case = cases[3];
  ASSERT_TRUE(detail::uniform_grid_step_reference(tolerance_case).has_value());
  for (const Vec& x : cases) {
    const std::optional<double> want = detail::uniform_grid_step_reference(x);
    const std::optional<double> got = detail::uniform_grid_step(x);
    ASSERT_EQ(want.has_value(), got.has_value()) << ::testing::PrintToString(x);
    if (want) {
      EXPECT_TRUE(SameBits(*want, *got));
    }
  }
}

TEST(UniformGrid, StepOfTenthsInvertsToTen) {
  const auto h = uniform_grid_step(std::vector<double>{0, 0.1, 0.2, 0.3});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(1.0 / *h, 10.0);
}

// Values of t = (q - x0) * inv around every boundary the index rule has:
// zero and its signs, subnormals, each integer up to a cap and its
// neighbours, 2^53, 2^63, 2^64 and their neighbours, infinities, NaN.
std::vector<double> index_probes() {
  std::vector<double> t = {0.0,  -0.0,  5e-324, -5e-324, 2.2250738585072014e-308, 0.5, 0.9999999999999999, kInf, -kInf,
                           kNaN, -kNaN, 1e300,  -1e300};
  for (double k = 1; k <= 40; ++k) {
    t.insert(t.end(), {k, std::nextafter(k, 0.0), std::nextafter(k, kInf), k + 0.5, -k});
  }
  for (double p : {0x1p52, 0x1p53, 0x1p63, 0x1p64, 0x1p65}) {
    t.insert(t.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, kInf)});
  }
  return t;
}

TEST(KnotSearch, UniformIndexEqualsFloorWithSaturation) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> wide(-50.0, 50.0);
  std::vector<double> t = index_probes();
  for (int i = 0; i < 2000; ++i) t.push_back(wide(gen));
  const std::size_t caps[] = {
      0, 1, 2, 3, 7, 38, 1000, std::size_t{1} << 53, (std::size_t{1} << 53) + 1, std::size_t{1} << 60};
  // t as the index rule sees it, through a query on the grid x0 = 0, 1/h = 1,
  // and through x0 and 1/h of other scales, where q - x0 and the product round.
  const double grids[][2] = {{0.0, 1.0}, {-3.25, 0.1}, {1e6, 7.0}, {0.0, -1.0}};
  for (const auto& g : grids) {
    for (double v : t) {
      const double q = v + g[0];
      for (std::size_t cap : caps) {
        const std::size_t got = uniform_index(g[0], g[1], q, cap);
        ASSERT_EQ(got, uniform_index_reference(g[0], g[1], q, cap)) << "q " << q << " cap " << cap;
        ASSERT_LE(got, cap);
      }
    }
  }
}

TEST(KnotSearch, UniformIndexSaturatesAndCaps) {
  EXPECT_EQ(uniform_index(0.0, 1.0, kNaN, 9), 0u);
  EXPECT_EQ(uniform_index(0.0, 1.0, -kInf, 9), 0u);
  EXPECT_EQ(uniform_index(0.0, 1.0, 3.999, 9), 3u);
  EXPECT_EQ(uniform_index(0.0, 1.0, kInf, 9), 9u);
  EXPECT_EQ(uniform_index(0.0, 1.0, 0x1p70, std::size_t{1} << 60), std::size_t{1} << 60);
  EXPECT_EQ(uniform_index_reference(0.0, 1.0, 0x1p70, std::numeric_limits<std::size_t>::max()),
            std::numeric_limits<std::size_t>::max());
}

// Knots ascending with repeats of one value, optionally with NaN among them,
// and queries at, between and beyond them.
TEST(KnotSearch, HalvingSearchEqualsTheIndexFormAndFindsTheLastKnotAtOrBelow) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  for (std::size_t n = 1; n <= 70; ++n) {
    for (int with_nan = 0; with_nan < 2; ++with_nan) {
      std::vector<double> x(n);
      for (double& v : x) v = value(gen);
      std::sort(x.begin(), x.end());
      if (n > 2) x[n / 2] = x[n / 2 - 1];
      if (with_nan) x[gen() % n] = kNaN;
      std::vector<double> queries = {kNaN, kInf, -kInf, 0.0, -0.0, -20.0, 20.0};
      for (double k : x) queries.insert(queries.end(), {k, std::nextafter(k, -kInf), std::nextafter(k, kInf)});
      for (int i = 0; i < 50; ++i) queries.push_back(value(gen));
      for (double q : queries) {
        const std::size_t got = halving_search(x, q);
        ASSERT_EQ(got, halving_search_reference(x, q)) << "n " << n << " q " << q;
        ASSERT_LT(got, n);
        if (with_nan) continue;
        if (std::isnan(q)) {
          ASSERT_EQ(got, 0u);
          continue;
        }
        const std::size_t at_or_below =
            static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());  // knots x[k] <= q
        ASSERT_EQ(got, at_or_below == 0 ? 0 : at_or_below - 1) << "n " << n << " q " << q;
      }
    }
  }
}

// The lock-step search gives every query of a group the index of its own
// halving, whatever the group's size and the other queries (NaN, infinities,
// knots and their neighbours), on knots with and without NaN and repeats.
TEST(KnotSearch, GroupedHalvingGivesEachQueryItsOwnIndex) {
  std::mt19937_64 gen(13);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 40; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {127, 128, 129, 5000});
  for (std::size_t n : sizes) {
    for (int with_nan = 0; with_nan < 2; ++with_nan) {
      std::vector<double> x(n);
      for (double& v : x) v = value(gen);
      std::sort(x.begin(), x.end());
      if (n > 2) x[n / 2] = x[n / 2 - 1];
      if (with_nan) x[gen() % n] = kNaN;
      std::vector<double> queries = {kNaN, kInf, -kInf, 0.0, -0.0, -20.0, 20.0, 4.9e-324, -4.9e-324};
      for (std::size_t i = 0; i < std::min<std::size_t>(n, 60); ++i) {
        const double k = x[gen() % n];
        queries.insert(queries.end(), {k, std::nextafter(k, -kInf), std::nextafter(k, kInf), x.front(), x.back()});
      }
      for (int i = 0; i < 40; ++i) queries.push_back(value(gen));
      std::shuffle(queries.begin(), queries.end(), gen);
      for (std::size_t count = 1; count <= detail::kSearchGroup; ++count) {
        std::size_t index[detail::kSearchGroup];
        for (std::size_t at = 0; at + count <= queries.size(); at += count) {
          detail::halving_search_group(x, queries.data() + at, count, index);
          for (std::size_t g = 0; g < count; ++g) {
            ASSERT_EQ(index[g], halving_search_reference(x, queries[at + g])) << "n " << n << " q " << queries[at + g];
          }
        }
      }
      // The driver visits every query once, in order, with its index.
      std::vector<std::size_t> ahead, values;
      detail::grouped_halving_search(
          x, queries, [&](std::size_t i, std::size_t) { ahead.push_back(i); },
          [&](std::size_t i, std::size_t k) {
            values.push_back(i);
            ASSERT_EQ(k, halving_search_reference(x, queries[i]));
          });
      std::vector<std::size_t> all(queries.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      EXPECT_EQ(values, all);
      std::sort(ahead.begin(), ahead.end());
      EXPECT_EQ(ahead, all);
    }
  }
}

// Knots at, around and between which the guessed search is probed: every
// knot, both neighbouring doubles of each, midpoints, the ends and beyond,
// signed zeros, infinities and NaN.
std::vector<double> search_probes(const std::vector<double>& x, std::mt19937_64& gen) {
  std::vector<double> q = {kNaN, -kNaN, kInf, -kInf, 0.0, -0.0, 1e300, -1e300};
  for (std::size_t i = 0; i < x.size(); ++i) {
    q.insert(q.end(), {x[i], std::nextafter(x[i], -kInf), std::nextafter(x[i], kInf)});
    if (i + 1 < x.size()) q.push_back(x[i] + (x[i + 1] - x[i]) * 0.5);
  }
  std::uniform_real_distribution<double> inside(x.front(), x.back());
  for (int i = 0; i < 300; ++i) q.push_back(inside(gen));
  return q;
}

// On knots without NaN the guess only decides how fast the index is found:
// guesses right, off by many pieces, from infinite or NaN scales, all give
// the halving's index, on near-uniform, random and rounded-linspace knots
// and knots with infinite ends.
TEST(KnotSearch, GuessedSearchEqualsTheHalvingForAnyGuess) {
  std::mt19937_64 gen(23);
  std::uniform_real_distribution<double> jitter(-0.45, 0.45), step(0.2, 1.8);
  std::vector<std::pair<const char*, std::vector<double>>> grids;
  for (std::size_t n : {2, 3, 5, 64, 1000}) {
    std::vector<double> near(n), random(n), rounded(n);
    double at = -3.0;
    for (std::size_t i = 0; i < n; ++i) {
      near[i] = static_cast<double>(i) + jitter(gen);
      random[i] = at;
      at += step(gen);
      rounded[i] = 1e6 + static_cast<double>(i) * (1.0 / static_cast<double>(n - 1));
    }
    grids.insert(grids.end(), {{"near", near}, {"random", random}, {"rounded linspace", rounded}});
  }
  grids.push_back({"infinite ends", {-kInf, -1.0, 0.0, 2.0, kInf}});
  grids.push_back({"signed zero knot", {-1.0, -0.0, 1.0, 2.0}});
  grids.push_back({"subnormal steps", {0.0, 5e-324, 1e-323, 1.5e-323, 2e-323}});
  for (const auto& [name, x] : grids) {
    const std::size_t n = x.size();
    std::vector<detail::KnotGuess> guesses = {{x.front(), static_cast<double>(n - 1) / (x.back() - x.front())},
                                              {x.front() + 3.0, 1.0},
                                              {x.front(), 40.0},
                                              {x.back(), -1.0},
                                              {0.0, kInf},
                                              {0.0, kNaN},
                                              {kNaN, 1.0}};
    if (const auto own = detail::knot_guess(x)) guesses.push_back(*own);
    for (const double q : search_probes(x, gen)) {
      const std::size_t want = halving_search_reference(x, q);
      for (const detail::KnotGuess& g : guesses) {
        ASSERT_EQ(detail::guessed_search(x, g, q), want)
            << name << " n " << n << " q " << q << " x0 " << g.x0 << " scale " << g.scale;
      }
    }
  }
}

// A guess only for knots without NaN, with a finite positive span, that lie
// within a piece of their guess; random grids keep the halving.
TEST(KnotSearch, KnotGuessOnlyForNaNFreeNearUniformKnots) {
  std::vector<double> linspace(100000), random(1000);
  for (std::size_t i = 0; i < linspace.size(); ++i) linspace[i] = static_cast<double>(i) * (10.0 / 99999.0);
  std::mt19937_64 gen(29);
  std::uniform_real_distribution<double> step(0.2, 1.8);
  double at = 0.0;
  for (double& v : random) v = at += step(gen);
  EXPECT_TRUE(detail::knot_guess(linspace).has_value());
  EXPECT_TRUE(detail::knot_guess(std::vector<double>{0.0, 1.0}).has_value());
  const std::vector<std::vector<double>> refused = {
      random,           {1.0},        {0.0, kNaN, 2.0}, {kNaN, 1.0, 2.0}, {0.0, 1.0, kNaN}, {-kInf, 0.0, 1.0},
      {0.0, 1.0, kInf}, {0.0, 5e-324}};
  for (const auto& x : refused) EXPECT_FALSE(detail::knot_guess(x).has_value()) << ::testing::PrintToString(x);
  std::vector<double> one_nan = linspace;
  one_nan[54321] = kNaN;
  EXPECT_FALSE(detail::knot_guess(one_nan).has_value());
}

TEST(KnotSearch, SortedMeansNonDecreasingAndNoNaNAfterTheFirst) {
  const struct {
    std::vector<double> xs;
    bool sorted;
  } cases[] = {
      {{}, true},         {{kNaN}, true},     {{1, 1, 2}, true},        {{-0.0, 0.0, -0.0}, true}, {{2, 1}, false},
      {{kNaN, 1}, false}, {{1, kNaN}, false}, {{1, 2, kNaN, 3}, false}, {{-kInf, kInf}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::is_non_decreasing(c.xs), c.sorted) << ::testing::PrintToString(c.xs);
}

TEST(KnotSearch, NaNLastOrderSortsNumbersAscendingAndNaNAfterThem) {
  std::vector<double> v = {3, kNaN, -1, kInf, kNaN, -0.0, 2, -kInf, kNaN, 0.0};
  std::stable_sort(v.begin(), v.end(), detail::orders_before);
  const std::vector<double> numbers(v.begin(), v.begin() + 7);
  EXPECT_EQ(numbers, (std::vector<double>{-kInf, -1, -0.0, 0.0, 2, 3, kInf}));
  EXPECT_TRUE(std::signbit(v[2]));  // stable: -0.0 and 0.0 keep their order
  EXPECT_TRUE(std::isnan(v[7]) && std::isnan(v[8]) && std::isnan(v[9]));
}

TEST(KnotSearch, InverseGridStepOnlyOnAUniformGrid) {
  EXPECT_EQ(detail::inverse_grid_step(std::vector<double>{0, 0.1, 0.2, 0.3}), 10.0);
  EXPECT_EQ(detail::inverse_grid_step(std::vector<double>{0, 1, 3}), std::nullopt);
  EXPECT_EQ(detail::inverse_grid_step(std::vector<double>{0, 1}), std::nullopt);
}

// The increase check with its NaN scan: one branch-free pass.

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

// The models' guessed knot search on grids that fail the uniform test.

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

Vec shuffled_probes(std::span<const double> x, std::mt19937_64& gen) {
  Vec q = {kNaN, kInf, -kInf, -0.0, x.front() - 1.0, x.back() + 1.0};
  for (std::size_t i = 0; i < x.size(); ++i) {
    q.insert(q.end(), {x[i], std::nextafter(x[i], -kInf), std::nextafter(x[i], kInf)});
  }
  std::uniform_real_distribution<double> inside(x.front(), x.back());
  for (int i = 0; i < 2000; ++i) q.push_back(inside(gen));
  std::shuffle(q.begin(), q.end(), gen);
  // A copy without spare capacity: a batch that reads past its last query
  // then reads past the allocation, which the sanitizer build reports.
  return Vec(q.begin(), q.end());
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

// The batch ladder (search_batch) over the three models, one table of
// grids, each taking one rung: a sorted batch on a uniform grid without NaN
// takes the grid's index, confirmed, and must give the walk's bits (the same
// model without its grid step, which only that rung reads); with a NaN knot
// it must walk; an unsorted batch takes the uniform index, the guess, the
// lock-step search or the halving and must give the single evaluations'
// bits. The uniform grids pass the test exactly, by its tolerance, and with
// tiny steps whose tolerance admits any spacing (the index then far off, and
// infinite), and one large enough for unsorted batches to fetch ahead;
// queries hit every knot, its neighbours, the ends, beyond and infinities,
// with ties.
enum class Rung { grid_index, walk_past_nan, uniform_index, uniform_ahead, guess, grouped, halving };

struct LadderRow {
  std::string name;
  Vec x;
  Rung rung;
  Vec probed;  // the knots the queries probe: x, or x without its NaN
};

std::vector<LadderRow> ladder_rows() {
  std::mt19937_64 gen(167);
  std::vector<LadderRow> rows;
  const auto add = [&](std::string name, Vec x, Rung rung) { rows.push_back({std::move(name), x, rung, x}); };
  const std::size_t n = 600;
  Vec exact(n), tenths(n), offset(n), jittered(n), tiny(n), subnormal(n);
  std::uniform_real_distribution<double> jitter(-0.4e-10, 0.4e-10), spread(0.1, 10.0);
  double t = 0.0, s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double k = static_cast<double>(i);
    exact[i] = k;
    tenths[i] = k * 0.1;
    offset[i] = 1e6 + k * (1.0 / 1024.0);
    jittered[i] = k + jitter(gen);
    tiny[i] = t;
    t += spread(gen) * 1e-300;  // within the absolute tolerance: any spacing passes
    subnormal[i] = s;
    s += spread(gen) * 1e-320;
  }
  for (const auto& [name, x] :
       {std::pair{"exact", exact}, std::pair{"tenths", tenths}, std::pair{"offset", offset},
        std::pair{"jittered", jittered}, std::pair{"tiny", tiny}, std::pair{"subnormal", subnormal}}) {
    add(std::string("grid index, ") + name, x, Rung::grid_index);
    add(std::string("uniform index, ") + name, x, Rung::uniform_index);
  }
  // A grid large enough for unsorted batches to fetch ahead of their queries.
  Vec large(detail::kUniformAheadKnots + 3);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<double>(i) * 0.1;
  add("uniform index ahead, tenths", large, Rung::uniform_ahead);
  // A NaN knot on a grid: second, inside, last.
  for (std::size_t j : {std::size_t{2}, std::size_t{17}, n / 2, n - 1}) {
    Vec x = tenths;
    x[j] = kNaN;
    rows.push_back({"walk past NaN knot " + std::to_string(j), x, Rung::walk_past_nan, tenths});
  }
  // Steps that miss the uniform tolerance by rounding, jittered knots, and
  // knots bunched between two of the guess's samples (queries there start
  // many knots away and reach the halving).
  std::uniform_real_distribution<double> near_jitter(-0.4, 0.4);
  Vec rounded(1000), near(1000);
  for (std::size_t i = 0; i < 1000; ++i) {
    rounded[i] = 1e6 + static_cast<double>(i) * (1.0 / 999.0);
    near[i] = static_cast<double>(i) + near_jitter(gen);
  }
  Vec bunched = near;
  for (std::size_t i = 16; i <= 30; ++i) bunched[i] = near[31] - static_cast<double>(31 - i) * 0.01;
  add("guess, rounded linspace", rounded, Rung::guess);
  add("guess, near uniform", near, Rung::guess);
  add("guess, bunched", bunched, Rung::guess);
  // Random knots, beyond the lock-step search's threshold and below it, with
  // a NaN knot too.
  std::uniform_real_distribution<double> at(0.0, 1000.0);
  for (std::size_t size : {detail::kGroupSearchKnots + 3, std::size_t{1000}}) {
    Vec random(size);
    for (double& v : random) v = at(gen);
    std::sort(random.begin(), random.end());
    Vec with_nan = random;
    with_nan[size / 3] = kNaN;
    const Rung rung = size >= detail::kGroupSearchKnots ? Rung::grouped : Rung::halving;
    const std::string name = rung == Rung::grouped ? "grouped" : "halving";
    add(name + ", random", random, rung);
    add(name + ", random with a NaN knot", with_nan, rung);
  }
  return rows;
}

Vec grid_probes(const Vec& x, std::mt19937_64& gen) {
  Vec q = {kInf, -kInf, -0.0, 0.0, x.front() - 1.0, x.back() + 1.0};
  for (std::size_t i = 0; i < x.size(); ++i) {
    q.insert(q.end(), {x[i], std::nextafter(x[i], -kInf), std::nextafter(x[i], kInf)});
    if (i + 1 < x.size()) q.push_back(x[i] + (x[i + 1] - x[i]) * 0.5);
  }
  std::uniform_real_distribution<double> inside(x.front(), x.back());
  for (int i = 0; i < 500; ++i) q.push_back(inside(gen));
  return test::sorted_with_ties(q);
}

// The sorted batch against the same model walking, whole and as its first one
// and two queries; one query counts as sorted, a NaN one too.
template <class M>
void expect_walks_bits(const M& model, const Vec& sorted) {
  M walking = model;
  walking.inv_spacing.reset();
  Vec want(sorted.size()), got(sorted.size());
  for (std::size_t m : {sorted.size(), std::size_t{1}, std::size_t{2}}) {
    const std::span<const double> batch(sorted.data(), m);
    ASSERT_TRUE(walking.fill_many(batch, std::span<double>(want.data(), m)).has_value());
    ASSERT_TRUE(model.fill_many(batch, std::span<double>(got.data(), m)).has_value());
    EXPECT_TRUE(SameBits(want, got)) << m << " queries";
  }
  for (double q : {kNaN, -kNaN}) {
    const Vec one = {q};
    ASSERT_TRUE(walking.fill_many(one, std::span<double>(want.data(), 1)).has_value());
    ASSERT_TRUE(model.fill_many(one, std::span<double>(got.data(), 1)).has_value());
    EXPECT_TRUE(SameBits(want[0], got[0])) << "NaN alone";
  }
}

// The unsorted batch against the single evaluations, whole, and short enough
// to end inside a group and before the look-ahead reaches its end.
template <class M>
void expect_singles_bits(const M& model, const Vec& shuffled) {
  for (std::size_t m : {shuffled.size(), std::size_t{detail::kSearchGroup + 1}, std::size_t{5}}) {
    const std::span<const double> batch(shuffled.data(), m);
    Vec want(m), got(m);
    for (std::size_t i = 0; i < m; ++i) want[i] = model.evaluate_single(shuffled[i]).value();
    ASSERT_TRUE(model.fill_many(batch, got).has_value());
    EXPECT_TRUE(SameBits(want, got)) << m << " queries";
  }
}

template <class M>
class BatchLadder : public ::testing::Test {};
using LadderModels = ::testing::Types<LinearCore, QuadraticCore, CubicSplineCore>;
TYPED_TEST_SUITE(BatchLadder, LadderModels);

TYPED_TEST(BatchLadder, EachRungGivesTheBitsOfItsStraightforwardPath) {
  Data data(163);
  std::mt19937_64 gen(157);
  for (const LadderRow& row : ladder_rows()) {
    SCOPED_TRACE(row.name);
    const TypeParam model = test::fitted_xy<TypeParam>(row.x, data.values(row.x.size()));
    const bool grid = model.inv_spacing.has_value(), guess = model.search_guess.has_value();
    switch (row.rung) {
      case Rung::grid_index:
        ASSERT_TRUE(grid && model.nan_free_knots);
        expect_walks_bits(model, grid_probes(row.probed, gen));
        break;
      case Rung::walk_past_nan:
        ASSERT_TRUE(grid && !model.nan_free_knots);
        expect_walks_bits(model, grid_probes(row.probed, gen));
        break;
      case Rung::uniform_index:
      case Rung::uniform_ahead:
        ASSERT_TRUE(grid);
        ASSERT_EQ(row.x.size() >= detail::kUniformAheadKnots, row.rung == Rung::uniform_ahead);
        expect_singles_bits(model, shuffled_probes(row.probed, gen));
        break;
      case Rung::guess:
        ASSERT_TRUE(!grid && guess);
        expect_singles_bits(model, shuffled_probes(row.probed, gen));
        break;
      case Rung::grouped:
      case Rung::halving:
        ASSERT_TRUE(!grid && !guess);
        ASSERT_EQ(row.x.size() >= detail::kGroupSearchKnots, row.rung == Rung::grouped);
        expect_singles_bits(model, shuffled_probes(row.probed, gen));
        break;
    }
  }
}

// The flag the grid index needs follows the knots, through a fit that sorts
// them and an insertion of a NaN.
TEST(GridIndexedWalk, NaNFreeFlagFollowsTheKnots) {
  Data data(163);
  const Vec exact = test::grid(600, 0.0, 1.0);
  Vec with_nan = exact;
  with_nan[300] = kNaN;
  const auto linear = test::fitted_xy<LinearCore>(with_nan, data.values(600));
  const auto quadratic = test::fitted_xy<QuadraticCore>(with_nan, data.values(600));
  const auto spline = test::fitted_xy<CubicSplineCore>(with_nan, data.values(600));
  ASSERT_TRUE(linear.inv_spacing && quadratic.inv_spacing && spline.inv_spacing);
  EXPECT_FALSE(linear.nan_free_knots || quadratic.nan_free_knots || spline.nan_free_knots);
  LinearCore unsorted = test::fitted_xy<LinearCore>(Vec{exact.rbegin(), exact.rend()}, data.values(600));
  EXPECT_TRUE(unsorted.nan_free_knots);
  ASSERT_TRUE(unsorted.add_point(kNaN, 1.0).has_value());
  EXPECT_FALSE(unsorted.nan_free_knots);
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
