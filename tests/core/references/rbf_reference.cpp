// The gaussian grid recurrence with every centre's term, as the rule states
// it; rbf_core.cpp's batch stops each side early and must give these bits.
#include <cmath>
#include <cstddef>

#include "references.hpp"

namespace kestrava::detail {

std::optional<double> gaussian_grid_sum_reference(std::span<const double> centres, std::span<const double> weights,
                                                  double epsilon, double h, double q) {
  const double e2 = epsilon * epsilon;
  const double c = (h * e2) * h, ratio = std::exp(-2.0 * c), invh = 1.0 / h, b = (e2 + e2) * h;
  if (!std::isfinite(c) || !std::isfinite(b) || !std::isfinite(invh)) return std::nullopt;
  const std::size_t n = centres.size();
  // The nearest centre, half away from zero, clamped to the grid.
  const double u = (q - centres[0]) * invh;
  const double kf = std::trunc(u + std::copysign(0.49999999999999994, u));
  const std::size_t k = !(kf > 0.0) ? 0 : kf >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(kf);
  const double d = q - centres[k];
  const double g = std::exp((-d) * (e2 * d));
  double s = weights[k] * g;
  if (k < n - 1) {
    double rho = std::exp(b * d - c);
    double p = g * rho;
    s = s + weights[k + 1] * p;
    for (std::size_t j = k + 2; j < n; ++j) {
      rho = rho * ratio;
      p = p * rho;
      s = s + weights[j] * p;
    }
  }
  if (k > 0) {
    double lambda = std::exp(d * (-b) - c);
    double p = g;
    for (std::size_t j = k; j-- > 0;) {
      p = p * lambda;
      s = s + weights[j] * p;
      lambda = lambda * ratio;
    }
  }
  return s;
}

}  // namespace kestrava::detail
