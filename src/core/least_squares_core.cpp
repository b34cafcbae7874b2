// Least-squares model: normal equations from power sums, nested evaluation in
// blocks, and R².
#include "core/least_squares_core.hpp"

#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "core/core_trait.hpp"
#include "core/vector_kernels.hpp"

namespace kestrava {

namespace {

// d + 1 in decimal; the largest degree has no 64-bit successor.
std::string successor_text(std::uint64_t d) {
  if (d == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return std::to_string(d + 1);
}

// Starting from 0.0 rather than c_d is deliberate: it makes an infinite x
// give NaN (0.0 * inf) for every degree.
double polynomial_value(const double* c, std::size_t m, double x) {
  double p = 0.0;
  for (std::size_t k = m; k-- > 0;) p = p * x + c[k];
  return p;
}

}  // namespace

Result<void> LeastSquaresCore::fit(std::vector<double> x, std::vector<double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return checked;
  const std::size_t n = x.size();
  if (auto checked = check_xy_not_empty(n); !checked) return checked;
  const std::uint64_t d = degree;
  if (n <= d) {
    return fail("Need at least " + successor_text(d) + " points for degree " + std::to_string(d) + " polynomial");
  }

  // d < n here, so d + 1 and 2d + 1 are small enough to size vectors.
  const std::size_t m = static_cast<std::size_t>(d) + 1;
  std::vector<double> s(2 * m - 1, 0.0);
  std::vector<double> t(m, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = x[i];
    const double yi = y[i];
    double p = 1.0;
    for (std::size_t k = 0; k < m; ++k) {
      s[k] = s[k] + p;
      t[k] = t[k] + yi * p;
      p = p * xi;
    }
    for (std::size_t k = m; k < 2 * m - 1; ++k) {
      s[k] = s[k] + p;
      p = p * xi;
    }
  }

  std::vector<std::vector<double>> a(m, std::vector<double>(m));
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < m; ++c) a[r][c] = s[r + c];
  }
  auto solution = solve_linear_system_gaussian(std::move(a), std::move(t));
  if (!solution) return fail(std::move(solution.error()));

  x_values = std::move(x);
  y_values = std::move(y);
  coefficients = std::move(*solution);
  fitted = true;
  return {};
}

// Out of line, so that the evaluation keeps no frame for the text.
[[gnu::cold, gnu::noinline]] static Result<double> not_fitted() { return fail(CoreError::NotFitted{kHintFitXY}); }

Result<double> LeastSquaresCore::evaluate_single(double x) const {
  if (!fitted) [[unlikely]]
    return not_fitted();
  return polynomial_value(coefficients.data(), coefficients.size(), x);
}

Result<void> LeastSquaresCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  const double* c = coefficients.data();
  const std::size_t m = coefficients.size();
  const std::size_t count = xs.size();
  // Groups of 8 and 4 in the vector kernels, the same arithmetic per query.
  std::size_t i = detail::vector_kernels().polynomial_blocks(c, m, xs.data(), out.data(), count);
  for (; i < count; ++i) out[i] = polynomial_value(c, m, xs[i]);
  return {};
}

Result<double> LeastSquaresCore::r_squared() const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  const std::size_t n = y_values.size();
  double sum = 0.0;
  for (double yi : y_values) sum = sum + yi;
  const double mean = sum / static_cast<double>(n);

  const double* c = coefficients.data();
  const std::size_t m = coefficients.size();
  double ss_res = 0.0;
  double ss_tot = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = y_values[i] - polynomial_value(c, m, x_values[i]);
    const double t = y_values[i] - mean;
    ss_res = ss_res + r * r;
    ss_tot = ss_tot + t * t;
  }
  // Constant data scores 1 whatever the residuals; a NaN SS_tot falls through to NaN.
  if (ss_tot == 0.0) return 1.0;
  return 1.0 - ss_res / ss_tot;
}

}  // namespace kestrava
