// The dense Gaussian solver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_trait.hpp"
#include "test_support.hpp"

namespace kestrava {
namespace {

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
