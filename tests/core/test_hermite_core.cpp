// Hermite model: the divided differences over doubled nodes (checked against a
// full-table reference), nested evaluation and the blocked batch.
#include <gtest/gtest.h>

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

using Vec = std::vector<double>;
using test::batch;
using test::bits;
using test::eval;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

HermiteCore fitted(Vec x, Vec y, Vec dy) {
  HermiteCore m;
  auto r = m.fit(std::move(x), std::move(y), std::move(dy));
  EXPECT_TRUE(r.has_value()) << r.error();
  return m;
}

Vec random_values(std::size_t n, double lo, double hi, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  Vec v(n);
  for (double& d : v) d = dist(gen);
  return v;
}

// The diagonal of the full 2n x 2n divided-difference table, built entry by
// entry as written: zero-filled row-major table, column 0 the values, column
// 1 the derivatives at odd rows and first differences at even rows, then
// columns 2.. in ascending order with ascending rows.
Vec full_table_coefficients(const Vec& x, const Vec& y, const Vec& dy) {
  const std::size_t n = x.size(), m = 2 * n;
  Vec z(m);
  for (std::size_t i = 0; i < n; ++i) z[2 * i] = z[2 * i + 1] = x[i];
  Vec q(m * m, 0.0);
  auto Q = [&](std::size_t r, std::size_t c) -> double& { return q[r * m + c]; };
  for (std::size_t i = 0; i < n; ++i) Q(2 * i, 0) = Q(2 * i + 1, 0) = y[i];
  Q(1, 1) = dy[0];
  for (std::size_t i = 1; i < n; ++i) {
    Q(2 * i + 1, 1) = dy[i];
    Q(2 * i, 1) = (Q(2 * i, 0) - Q(2 * i - 1, 0)) / (z[2 * i] - z[2 * i - 1]);
  }
  for (std::size_t j = 2; j < m; ++j) {
    for (std::size_t i = j; i < m; ++i) Q(i, j) = (Q(i, j - 1) - Q(i - 1, j - 1)) / (z[i] - z[i - j]);
  }
  Vec diagonal(m);
  for (std::size_t k = 0; k < m; ++k) diagonal[k] = Q(k, k);
  return diagonal;
}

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
      EXPECT_EQ(std::bit_cast<std::uint64_t>(m.doubled_nodes[2 * i]), std::bit_cast<std::uint64_t>(c.x[i]));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(m.doubled_nodes[2 * i + 1]), std::bit_cast<std::uint64_t>(c.x[i]));
    }
    EXPECT_EQ(bits(m.x_values), bits(c.x)) << c.name;
    EXPECT_EQ(bits(m.y_values), bits(c.y)) << c.name;
    EXPECT_EQ(bits(m.dy_values), bits(c.dy)) << c.name;
  }
}

TEST(HermiteFit, WorkedExamplesAndExtrapolation) {
  // 3x^2 - 2x^3: value 0 and slope 0 at 0, value 1 and slope 0 at 1.
  const HermiteCore step = fitted({0, 1}, {0, 1}, {0, 0});
  EXPECT_EQ(step.coefficients, (Vec{0, 0, 1, -2}));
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
  EXPECT_EQ(given.x_values, (Vec{1, -1, 0.5, 0}));
  for (double q = -1.5; q <= 1.5; q += 0.125) EXPECT_NEAR(eval(given, q), eval(sorted, q), 1e-12) << q;
}

TEST(HermiteFit, RefusesBadInputAndKeepsThePreviousModel) {
  struct Case {
    std::size_t nx, ny, ndy;
    const char* text;
  };
  const Case cases[] = {
      {3, 3, 2, "x and y/dy must have the same length (3 vs 2)"},
      {3, 2, 3, "x and y/dy must have the same length (3 vs 2)"},
      {3, 4, 2, "x and y/dy must have the same length (3 vs 4)"},  // both differ: the larger
      {3, 2, 4, "x and y/dy must have the same length (3 vs 4)"},
      {3, 1, 2, "x and y/dy must have the same length (3 vs 2)"},
      {0, 1, 0, "x and y/dy must have the same length (0 vs 1)"},  // lengths before emptiness
      {0, 0, 0, "x, y, and dy cannot be empty"},
  };
  for (const Case& c : cases) {
    HermiteCore fresh;
    auto r = fresh.fit(Vec(c.nx, 1.0), Vec(c.ny, 1.0), Vec(c.ndy, 1.0));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_FALSE(fresh.fitted);

    HermiteCore m = fitted({2}, {5}, {3});
    r = m.fit(Vec(c.nx, 1.0), Vec(c.ny, 1.0), Vec(c.ndy, 1.0));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(m.fitted);
    EXPECT_EQ(m.x_values, (Vec{2}));
    EXPECT_EQ(m.y_values, (Vec{5}));
    EXPECT_EQ(m.dy_values, (Vec{3}));
    EXPECT_EQ(m.doubled_nodes, (Vec{2, 2}));
    EXPECT_EQ(m.coefficients, (Vec{5, 3}));
    EXPECT_EQ(eval(m, 4), 11);
  }
}

TEST(HermiteFit, RepeatedAbscissaeMakeEveryQueryNonFinite) {
  struct Case {
    Vec x, y, dy;
  };
  const Case cases[] = {
      {{0, 1, 1}, {0, 1, 2}, {1, 1, 1}},        // (2 - 1) / 0 = inf in column 1
      {{0, 1, 1}, {0, 1, 1}, {1, 1, 1}},        // 0 / 0 = NaN in column 1
      {{0, 1, 0}, {0, 1, 0}, {1, 1, 1}},        // equal nodes meet in a later column
  };
  for (const Case& c : cases) {
    const HermiteCore m = fitted(c.x, c.y, c.dy);
    EXPECT_FALSE(std::isfinite(m.coefficients.back()));
    for (double q : {-2.0, 0.0, 0.5, 1.0, 3.0}) EXPECT_FALSE(std::isfinite(eval(m, q))) << q;
  }
}

TEST(HermiteBatch, ChecksInOrderAndWritesNothingOnFailure) {
  struct Case {
    bool fit;
    std::size_t n_in, n_out;
    const char* text;
  };
  const Case cases[] = {
      {false, 0, 0, "Interpolator not fitted. Call fit(x, y, dy) first."},
      {false, 2, 3, "Interpolator not fitted. Call fit(x, y, dy) first."},
      {true, 4, 5, "input and output must have the same length (4 vs 5)"},
      {true, 13, 12, "input and output must have the same length (13 vs 12)"},
  };
  for (const Case& c : cases) {
    HermiteCore m;
    if (c.fit) m = fitted({0, 1}, {0, 1}, {0, 0});
    const Vec xs(c.n_in, 0.5);
    Vec out(c.n_out, -12345.0);
    auto r = m.fill_many(xs, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(out, Vec(c.n_out, -12345.0));
  }
  HermiteCore unfitted;
  auto r = unfitted.evaluate_single(0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Interpolator not fitted. Call fit(x, y, dy) first.");
  Vec none;
  EXPECT_TRUE(fitted({0}, {1}, {2}).fill_many(none, none).has_value());
}

TEST(HermiteBatch, EqualsSingleEvaluationBitForBit) {
  Vec queries = random_values(20, -3, 3, 7);
  queries[2] = kNaN;
  queries[8] = -1e250;
  queries[12] = -0.0;
  queries[13] = kInf;
  queries[19] = 0.1;

  std::vector<HermiteCore> models;
  models.push_back(fitted({0, 1}, {0, 1}, {0, 0}));
  models.push_back(fitted({-0.0}, {-0.0}, {0}));
  models.push_back(fitted({0, 1, 1}, {0, 1, 2}, {1, 1, 1}));
  for (std::size_t n : {3u, 20u}) {
    models.push_back(fitted(random_values(n, -2, 2, n), random_values(n, -1, 1, n + 1),
                            random_values(n, -1, 1, n + 2)));
  }
  for (const HermiteCore& m : models) {
    for (std::size_t count = 0; count <= 20; ++count) {
      const Vec xs(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(count));
      Vec out(count, -12345.0), single;
      ASSERT_TRUE(m.fill_many(xs, out).has_value());
      for (double q : xs) single.push_back(eval(m, q));
      EXPECT_EQ(bits(out), bits(single)) << m.x_values.size() << " points, count " << count;
    }
  }
}

}  // namespace
}  // namespace kestrava
