// Uniform-grid test and dense Gaussian elimination, O(n) and O(n^3).
#include "core/core_trait.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace kestrava {

std::optional<double> uniform_grid_step(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 3) return std::nullopt;
  const double h = x[1] - x[0];
  if (!(h > 0.0) || !std::isfinite(h)) return std::nullopt;
  const double tol = std::fabs(h) * 1e-10 + 2.220446049250313e-16;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d = std::fabs((x[i + 1] - x[i]) - h);
    if (d > tol) return std::nullopt;  // NaN compares false and passes
  }
  return h;
}

Result<std::vector<double>> solve_linear_system_gaussian(std::vector<std::vector<double>> a,
                                                         std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    double best = std::fabs(a[k][k]);
    for (std::size_t r = k + 1; r < n; ++r) {
      const double mag = std::fabs(a[r][k]);
      if (mag > best) {  // strictly greater: lowest index wins ties, NaN never wins
        p = r;
        best = mag;
      }
    }
    if (p != k) {
      std::swap(a[k], a[p]);  // swaps row storage, not values
      std::swap(b[k], b[p]);
    }
    if (std::fabs(a[k][k]) < 1e-12) return fail("Singular matrix near pivot " + std::to_string(k));
    const std::vector<double>& pivot_row = a[k];
    for (std::size_t i = k + 1; i < n; ++i) {
      std::vector<double>& row = a[i];
      const double f = row[k] / pivot_row[k];
      for (std::size_t j = k; j < n; ++j) row[j] = row[j] - pivot_row[j] * f;
      b[i] = b[i] - f * b[k];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t j = i + 1; j < n; ++j) s = s - a[i][j] * x[j];
    x[i] = s / a[i][i];
  }
  return x;
}

}  // namespace kestrava
