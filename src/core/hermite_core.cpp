// Hermite model: divided differences over doubled nodes, single and blocked
// batch evaluation.
#include "core/hermite_core.hpp"

#include <utility>

#include "core/core_trait.hpp"
#include "core/nested_newton.hpp"

namespace kestrava {

Result<void> HermiteCore::check_point_count(std::size_t n) {
  if (n == 0) return fail(CoreError::EmptyInput{"x, y, and dy"});
  return {};
}

Result<void> HermiteCore::fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
  const std::size_t n = x.size();
  if (y.size() != n || dy.size() != n) {
    // The differing length; the larger when both differ.
    std::size_t other = y.size() != n ? y.size() : dy.size();
    if (y.size() != n && dy.size() != n && dy.size() > other) other = dy.size();
    return fail(CoreError::LengthMismatch{n, other, "x", "y/dy"});
  }
  if (auto checked = check_point_count(n); !checked) return checked;

  const std::size_t m = 2 * n;
  std::vector<double> z(m);
  for (std::size_t i = 0; i < n; ++i) z[2 * i] = z[2 * i + 1] = x[i];

  // c[r] holds table row r of the latest column; going up from the bottom
  // leaves c[r - 1] at the previous column when c[r] is formed, and c[j] is
  // final (the diagonal entry) once column j is done.
  std::vector<double> c(m);
  for (std::size_t i = 0; i < n; ++i) c[2 * i] = c[2 * i + 1] = y[i];
  for (std::size_t i = n - 1; i >= 1; --i) {
    c[2 * i + 1] = dy[i];
    c[2 * i] = (c[2 * i] - c[2 * i - 1]) / (z[2 * i] - z[2 * i - 1]);
  }
  c[1] = dy[0];
  detail::divided_differences(c, z, 2);

  x_values = std::move(x);
  y_values = std::move(y);
  dy_values = std::move(dy);
  doubled_nodes = std::move(z);
  coefficients = std::move(c);
  fitted = true;
  return {};
}

Result<double> HermiteCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXYDy});
  return detail::nested_eval(coefficients, doubled_nodes, x);
}

Result<void> HermiteCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXYDy, xs.size(), out.size()); !checked) return checked;
  detail::nested_fill(coefficients, doubled_nodes, xs, out);
  return {};
}

}  // namespace kestrava
