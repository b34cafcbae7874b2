// Newton model: in-place divided-difference fit, single and blocked batch evaluation.
#include "core/newton_core.hpp"

#include <utility>

#include "core/core_trait.hpp"
#include "core/nested_newton.hpp"

namespace kestrava {

Result<void> NewtonCore::fit(std::vector<double> x, std::vector<double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return checked;
  const std::size_t n = x.size();
  if (auto checked = check_xy_not_empty(n); !checked) return checked;

  // Column j of the table over column j - 1, rows from the bottom, so c[i - 1]
  // still holds its column j - 1 value when c[i] is formed.
  std::vector<double> c = std::move(y);
  for (std::size_t j = 1; j < n; ++j) {
    for (std::size_t i = n - 1; i >= j; --i) {
      c[i] = (c[i] - c[i - 1]) / (x[i] - x[i - j]);
    }
  }

  coefficients = std::move(c);
  x_values = std::move(x);
  fitted = true;
  return {};
}

Result<double> NewtonCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  return detail::nested_eval(coefficients, x_values, x);
}

Result<void> NewtonCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  detail::nested_fill(coefficients, x_values, xs, out);
  return {};
}

}  // namespace kestrava
