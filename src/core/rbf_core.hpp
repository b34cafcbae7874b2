// Radial-basis-function interpolation: s(x) = sum_i w_i * phi(|x - x_i|), one
// term per data point, with the weights chosen so that s passes through every
// point. Five fixed kernels; three of them are shaped by a width epsilon.
//
// The fit builds the symmetric n×n kernel matrix (n^2/2 kernel values) and
// solves it by Gaussian elimination with partial pivoting, O(n^3); there is no
// polynomial tail, smoothing or regularisation. A single query is the direct
// sum, O(n) kernel values. A batch takes the same sums (the gaussian kernel
// four queries per pass), except for the gaussian kernel on a uniform grid,
// where a recurrence over the grid needs at most three exponentials per query
// and may differ from the direct sum in the last bits; each side of the
// recurrence ends where its remaining terms can no longer change the sum, so
// a query costs about as many terms as are not negligible, not n.
//
// Every query on the real line is answered by the same sum: no range check.
//
// NaN in the fit's x values (n >= 2): the distinctness test orders NaN after
// every number and, as no value equals NaN, finds no duplicate through it; the
// fit then completes with whatever the elimination makes of the NaN entries
// (NaN weights, or a small-pivot failure), like a single NaN x does.
//
// Literature: M. D. Buhmann, Radial Basis Functions: Theory and
// Implementations, Cambridge University Press, 2003.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"

namespace kestrava {

// Kernel kinds by their fixed ids. The faces admit only these five ids; the
// core uses the id as given.
enum class RBFKernel : std::uint32_t {
  gaussian = 0,
  multiquadric = 1,
  inverse_multiquadric = 2,
  thin_plate_spline = 3,
  linear = 4,
};

inline constexpr std::uint32_t kRBFKernelCount = 5;

// Canonical names, indexed by id.
inline constexpr std::array<const char*, kRBFKernelCount> kRBFKernelNames = {
    "gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"};

// Kernel value at the distance r = |d| (r may be NaN). Each operation is
// rounded on its own in the grouping shown; rounding is symmetric in sign, so
// a caller that feeds a signed difference in the same grouping gets the same
// double. An id outside the five gives NaN.
[[nodiscard]] inline double rbf_kernel_value(RBFKernel kernel, double epsilon, double r) {
  switch (kernel) {
    case RBFKernel::gaussian: return std::exp(((-(epsilon * epsilon)) * r) * r);
    case RBFKernel::multiquadric: {
      const double t = epsilon * r;
      return std::sqrt(t * t + 1.0);
    }
    case RBFKernel::inverse_multiquadric: {
      const double t = epsilon * r;
      return 1.0 / std::sqrt(t * t + 1.0);
    }
    case RBFKernel::thin_plate_spline:
      return r == 0.0 ? 0.0 : (r * r) * std::log(r);  // NaN fails the test and stays NaN
    case RBFKernel::linear: return r;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

struct RBFCore {
  std::optional<double> spacing;  // grid step h itself, only on a uniform grid
  std::vector<double> x_values;   // the centres in the caller's order
  std::vector<double> weights;    // weights[i] belongs to x_values[i]
  double epsilon;
  RBFKernel kernel;
  bool fitted = false;

  // Refuses a non-positive epsilon by the test 0.0 >= epsilon (-0.0 refused,
  // NaN taken); both faces call it before they construct.
  [[nodiscard]] static Result<void> check_epsilon(double width) {
    if (0.0 >= width) return fail(CoreError::Custom{"epsilon must be positive"});
    return {};
  }

  // Unfitted; the faces validate the kernel id and epsilon before they construct.
  RBFCore(RBFKernel kernel_kind, double width) : epsilon(width), kernel(kernel_kind) {}

  // Reads x and y during the call and keeps a copy of x.
  [[nodiscard]] Result<void> fit(std::span<const double> x, std::span<const double> y);
  [[nodiscard]] Result<double> evaluate_single(double x) const;
  // Checks the lengths before the fitted flag.
  [[nodiscard]] Result<void> fill_many(std::span<const double> xs, std::span<double> out) const;
};
static_assert(InterpolationCore<RBFCore>);

}  // namespace kestrava
