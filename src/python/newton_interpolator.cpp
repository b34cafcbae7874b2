// NewtonInterpolator: the Python class in front of NewtonCore.
//
// The interpolating polynomial in Newton form, extrapolating beyond the data.
// fit builds the divided differences, O(n^2); the call evaluates by nested
// multiplication, n - 1 steps per query, a float by the core's single query
// and an array or a list by one blocked batch. fit holds the object
// exclusively; get_coefficients, the call and repr share it.
#include <string>

#include "core/newton_core.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(NewtonInterpolator()
--

Newton Divided Differences Interpolator

A stateful interpolator that pre-computes divided difference coefficients
for efficient repeated evaluation.

# Attributes

* `x_values` - Stored x coordinates of data points
* `coefficients` - Pre-computed divided difference coefficients
* `fitted` - Whether the interpolator has been fitted)doc";

constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

Computes the divided-difference coefficients of the Newton polynomial
and stores them for efficient repeated evaluation.

Parameters
----------
x : list of float
    X coordinates of data points
y : list of float
    Y coordinates of data points

Raises
------
ValueError
    If x and y have different lengths or if either is empty

Notes
-----
The divided differences are computed once during fitting, which makes
later evaluations more efficient than Lagrange interpolation.)doc";

constexpr char kGetCoefficientsDoc[] = R"doc(get_coefficients($self)
--

Get the Newton polynomial divided difference coefficients

Returns
-------
list of float
    Divided difference coefficients [f[x₀], f[x₀,x₁], f[x₀,x₁,x₂], ...]

Raises
------
ValueError
    If the interpolator has not been fitted

Notes
-----
The i-th coefficient multiplies the term (x-x₀)(x-x₁)...(x-xᵢ₋₁))doc";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};
constexpr binding::Signature<0> kGetCoefficients{"get_coefficients", {}};

// ---- Method table ------------------------------------------------------------------

struct NewtonInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<NewtonInterpolatorClass, Use::exclusive, kFit, &NewtonCore::fit>(kFitDoc),
    binding::method<NewtonInterpolatorClass, Use::shared, kGetCoefficients,
                    binding::fitted_sequence<&NewtonCore::coefficients, kHintFitXY>>(kGetCoefficientsDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

std::string repr_text(const NewtonCore& core) {
  if (!core.fitted) return "NewtonInterpolator(not fitted)";
  return "NewtonInterpolator(fitted with " + std::to_string(core.x_values.size()) + " points)";
}

// ---- Type spec --------------------------------------------------------------------------

struct NewtonInterpolatorClass {
  using Core = NewtonCore;
  static constexpr const char* kName = "NewtonInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* newton_interpolator_class() { return binding::class_object<NewtonInterpolatorClass>(); }

}  // namespace kestrava::python
