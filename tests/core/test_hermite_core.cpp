// Hermite model: the divided differences over doubled nodes (checked against a
// full-table reference), nested evaluation and the blocked batch.
#include <gtest/gtest.h>

#include "model_traits.hpp"
#include "test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/hermite_core.hpp"

namespace kestrava {
namespace {

using test::bits;
using test::eval;
using test::kInf;
using test::kNaN;
using test::random_values;
using test::Vec;

// Uses EXPECT rather than ASSERT, so a refused fit is reported but the helper still returns m and
// the calling test goes on.
HermiteCore fitted(Vec x, Vec y, Vec dy) {
  HermiteCore m;
  auto r = m.fit(std::move(x), std::move(y), std::move(dy));
  EXPECT_TRUE(r.has_value()) << r.error();
  return m;
}

// The diagonal of the full 2n x 2n divided-difference table, built entry by
// entry as written: zero-filled row-major table, column 0 the values, column
// 1 the derivatives at odd rows and first differences at even rows, then
// columns 2.. in ascending order with ascending rows.
Vec full_table_coefficients(const Vec& x, const Vec& y, const Vec& dy) {
  // Each node appears twice in z, so m is twice n. For n = 3 the table is 6 x 6, and only entries
  // with column at or below the row are ever written.
  const std::size_t n = x.size(), m = 2 * n;
  Vec z(m);
  for (std::size_t i = 0; i < n; ++i) z[2 * i] = z[2 * i + 1] = x[i];
  Vec q(m * m, 0.0);
  auto Q = [&](std::size_t r, std::size_t c) -> double& { return q[r * m + c]; };
  for (std::size_t i = 0; i < n; ++i) Q(2 * i, 0) = Q(2 * i + 1, 0) = y[i];
  // Row 0 has no earlier row to pair with, so its column 1 stays zero and the loop starts at i =
  // 1.
  Q(1, 1) = dy[0];
  for (std::size_t i = 1; i < n; ++i) {
    Q(2 * i + 1, 1) = dy[i];
    // An even row pairs x[i] with the copy of x[i-1] above it, giving an ordinary first
    // difference; a repeated abscissa makes this denominator zero.
    Q(2 * i, 1) = (Q(2 * i, 0) - Q(2 * i - 1, 0)) / (z[2 * i] - z[2 * i - 1]);
  }
  for (std::size_t j = 2; j < m; ++j) {
    // Each entry reads only column j-1 of its own and the previous row. The span z[i] - z[i-j]
    // covers j+1 nodes: for j = 2 and i = 2 it is (Q(2,1) - Q(1,1)) / (x1 - x0).
    for (std::size_t i = j; i < m; ++i) Q(i, j) = (Q(i, j - 1) - Q(i - 1, j - 1)) / (z[i] - z[i - j]);
  }
  Vec diagonal(m);
  // Q(k,k) is the divided difference over z[0..k], the k-th Newton coefficient.
  for (std::size_t k = 0; k < m; ++k) diagonal[k] = Q(k, k);
  return diagonal;
}

// The reference divides in a fixed order, so matching it exactly requires the fit to do the same
// arithmetic in the same order.
TEST(HermiteFit, CoefficientsEqualTheFullTableBitForBit) {
  struct Case {
    const char* name;
    Vec x, y, dy;
  };
  std::vector<Case> cases = {
      {"one point", {2}, {5}, {3}},
      {"cubic step", {0, 1}, {0, 1}, {0, 0}},
      {"unsorted", {2, -1, 0.5, 3, 0}, {1, -2, 0.25, 4, 0.1}, {0.3, -1, 2, 0, 5}},
      {"adjacent repeat", {0, 1, 1}, {0, 1, 2}, {1, 1, 1}},
      {"repeat with equal values", {0, 1, 1, 2}, {0, 1, 1, 4}, {1, 2, 2, 4}},
      {"distant repeat", {0, 1, 2, 0}, {1, 2, 3, 1}, {0, 0, 0, 0}},
      {"NaN and inf in data", {0, kNaN, 2, 3}, {1, 2, kInf, 4}, {0, 1, 2, -kInf}},
      {"signed zeros", {-0.0, 0.5}, {-0.0, -0.0}, {-0.0, 0}},
  };
  for (std::size_t n : {2u, 10u, 40u}) {
    cases.push_back({"random", random_values(n, -3, 3, n), random_values(n, -1, 1, n + 1),
                     random_values(n, -5, 5, n + 2)});
  }
  // The case is built empty and then filled: 40 nodes at step 0.05 with sin values and cos
  // derivatives.
  cases.push_back({"ascending 40", {}, {}, {}});
  for (int i = 0; i < 40; ++i) {
    cases.back().x.push_back(i * 0.05);
    cases.back().y.push_back(std::sin(i * 0.05));
    cases.back().dy.push_back(std::cos(i * 0.05));
  }
  for (const Case& c : cases) {
    const HermiteCore m = fitted(c.x, c.y, c.dy);
    EXPECT_EQ(bits(m.coefficients), bits(full_table_coefficients(c.x, c.y, c.dy))) << c.name;
    ASSERT_EQ(m.doubled_nodes.size(), 2 * c.x.size()) << c.name;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      // bit_cast compares raw patterns, so the -0.0 node in the signed-zeros case must stay -0.0
      // in both copies, which == would not check.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(m.doubled_nodes[2 * i]), std::bit_cast<std::uint64_t>(c.x[i]));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(m.doubled_nodes[2 * i + 1]), std::bit_cast<std::uint64_t>(c.x[i]));
    }
    // The inputs are kept in the caller's order beside the doubled nodes.
    EXPECT_EQ(bits(m.x_values), bits(c.x)) << c.name;
    EXPECT_EQ(bits(m.y_values), bits(c.y)) << c.name;
    EXPECT_EQ(bits(m.dy_values), bits(c.dy)) << c.name;
  }
}

TEST(HermiteFit, WorkedExamplesAndExtrapolation) {
  // 3x^2 - 2x^3: value 0 and slope 0 at 0, value 1 and slope 0 at 1.
  const HermiteCore step = fitted({0, 1}, {0, 1}, {0, 0});
  // Traced on nodes 0,0,1,1: column 1 gives 0, 1, 0; column 2 gives 1 and -1; column 3 gives (-1 -
  // 1) / 1 = -2. Then x^2 - 2x^2(x - 1) = 3x^2 - 2x^3.
  EXPECT_EQ(step.coefficients, (Vec{0, 0, 1, -2}));
  // Exact equality holds for these small binary fractions, including extrapolation: q = 2 gives 12
  // - 16 = -4.
  for (double q : {0.0, 0.25, 0.5, 1.0, 2.0, -1.0}) EXPECT_EQ(eval(step, q), 3 * q * q - 2 * q * q * q) << q;
  const double h = 1e-6;
  for (double at : {0.0, 1.0}) EXPECT_NEAR((eval(step, at + h) - eval(step, at - h)) / (2 * h), 0.0, 1e-9);

  const HermiteCore line = fitted({2}, {5}, {3});
  EXPECT_EQ(line.coefficients, (Vec{5, 3}));
  EXPECT_EQ(eval(line, 4), 11);
  EXPECT_EQ(eval(fitted({0}, {1}, {2}), 1), 3);
  EXPECT_TRUE(std::isnan(eval(line, kNaN)));
}

TEST(HermiteFit, UnsortedDataGiveTheSortedInterpolant) {
  const HermiteCore given = fitted({1, -1, 0.5, 0}, {2, 0.5, -1, 1}, {0, 3, 1, -2});
  const HermiteCore sorted = fitted({-1, 0, 0.5, 1}, {0.5, 1, -1, 2}, {3, -2, 1, 0});
  // The fit keeps x unsorted; the two fits are compared to within 1e-12 because a different node
  // order changes rounding.
  EXPECT_EQ(given.x_values, (Vec{1, -1, 0.5, 0}));
  for (double q = -1.5; q <= 1.5; q += 0.125) EXPECT_NEAR(eval(given, q), eval(sorted, q), 1e-12) << q;
}

TEST(HermiteFit, RefusesBadInputAndKeepsThePreviousModel) {
  struct Case {
    std::size_t nx, ny, ndy;
    const char* text;
  };
  // Lengths are checked before emptiness, and when y and dy both differ from x the message reports
  // the larger length.
  const Case cases[] = {
      {3, 3, 2, "x and y/dy must have the same length (3 vs 2)"},
      {3, 2, 3, "x and y/dy must have the same length (3 vs 2)"},
      {3, 4, 2, "x and y/dy must have the same length (3 vs 4)"},  // both differ: the larger
      {3, 2, 4, "x and y/dy must have the same length (3 vs 4)"},
      {3, 1, 2, "x and y/dy must have the same length (3 vs 2)"},
      {0, 1, 0, "x and y/dy must have the same length (0 vs 1)"},  // lengths before emptiness
      {0, 0, 0, "x, y, and dy cannot be empty"},
  };
  // The fitted model's nodes and coefficients are pinned here, so each refusal can be seen to
  // leave them as they were.
  const HermiteCore m = fitted({2}, {5}, {3});
  EXPECT_EQ(m.doubled_nodes, (Vec{2, 2}));
  EXPECT_EQ(m.coefficients, (Vec{5, 3}));
  for (const Case& c : cases) {
    test::expect_refused_both(
        HermiteCore{}, m,
        [&](HermiteCore& h) { return h.fit(Vec(c.nx, 1.0), Vec(c.ny, 1.0), Vec(c.ndy, 1.0)); }, c.text);
  }
}

TEST(HermiteFit, RepeatedAbscissaeMakeEveryQueryNonFinite) {
  struct Case {
    Vec x, y, dy;
  };
  // In the third case z is 0,0,1,1,0,0; z[4] - z[0] is zero, so the division by zero first appears
  // in column 4.
  const Case cases[] = {
      {{0, 1, 1}, {0, 1, 2}, {1, 1, 1}},        // (2 - 1) / 0 = inf in column 1
      {{0, 1, 1}, {0, 1, 1}, {1, 1, 1}},        // 0 / 0 = NaN in column 1
      {{0, 1, 0}, {0, 1, 0}, {1, 1, 1}},        // equal nodes meet in a later column
  };
  for (const Case& c : cases) {
    const HermiteCore m = fitted(c.x, c.y, c.dy);
    // The non-finite value spreads up the diagonal. Under nested evaluation it reaches every
    // query, even where a product vanishes, since inf times 0 is NaN.
    EXPECT_FALSE(std::isfinite(m.coefficients.back()));
    for (double q : {-2.0, 0.0, 0.5, 1.0, 3.0}) EXPECT_FALSE(std::isfinite(eval(m, q))) << q;
  }
}

TEST(HermiteBatch, EqualsSingleEvaluationBitForBit) {
  // The random queries are overwritten with NaN, a huge negative value, -0.0, infinity and a last
  // ordinary value.
  Vec queries = random_values(20, -3, 3, 7);
  queries[2] = kNaN;
  queries[8] = -1e250;
  queries[12] = -0.0;
  queries[13] = kInf;
  queries[19] = 0.1;

  std::vector<HermiteCore> models;
  models.push_back(fitted({0, 1}, {0, 1}, {0, 0}));
  models.push_back(fitted({-0.0}, {-0.0}, {0}));
  // The repeated abscissa gives non-finite coefficients, so the batch must reproduce the singles'
  // NaN and infinity bits exactly.
  models.push_back(fitted({0, 1, 1}, {0, 1, 2}, {1, 1, 1}));
  for (std::size_t n : {3u, 20u}) {
    models.push_back(fitted(random_values(n, -2, 2, n), random_values(n, -1, 1, n + 1),
                            random_values(n, -1, 1, n + 2)));
  }
  for (const HermiteCore& m : models) {
    SCOPED_TRACE(::testing::Message() << m.x_values.size() << " points");
    test::expect_batch_is_single(m, queries);
  }
}

}  // namespace
}  // namespace kestrava
