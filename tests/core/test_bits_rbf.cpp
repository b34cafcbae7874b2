// The RBF model against references written from its rules, bit for bit: the
// kernel matrix and weights for all five kernels (the gaussian one on its own
// layout, ties included), the direct sums, the four-query gaussian path and
// the gaussian grid recurrence.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/rbf_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::libm_exp;
using test::reference_solve;
using test::SameBits;
using test::Vec;

using K = RBFKernel;
constexpr K kKernels[] = {K::gaussian, K::multiquadric, K::inverse_multiquadric, K::thin_plate_spline, K::linear};

double phi(K kernel, double e, double r) {
  switch (kernel) {
    case K::gaussian: return libm_exp(-(((e * e) * r) * r));
    case K::multiquadric: return test::libm_sqrt((e * r) * (e * r) + 1.0);
    case K::inverse_multiquadric: return 1.0 / test::libm_sqrt((e * r) * (e * r) + 1.0);
    case K::thin_plate_spline: return r == 0.0 ? 0.0 : (r * r) * test::libm_log(r);
    case K::linear: return r;
  }
  return kNaN;
}

struct Rbf {
  K kernel;
  double epsilon;
  Vec x, weights;
  std::optional<double> spacing;
};

std::vector<Vec> kernel_matrix(K kernel, double e, const Vec& x) {
  const std::size_t n = x.size();
  std::vector<Vec> a(n, Vec(n));
  for (std::size_t i = 0; i < n; ++i) {
    a[i][i] = kernel == K::gaussian ? 1.0 : phi(kernel, e, 0.0);
    for (std::size_t j = i + 1; j < n; ++j) a[i][j] = a[j][i] = phi(kernel, e, std::fabs(x[i] - x[j]));
  }
  return a;
}

double direct_sum(const Rbf& m, double q) {
  double s = 0.0;
  for (std::size_t i = 0; i < m.x.size(); ++i) s = s + m.weights[i] * phi(m.kernel, m.epsilon, std::fabs(q - m.x[i]));
  return s;
}

double reference_batch_value(const Rbf& m, double q) {
  if (m.kernel == K::gaussian && m.spacing) {
    if (auto s = detail::gaussian_grid_sum_reference(m.x, m.weights, m.epsilon, *m.spacing, q)) return *s;
  }
  return direct_sum(m, q);
}

void expect_rbf(K kernel, double epsilon, const Vec& x, const Vec& y, const Vec& queries) {
  const Result<Vec> solved = reference_solve(kernel_matrix(kernel, epsilon, x), y);
  RBFCore got(kernel, epsilon);
  const auto fit = got.fit(x, y);
  if (!solved) {
    ASSERT_FALSE(fit.has_value());
    test::expect_error(fit, solved.error());
    return;
  }
  ASSERT_TRUE(fit.has_value()) << fit.error();
  const Rbf want{kernel, epsilon, x, *solved, detail::uniform_grid_step_reference(x)};
  EXPECT_TRUE(SameBits(want.weights, got.weights)) << "weights";
  ASSERT_EQ(want.spacing.has_value(), got.spacing.has_value());
  Vec singles, want_singles, want_batch;
  for (double q : queries) {
    singles.push_back(test::eval(got, q));
    want_singles.push_back(direct_sum(want, q));
    want_batch.push_back(reference_batch_value(want, q));
  }
  EXPECT_TRUE(SameBits(want_singles, singles)) << "single";
  for (std::size_t len = 0; len <= 9 && len <= queries.size(); ++len) {
    const Vec xs(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_TRUE(
        SameBits(Vec(want_batch.begin(), want_batch.begin() + static_cast<std::ptrdiff_t>(len)), test::batch(got, xs)))
        << "batch of " << len;
  }
  EXPECT_TRUE(SameBits(want_batch, test::batch(got, queries))) << "whole batch";
}

TEST(RBFBits, WeightsAndEvaluationsOfEveryKernelEqualTheReference) {
  Data data(59);
  struct DataSet {
    std::string name;
    Vec x, y;
  };
  const std::vector<DataSet> sets = {
      {"one", {0.3}, {0.7}},
      {"two", {0.4, -0.9}, data.values(2)},
      {"shuffled", data.shuffled(data.knots(6)), data.values(6)},
      {"grid", test::grid(7, -0.4, 0.37), data.values(7)},
      {"descending-grid", {1.1, 0.7, 0.3, -0.1}, data.values(4)},
      {"nasty-y", data.knots(5), {kNaN, 1e300, -0.0, 4.9e-324, -kInf}},
  };
  for (K kernel : kKernels) {
    for (double epsilon : {0.7, 1.3}) {
      for (const DataSet& s : sets) {
        SCOPED_TRACE(s.name + " kernel " + std::to_string(static_cast<int>(kernel)) + " eps " +
                     std::to_string(epsilon));
        expect_rbf(kernel, epsilon, s.x, s.y, test::probes(s.x, data, 7));
      }
    }
  }
}

// The grid path: uniform centres in several widths and steps, queries inside,
// outside and at the rounding boundaries of the nearest centre.
TEST(RBFBits, GaussianGridRecurrenceEqualsTheReference) {
  Data data(61);
  const Vec unit = test::grid(5, 0.0, 1.0);
  Vec boundary = {0.49999999999999994, 0.5, -0.5, -0.49999999999999994, 1.5, 3.5, 4.5, 2.0};
  for (double epsilon : {0.3, 1.0, 2.5}) {
    for (const Vec& x : {unit, test::grid(10, -1.3, 0.37), test::grid(13, 0.2, 0.1)}) {
      SCOPED_TRACE("eps " + std::to_string(epsilon) + " n " + std::to_string(x.size()));
      Vec queries = test::probes(x, data, 12);
      queries.insert(queries.end(), boundary.begin(), boundary.end());
      expect_rbf(K::gaussian, epsilon, x, data.values(x.size()), queries);
    }
  }
  // Negative weights and a query far outside: every term is -0.0 and so is the
  // grid sum, which starts from its first term rather than from 0.0.
  expect_rbf(K::gaussian, 5.0, test::grid(6, 0.3, 1.1), {-0.9, -0.4, -1.3, -0.8, -0.2, -0.6}, {-1000.0, 2000.0});
  // Non-finite epsilon: a computed gaussian diagonal would be NaN, the grid
  // constants are not finite and the direct sum serves the batch.
  for (double epsilon : {kInf, kNaN, 1e200}) {
    for (K kernel : kKernels) expect_rbf(kernel, epsilon, unit, data.values(5), test::probes(unit, data, 4));
  }
}

// Centres 0 and 1e-9 have the kernel value 1.0 exactly, the diagonal's value:
// the gaussian layout meets a tie in column 0 that decides bits, and a zero
// diagonal in column 1 that the exchange replaces. Three such centres fail in
// column 1; the threshold itself passes.
TEST(RBFBits, GaussianLayoutTiesAndSingularColumn) {
  const Vec x = {0.0, 1e-9, 1.0, 2.5}, y = {0.3, -0.2, 0.9, 0.4};
  const std::vector<Vec> a = kernel_matrix(K::gaussian, 1.0, x);
  ASSERT_EQ(a[0][1], 1.0);
  ASSERT_FALSE(SameBits(reference_solve(a, y).value(), reference_solve(a, y, detail::PivotTies::later_row).value()));
  expect_rbf(K::gaussian, 1.0, x, y, {0.5});
  expect_rbf(K::linear, 1.0, x, y, {0.5});

  // These centres leave a last pivot of exactly 1e-12, which passes.
  expect_rbf(K::gaussian, 1.0, {0x1.b5e14b5eedf86p-2, 0x1.c0b35524af748p+0, 0x1.b5e17d9d8b222p-2}, {0.3, -0.2, 0.9},
             {0.5});

  RBFCore close(K::gaussian, 1.0);
  test::expect_error(close.fit(Vec{0.0, 1e-9, 2e-9}, Vec{1, 2, 3}), "Singular matrix near pivot 1");
}

}  // namespace
}  // namespace kestrava
