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

  // The buffer of y becomes the table: column 0 is the values themselves, so the recurrence starts
  // at column 1. For example, x = {0, 1, 2} and y = {1, 3, 7} give c = {1, 2, 1}.
  std::vector<double> c = std::move(y);
  detail::divided_differences(c, x, 1);

  // The members change only after both checks pass, so a rejected input leaves an earlier fit
  // usable.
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
  // nested_fill checks nothing, so the batch check above must run first.
  detail::nested_fill(coefficients, x_values, xs, out);
  return {};
}

}  // namespace kestrava
