// The uniform-grid test and the dense solver against their references, bit for
// bit: random non-dyadic systems, special values, pivot ties whose exchange
// decides bits, the pivot threshold and the column the singular message names.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/core_trait.hpp"
#include "core/knot_search.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::reference_solve;
using test::SameBits;
using test::Vec;
using Matrix = std::vector<Vec>;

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

TEST(GridBits, EqualsTheReferenceOnGridsAndNearGrids) {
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
  ASSERT_TRUE(test::reference_grid_step(tolerance_case).has_value());
  for (const Vec& x : cases) {
    const std::optional<double> want = test::reference_grid_step(x);
    const std::optional<double> got = detail::uniform_grid_step(x);
    ASSERT_EQ(want.has_value(), got.has_value()) << ::testing::PrintToString(x);
    if (want) {
      EXPECT_TRUE(SameBits(*want, *got));
    }
  }
}

TEST(SolverBits, RandomSystemsEqualTheReference) {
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

TEST(SolverBits, SpecialValuesPropagateLikeTheReference) {
  expect_solver_matches({{kNaN, 0.3}, {0.7, 1.1}}, {0.1, 0.2});  // a NaN pivot stays and passes
  expect_solver_matches({{0.3, kInf}, {0.7, 1.1}}, {0.1, 0.2});
  expect_solver_matches({{0.3, 0.9}, {0.7, 1.1}}, {kNaN, -0.0});
  expect_solver_matches({{4.9e-324, 0.3}, {0.7, 1.1}}, {0.1, 0.2});
  expect_solver_matches({{-0.0, 0.3}, {0.0, 1.1}}, {0.1, 0.2});  // both zero: singular at 0
}

// Equal magnitudes in the pivot column: the first row keeps the pivot. Each
// fixture's tie decides bits, which the reference with ties going to the later
// row shows.
TEST(SolverBits, PivotTiesKeepTheFirstRow) {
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

TEST(SolverBits, ThresholdIsStrictAndAbsolute) {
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

TEST(SolverBits, SingularMessageNamesTheFirstFailingColumn) {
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
