// QuadraticInterpolator: the Python class in front of QuadraticCore.
//
// Piecewise quadratics through overlapping triplets of points, the end
// parabolas extrapolating beyond the data. fit refuses unsorted or repeated
// x (nothing is sorted here) and solves each window once, O(n); the call
// serves a float by the core's single query (O(1) on a uniform grid,
// O(log n) otherwise) and an array or a list by one batch, O(n + m) when the
// queries are sorted. fit holds the object exclusively; the call and repr
// share it.
#include <string>

#include "core/number_format.hpp"
#include "core/quadratic_core.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(QuadraticInterpolator()
--

Piecewise Quadratic Interpolator

A stateful interpolator that performs piecewise quadratic interpolation
using overlapping triplets of data points.

The coefficients are pre-computed at fit time and stored in one flat
array of doubles for cache-friendly access during evaluation.

# Attributes

* `x_values` - Stored x coordinates of data points
* `coefficients` - Pre-computed (a, b, c) per segment, flat layout [a0,b0,c0, a1,b1,c1, ...]
* `fitted` - Whether the interpolator has been fitted)doc";

constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

Pre-computes quadratic coefficients for all segments at fit time,
enabling O(log n) evaluation via binary search + direct lookup.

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
    If fewer than 3 data points are provided
    If x values are not strictly increasing)doc";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};

// ---- Method table ------------------------------------------------------------------

struct QuadraticInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<QuadraticInterpolatorClass, Use::exclusive, kFit, &QuadraticCore::fit>(kFitDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

// The knots are strictly increasing, so the first and last are the range.
std::string repr_text(const QuadraticCore& core) {
  if (!core.fitted) return "QuadraticInterpolator(not fitted)";
  return "QuadraticInterpolator(fitted with " + std::to_string(core.x_values.size()) +
         " points, x range: " + format_interval(core.x_values.front(), core.x_values.back(), 2) + ")";
}

// ---- Type spec --------------------------------------------------------------------------

struct QuadraticInterpolatorClass {
  using Core = QuadraticCore;
  static constexpr const char* kName = "QuadraticInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* quadratic_interpolator_class() { return binding::class_object<QuadraticInterpolatorClass>(); }

}  // namespace kestrava::python
