// CubicSplineInterpolator: the Python class in front of CubicSplineCore.
//
// One cubic per interval, C2 at every knot, the end pieces extrapolating
// beyond the data. (The docstrings keep their wording about natural end
// conditions; the fit computes what the core computes: not-a-knot ends from
// four points on.) fit refuses unsorted or repeated x and solves one
// tridiagonal system, O(n); the call serves a float by the core's single
// query (O(1) on a uniform grid, O(log n) otherwise) and an array or a list
// by one batch, O(n + m) when the queries are sorted. fit holds the object
// exclusively; num_segments, the call and repr share it.
#include <cstdint>
#include <string>

#include "core/cubic_spline_core.hpp"
#include "core/number_format.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(CubicSplineInterpolator()
--

Natural Cubic Spline Interpolator

A stateful interpolator that pre-computes cubic spline segments
for smooth C² continuous interpolation.

# Attributes

* `x_values` - Stored x coordinates of data points
* `segments` - Pre-computed cubic polynomial segments
* `fitted` - Whether the interpolator has been fitted)doc";

constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

Computes the natural cubic spline segments. Natural boundary conditions
are used: second derivative equals zero at both endpoints.

Parameters
----------
x : list of float
    X coordinates of data points (must be strictly increasing)
y : list of float
    Y coordinates of data points

Raises
------
ValueError
    If x and y have different lengths
    If fewer than 2 data points are provided
    If x values are not strictly increasing

Notes
-----
The spline segments are computed using the Thomas algorithm to solve
the tridiagonal system for second derivatives, which is O(n) efficient.)doc";

constexpr char kNumSegmentsDoc[] = R"doc(num_segments($self)
--

Get the number of spline segments

Returns
-------
int
    Number of cubic polynomial segments (n_points - 1)

Raises
------
ValueError
    If the interpolator has not been fitted)doc";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};
constexpr binding::Signature<0> kNumSegments{"num_segments", {}};

[[nodiscard]] Result<std::uint64_t> num_segments(const CubicSplineCore& core) {
  if (!core.fitted) return fail(CoreError::NotFitted{kHintFitXY});
  return static_cast<std::uint64_t>(core.segments.size());
}

// ---- Method table ------------------------------------------------------------------

struct CubicSplineInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    // x and y are read during the fit only: two exact contiguous float64
    // arrays are fitted from their memory, as the C face fits.
    binding::method<CubicSplineInterpolatorClass, Use::exclusive, kFit, &CubicSplineCore::fit_from>(kFitDoc),
    binding::method<CubicSplineInterpolatorClass, Use::shared, kNumSegments, num_segments>(kNumSegmentsDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

// The knots are strictly increasing, so the first and last are the range.
std::string repr_text(const CubicSplineCore& core) {
  if (!core.fitted) return "CubicSplineInterpolator(not fitted)";
  return "CubicSplineInterpolator(fitted with " + std::to_string(core.x_values.size()) + " points, " +
         std::to_string(core.segments.size()) +
         " segments, x range: " + format_interval(core.x_values.front(), core.x_values.back(), 2) + ")";
}

// ---- Type spec --------------------------------------------------------------------------

struct CubicSplineInterpolatorClass {
  using Core = CubicSplineCore;
  static constexpr const char* kName = "CubicSplineInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* cubic_spline_interpolator_class() { return binding::class_object<CubicSplineInterpolatorClass>(); }

}  // namespace kestrava::python
