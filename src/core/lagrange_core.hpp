// Barycentric Lagrange interpolation: the one polynomial of degree at most
// n - 1 through n points, held as the abscissae in insertion order, one weight
// per point (w_k = 1 / prod_{j != k} (x_k - x_j), fixed by x alone) and the
// products w_k * y_k.
//
// The fit forms the weights in n(n-1)/2 steps, O(n^2); update_y keeps them and
// costs O(n); add_point divides each old weight once more and appends the new
// one, O(n). A query costs O(n): num / den with num = sum wy_j / (x - x_j) and
// den = sum w_j / (x - x_j) in index order, or y_j exactly when x equals x_j.
// There is no range: queries outside the data are extrapolated, and NaN or
// infinite queries give NaN. The batch serves two queries per pass over the
// points, their four quotients per point in one vector division, and equals
// the single evaluation bit for bit.
//
// The weights' common factor cancels in num / den, so where the formula's
// products leave the range of doubles (many points, or points very close
// together or far apart: 100 Chebyshev points on [0, 0.001] give products
// below the smallest double) the weights are formed with a common power of
// two instead, which keeps them finite without changing the rounding of any
// product. That happens only when some weight of the formula is not a normal
// number while every difference is finite and non-zero; everywhere else the
// weights are the formula's, bit for bit.
//
// Nothing here needs an order, so NaN data never reach a search: repeated
// abscissae give infinite weights (a query then returns a y on an exact hit
// and NaN elsewhere), and a NaN x_new is never "already present" and makes
// every weight NaN.
//
// Literature: J.-P. Berrut and L. N. Trefethen, Barycentric Lagrange
// interpolation, SIAM Review 46 (2004) 501-517 (the weights and the formula's
// second, "true" form); N. J. Higham, The numerical stability of barycentric
// Lagrange interpolation, IMA J. Numer. Anal. 24 (2004) 547-556.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"

namespace kestrava {

struct LagrangeCore {
  std::vector<double> x_values;
  std::vector<double> y_values;
  std::vector<double> weights;
  std::vector<double> weighted_y;
  bool fitted = false;
  // weights[k] is w_k * 2^weight_scale; 0 unless the formula's weights left
  // the normal range.
  std::int64_t weight_scale = 0;

  // Takes over x and y; no sort, no distinctness or finiteness check.
  [[nodiscard]] Result<void> fit(std::vector<double> x, std::vector<double> y);
  // New values for the same abscissae; the weights are kept.
  [[nodiscard]] Result<void> update_y(std::vector<double> y);
  // Appends one point unless an abscissa lies within machine epsilon of x_new.
  [[nodiscard]] Result<void> add_point(double x_new, double y_new);
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
};
static_assert(InterpolationCore<LagrangeCore>);

}  // namespace kestrava
