// The increase check's text and the nested-row entry of the dense solver.
#include "core/core_trait.hpp"

#include <algorithm>

#include "core/elimination.hpp"
#include "core/knot_search.hpp"

namespace kestrava {

Result<void> check_strictly_increasing(const detail::KnotOrder& order) {
  if (!order.increasing) return fail("x values must be strictly increasing");
  return {};
}

Result<std::vector<double>> solve_linear_system_gaussian(std::vector<std::vector<double>> a, std::vector<double> b) {
  // The rows go into the one block the elimination works on; a and b are
  // released on return, as the by-value contract has it.
  const std::size_t n = b.size();
  detail::DenseSystem system(n);
  for (std::size_t i = 0; i < n; ++i) {
    double* row = system.row(i);
    std::copy_n(a[i].begin(), n, row);
    row[n] = b[i];
  }
  return detail::eliminate(system);
}

}  // namespace kestrava
