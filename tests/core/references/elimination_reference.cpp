// The dense solver by its rule, one step after another over the whole
// remaining matrix; shares nothing with elimination.cpp.
#include <cmath>
#include <string>
#include <utility>

#include "references.hpp"

namespace kestrava::detail {

Result<std::vector<double>> eliminate_reference(DenseSystem& system, PivotTies ties) {
  const std::size_t n = system.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Only a strictly greater magnitude replaces the candidate (NaN never
    // does), unless the test asks for ties to go the other way.
    std::size_t p = k;
    double best = std::fabs(system.row(k)[k]);
    for (std::size_t r = k + 1; r < n; ++r) {
      const double mag = std::fabs(system.row(r)[k]);
      if (ties == PivotTies::later_row ? mag >= best : mag > best) {
        p = r;
        best = mag;
      }
    }
    if (p != k) {
      for (std::size_t j = 0; j <= n; ++j) std::swap(system.row(k)[j], system.row(p)[j]);
    }
    const double* pivot_row = system.row(k);
    if (std::fabs(pivot_row[k]) < 1e-12) return fail("Singular matrix near pivot " + std::to_string(k));
    for (std::size_t i = k + 1; i < n; ++i) {
      double* row = system.row(i);
      const double f = row[k] / pivot_row[k];
      for (std::size_t j = k; j < n; ++j) row[j] = row[j] - pivot_row[j] * f;
      row[n] = row[n] - f * pivot_row[n];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    const double* row = system.row(i);
    double s = row[n];
    for (std::size_t j = i + 1; j < n; ++j) s = s - row[j] * x[j];
    x[i] = s / row[i];
  }
  return x;
}

}  // namespace kestrava::detail
