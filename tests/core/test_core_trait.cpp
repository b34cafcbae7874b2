// The dense Gaussian solver: worked systems, and the solution bits, the pivot
// ties whose exchange decides bits, the threshold and the column the singular
// message names against the solver's reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/core_trait.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::reference_solve;
using test::SameBits;
using test::Vec;
using Matrix = std::vector<Vec>;

TEST(GaussianSolver, Solves) {
  struct Case {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    std::vector<double> x;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{{2}}, {4}, {2}},
      {{{0, 1}, {1, 0}}, {2, 3}, {3, 2}},
      {{{1, 0}, {-1, 1}}, {1, 1}, {1, 2}},  // equal magnitudes: no exchange
      {{{4, -2, 1}, {-2, 4, -2}, {1, -2, 4}}, {11, -16, 17}, {1, -2, 3}},
  };
  for (const Case& c : cases) {
    auto x = solve_linear_system_gaussian(c.a, c.b);
    ASSERT_TRUE(x.has_value()) << x.error();
    EXPECT_EQ(*x, c.x);
  }
}

TEST(GaussianSolver, ReportsTheFirstSmallPivot) {
  test::expect_error(solve_linear_system_gaussian({{1e-13}}, {1}), "Singular matrix near pivot 0");
  test::expect_error(solve_linear_system_gaussian({{1, 2}, {2, 4}}, {1, 2}), "Singular matrix near pivot 1");
}

TEST(GaussianSolver, NaNPivotPassesThrough) {
  auto x = solve_linear_system_gaussian({{NAN, 1}, {1, 1}}, {1, 2});
  ASSERT_TRUE(x.has_value());
  EXPECT_TRUE(std::isnan((*x)[0]));
}

void expect_solver_matches(const Matrix& a, const Vec& b) {
  const Result<Vec> want = reference_solve(a, b);
  const auto got = solve_linear_system_gaussian(a, b);
  if (!want) {
    ASSERT_FALSE(got.has_value()) << ::testing::PrintToString(a);
    test::expect_error(got, want.error());
  } else {
    ASSERT_TRUE(got.has_value()) << got.error() << " " << ::testing::PrintToString(a);
    EXPECT_TRUE(SameBits(*want, *got)) << ::testing::PrintToString(a);
  }
}

TEST(GaussianSolver, RandomSystemsEqualTheReference) {
  Data data(5);
  for (std::size_t n = 1; n <= 8; ++n) {
    for (int trial = 0; trial < 6; ++trial) {
      Matrix a(n, Vec(n));
      for (Vec& row : a) row = data.values(n, trial == 5 ? 1e150 : 1.0);
      if (trial == 4) a[0][0] = 1e-200;  // forces an exchange in column 0
      expect_solver_matches(a, data.values(n));
    }
  }
}

TEST(GaussianSolver, SpecialValuesPropagateLikeTheReference) {
  expect_solver_matches({{kNaN, 0.3}, {0.7, 1.1}}, {0.1, 0.2});  // a NaN pivot stays and passes
  expect_solver_matches({{0.3, kInf}, {0.7, 1.1}}, {0.1, 0.2});
  expect_solver_matches({{0.3, 0.9}, {0.7, 1.1}}, {kNaN, -0.0});
  expect_solver_matches({{4.9e-324, 0.3}, {0.7, 1.1}}, {0.1, 0.2});
  expect_solver_matches({{-0.0, 0.3}, {0.0, 1.1}}, {0.1, 0.2});  // both zero: singular at 0
}

// Equal magnitudes in the pivot column: the first row keeps the pivot. Each
// fixture's tie decides bits, which the reference with ties going to the later
// row shows.
TEST(GaussianSolver, PivotTiesKeepTheFirstRow) {
  const Matrix ties[] = {
      {{1.0, 0.1, 0.3}, {-1.0, 0.7, 0.2}, {0.5, 0.3, 0.9}},    // tie in column 0
      {{4.0, 1.0, 0.23}, {2.0, 1.5, 0.7}, {2.0, -0.5, 0.67}},  // tie in column 1 after elimination
  };
  const Vec b = {0.3, -0.7, 1.1};
  for (const Matrix& a : ties) {
    const Vec preferred = reference_solve(a, b).value();
    const Vec other = reference_solve(a, b, detail::PivotTies::later_row).value();
    ASSERT_FALSE(SameBits(preferred, other)) << "fixture's tie does not decide bits";
    const auto got = solve_linear_system_gaussian(a, b);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(SameBits(preferred, *got));
  }
}

TEST(GaussianSolver, ThresholdIsStrictAndAbsolute) {
  const double below = std::nextafter(1e-12, 0.0);
  for (double pivot : {1e-12, -1e-12}) {
    const auto x = solve_linear_system_gaussian({{pivot}}, {0.3});
    ASSERT_TRUE(x.has_value()) << pivot;
    EXPECT_TRUE(SameBits(0.3 / pivot, (*x)[0]));
  }
  for (double pivot : {below, -below, 0.0}) {
    test::expect_error(solve_linear_system_gaussian({{pivot}}, {0.3}), "Singular matrix near pivot 0");
  }
  // The test looks at the pivot after the exchange: a zero diagonal with a
  // usable entry below it is no failure.
  expect_solver_matches({{0.0, 0.3}, {0.7, 1.1}}, {0.1, 0.2});
}

TEST(GaussianSolver, SingularMessageNamesTheFirstFailingColumn) {
  struct Case {
    Matrix a;
    std::size_t column;
  };
  const Case cases[] = {
      {{{1e-13, 0.5}, {1e-14, 0.25}}, 0},
      {{{0.3, 0.6, 0.7}, {0.1, 0.2, 0.9}, {0.2, 0.4, 1.3}}, 1},  // columns 1 and 2 would both fail
      {{{0.5, 0.1, 0.2}, {0.25, 0.05, 0.1}, {0.3, 0.7, 0.11}}, 2},
      {{{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, 1},
  };
  for (const Case& c : cases) {
    const Vec b(c.a.size(), 0.7);
    test::expect_error(reference_solve(c.a, b), "Singular matrix near pivot " + std::to_string(c.column));
    expect_solver_matches(c.a, b);
  }
}

}  // namespace
}  // namespace kestrava
