// The increase check, the uniform-grid test, O(n) each, and the nested-row
// entry of the dense solver.
#include "core/core_trait.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/elimination.hpp"

namespace kestrava {

Result<void> check_strictly_increasing(std::span<const double> x) {
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] >= x[i]) return fail("x values must be strictly increasing");
  }
  return {};
}

std::optional<double> uniform_grid_step(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 3) return std::nullopt;
  const double h = x[1] - x[0];
  if (!(h > 0.0) || !std::isfinite(h)) return std::nullopt;
  const double tol = std::fabs(h) * 1e-10 + std::numeric_limits<double>::epsilon();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d = std::fabs((x[i + 1] - x[i]) - h);
    if (d > tol) return std::nullopt;  // NaN compares false and passes
  }
  return h;
}

Result<std::vector<double>> solve_linear_system_gaussian(std::vector<std::vector<double>> a,
                                                         std::vector<double> b) {
  // The rows go into the one block the elimination works on; a and b are
  // released on return, as the by-value contract has it.
  const std::size_t n = b.size();
  DenseSystem system(n);
  for (std::size_t i = 0; i < n; ++i) {
    double* row = system.row(i);
    std::copy_n(a[i].begin(), n, row);
    row[n] = b[i];
  }
  return eliminate(system);
}

}  // namespace kestrava
