// The blocked elimination against the straightforward one: the same solution
// bits (a NaN only as NaN, test_support.hpp says why) and the same error text, over systems chosen to reach every pivot
// rule (ties, NaN, the threshold) and every block, tile and slice boundary.
#include <gtest/gtest.h>

#include "test_support.hpp"

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "references/references.hpp"

namespace kestrava::detail {
namespace {

using test::bits_any_nan;
using test::kInf;
using test::kNaN;
using test::Vec;

// The system as n rows of n + 1 values, b last.
struct Cells {
  std::size_t n;
  Vec v;
  double& at(std::size_t i, std::size_t j) { return v[i * (n + 1) + j]; }
};

DenseSystem load(const Cells& c) {
  DenseSystem s(c.n);
  for (std::size_t i = 0; i < c.n; ++i) {
    for (std::size_t j = 0; j <= c.n; ++j) s.row(i)[j] = c.v[i * (c.n + 1) + j];
  }
  return s;
}

void expect_same(const Cells& c, const std::string& label) {
  DenseSystem blocked = load(c);
  DenseSystem straight = load(c);
  const auto got = eliminate(blocked);
  const auto want = eliminate_reference(straight);
  ASSERT_EQ(got.has_value(), want.has_value())
      << label << ": " << (want ? std::string("the reference solves it") : want.error());
  if (!want) {
    SCOPED_TRACE(label);
    test::expect_error(got, want.error());
  } else {
    EXPECT_EQ(bits_any_nan(*got), bits_any_nan(*want)) << label;
  }
}

using Family = std::function<void(Cells&, std::mt19937_64&)>;

Cells make(std::size_t n, std::uint64_t seed, const Family& family) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Cells c{n, Vec(n * (n + 1))};
  for (double& x : c.v) x = u(rng);
  family(c, rng);
  return c;
}

// Random entries with a diagonal that is sometimes small: pivoting exchanges
// rows at most columns.
const Family kRandom = [](Cells&, std::mt19937_64&) {};

// 1 / (i + j + 1) plus a little noise: pivots shrink fast and the threshold
// ends the work at some column that depends on every earlier rounding.
const Family kIllConditioned = [](Cells& c, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1e-9, 1e-9);
  for (std::size_t i = 0; i < c.n; ++i) {
    for (std::size_t j = 0; j < c.n; ++j) c.at(i, j) = 1.0 / static_cast<double>(i + j + 1) + u(rng);
  }
};

// Entries from {-0.3, -0.1, 0, 0.1, 0.3} and signed zeros: equal magnitudes
// in a pivot column at nearly every step, so the tie rule decides the bits.
const Family kTies = [](Cells& c, std::mt19937_64& rng) {
  const double pick[] = {-0.3, -0.1, 0.0, -0.0, 0.1, 0.3, 0.3, -0.3};
  std::uniform_int_distribution<int> u(0, 7);
  for (double& x : c.v) x = pick[u(rng)];
};

// Tiny off-diagonal entries and right-hand side: products and differences
// in the subnormal range, around a unit diagonal.
const Family kSubnormal = [](Cells& c, std::mt19937_64&) {
  for (std::size_t i = 0; i < c.n; ++i) {
    for (std::size_t j = 0; j <= c.n; ++j) c.at(i, j) = i == j ? 1.0 + c.at(i, j) * 0.5 : c.at(i, j) * 1e-310;
  }
};

Family with_values(std::vector<double> values) {
  return [values](Cells& c, std::mt19937_64& rng) {
    if (c.n == 0) return;
    std::uniform_int_distribution<std::size_t> cell(0, c.v.size() - 1);
    for (double value : values) c.v[cell(rng)] = value;
  };
}

// Column k zero: "Singular matrix near pivot k", unless an earlier column fails.
Family zero_column(std::size_t k) {
  return [k](Cells& c, std::mt19937_64&) {
    for (std::size_t i = 0; i < c.n; ++i) c.at(i, k) = 0.0;
  };
}

// Column k a copy of column j < k: its residues fall below the threshold.
Family repeated_column(std::size_t j, std::size_t k) {
  return [j, k](Cells& c, std::mt19937_64&) {
    for (std::size_t i = 0; i < c.n; ++i) c.at(i, k) = c.at(i, j);
  };
}

TEST(Elimination, EqualsTheStraightforwardOneAtEverySmallSize) {
  for (std::size_t n = 0; n <= 150; ++n) {
    expect_same(make(n, n, kRandom), "random n=" + std::to_string(n));
    expect_same(make(n, n + 1000, kTies), "ties n=" + std::to_string(n));
  }
}

// Sizes on both sides of the leaf width, the splits, the tiles and the
// depth slice (a product deeper than the slice needs a split above 256).
TEST(Elimination, EqualsTheStraightforwardOneAcrossBlockBoundaries) {
  for (std::size_t n :
       {151, 159, 160, 161, 191, 192, 193, 223, 255, 256, 257, 258, 263, 264, 270, 287, 300, 319, 320, 321}) {
    expect_same(make(n, n, kRandom), "random n=" + std::to_string(n));
  }
}

TEST(Elimination, EqualsTheStraightforwardOneOnNastySystems) {
  struct Case {
    const char* name;
    Family family;
  };
  const Case cases[] = {
      {"ill-conditioned", kIllConditioned},
      {"ties", kTies},
      {"subnormal", kSubnormal},
      {"NaN", with_values({kNaN})},
      {"NaN and infinities", with_values({kNaN, kInf, -kInf, kNaN})},
      {"infinity", with_values({kInf})},
      {"minus infinity", with_values({-kInf, -kInf})},
      {"huge", with_values({1e300, -1e300, 1e-300, 5e-324})},
  };
  for (const Case& c : cases) {
    for (std::size_t n : {1, 2, 3, 5, 8, 15, 16, 17, 24, 31, 33, 40, 64, 65, 97, 130, 200, 257}) {
      for (std::uint64_t seed = 0; seed < 3; ++seed) {
        expect_same(make(n, seed * 7919 + n, c.family),
                    std::string(c.name) + " n=" + std::to_string(n) + " seed=" + std::to_string(seed));
      }
    }
  }
}

TEST(Elimination, FailsAtTheFirstSingularColumnAsTheStraightforwardOne) {
  for (std::size_t n : {1, 2, 9, 16, 17, 33, 70, 140, 260}) {
    for (std::size_t k : {std::size_t{0}, n / 3, n / 2, n - 1}) {
      const std::string label = " n=" + std::to_string(n) + " k=" + std::to_string(k);
      DenseSystem s = load(make(n, n + k, zero_column(k)));
      SCOPED_TRACE(label);
      test::expect_error(eliminate(s), "Singular matrix near pivot " + std::to_string(k));
      expect_same(make(n, n + k, zero_column(k)), "zero column" + label);
      if (k > 0) expect_same(make(n, n + k, repeated_column(k / 2, k)), "repeated column" + label);
    }
  }
}

TEST(Elimination, SolvesSmallSystems) {
  Cells c{3, {4, -2, 1, 11, -2, 4, -2, -16, 1, -2, 4, 17}};
  DenseSystem s = load(c);
  EXPECT_EQ(eliminate(s).value(), (Vec{1, -2, 3}));
  DenseSystem empty(0);
  EXPECT_TRUE(eliminate(empty).value().empty());
  EXPECT_GT(empty.stride(), 0u);
}

}  // namespace
}  // namespace kestrava::detail
