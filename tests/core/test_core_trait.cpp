// Uniform-grid test and the dense Gaussian solver.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/core_trait.hpp"
#include "test_support.hpp"

namespace kestrava {
namespace {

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

TEST(UniformGrid, StepOfTenthsInvertsToTen) {
  const auto h = uniform_grid_step(std::vector<double>{0, 0.1, 0.2, 0.3});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(1.0 / *h, 10.0);
}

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

}  // namespace
}  // namespace kestrava
