// The least-squares model against references written from its rules, bit for
// bit: power sums and the normal equations' solution, the nested value in
// groups of 8, 4 and 1, R².
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/least_squares_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kNaN;
using test::reference_solve;
using test::SameBits;
using test::Vec;

// Builds the normal equations: s[k] sums x_i^k for k up to 2d, t[k] sums y_i x_i^k for k up to d,
// and a[r][c] = s[r+c]; a failed solve comes back as the error. For d = 1 and x = {1, 2}, s = {2,
// 3, 5} and a = [[2, 3], [3, 5]].
Result<Vec> reference_least_squares(const Vec& x, const Vec& y, std::size_t d) {
  Vec s(2 * d + 1, 0.0), t(d + 1, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Powers come from repeated products rather than pow, so each rounding step is fixed.
    double p = 1.0;  // x_i^k by repeated products
    for (std::size_t k = 0; k <= 2 * d; ++k) {
      s[k] = s[k] + p;
      if (k <= d) t[k] = t[k] + y[i] * p;
      p = p * x[i];
    }
  }
  std::vector<Vec> a(d + 1, Vec(d + 1));
  for (std::size_t r = 0; r <= d; ++r) {
    for (std::size_t c = 0; c <= d; ++c) a[r][c] = s[r + c];
  }
  return reference_solve(a, t);
}

// c[0] is the constant term; Horner's rule runs from the highest coefficient down.
double polynomial(const Vec& c, double x) {
  double p = 0.0;
  for (std::size_t k = c.size(); k-- > 0;) p = p * x + c[k];
  return p;
}

double reference_r_squared(const Vec& c, const Vec& x, const Vec& y) {
  double sum = 0.0;
  for (double v : y) sum = sum + v;
  const double mean = sum / static_cast<double>(y.size());
  double ss_res = 0.0, ss_tot = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double r = y[i] - polynomial(c, x[i]);
    const double t = y[i] - mean;
    ss_res = ss_res + r * r;
    ss_tot = ss_tot + t * t;
  }
  // Constant y gives ss_tot of zero and R² of 1; a NaN y makes the mean and ss_tot NaN, so the
  // comparison fails and the result is NaN.
  return ss_tot == 0.0 ? 1.0 : 1.0 - ss_res / ss_tot;
}

TEST(LeastSquaresBits, FitEvaluationsAndRSquaredEqualTheReference) {
  Data data(53);
  struct DataSet {
    std::string name;
    Vec x, y;
  };
  for (std::size_t d = 0; d <= 5; ++d) {
    // At degree 5 the repeats set has only five distinct abscissae for six unknowns.
    std::vector<DataSet> sets = {
        {"few", data.shuffled(data.knots(d + 1, -0.9, 0.3, 0.8)), data.values(d + 1)},
        {"many", data.uniform(23, -2.3, 3.1), data.values(23, 2.7)},
        {"repeats", {0.3, 0.3, -1.1, 0.7, -1.1, 1.9, 0.3, 2.2}, data.values(8)},
        {"offset", data.uniform(17, 10.3, 12.9), data.values(17)},
        {"nan-y", data.uniform(9, -1, 1), {0.1, 0.2, kNaN, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
    };
    for (const DataSet& s : sets) {
      if (s.x.size() <= d) continue;
      SCOPED_TRACE(s.name + " degree " + std::to_string(d));
      const Result<Vec> want = reference_least_squares(s.x, s.y, d);
      LeastSquaresCore got(d);
      const auto fit = got.fit(s.x, s.y);
      // When the reference solve fails, the core must fail too, with the same error.
      if (!want) {
        ASSERT_FALSE(fit.has_value());
        test::expect_error(fit, want.error());
        continue;
      }
      ASSERT_TRUE(fit.has_value()) << fit.error();
      EXPECT_TRUE(SameBits(*want, got.coefficients));
      EXPECT_TRUE(SameBits(reference_r_squared(*want, s.x, s.y), got.r_squared().value()));
      Vec queries = test::probes(s.x, data, 5);
      Vec values, singles;
      for (double q : queries) {
        values.push_back(polynomial(*want, q));
        singles.push_back(test::eval(got, q));
      }
      EXPECT_TRUE(SameBits(values, singles)) << "single";
      // Each batch is the last len queries with their last three rotated to the front; the
      // expected values get the same rotation, so they stay paired. For example, len 13 covers one
      // group each of 8, 4 and 1.
      for (std::size_t len = 0; len <= 21; ++len) {
        // Infinite queries lead each batch, so every group width meets one.
        Vec xs(queries.end() - static_cast<std::ptrdiff_t>(len), queries.end());
        Vec want_values(values.end() - static_cast<std::ptrdiff_t>(len), values.end());
        // min(3, len) keeps the rotation inside short batches; at len up to 3 it changes nothing.
        std::rotate(xs.begin(), xs.end() - std::min<std::ptrdiff_t>(3, len), xs.end());
        std::rotate(want_values.begin(), want_values.end() - std::min<std::ptrdiff_t>(3, len), want_values.end());
        EXPECT_TRUE(SameBits(want_values, test::batch(got, xs))) << "batch of " << len;
      }
    }
  }
}

}  // namespace
}  // namespace kestrava
