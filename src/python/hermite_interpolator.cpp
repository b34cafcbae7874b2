// HermiteInterpolator: the Python class in front of HermiteCore.
//
// The polynomial of degree at most 2n - 1 with the given value and first
// derivative at each of n points, in Newton form over the doubled nodes,
// extrapolating beyond the data. fit builds the divided differences, O(n^2);
// the call evaluates by nested multiplication, 2n - 1 steps per query, a
// float by the core's single query and an array or a list by one blocked
// batch. fit holds the object exclusively; get_coefficients, the call and
// repr share it.
#include <string>

#include "core/hermite_core.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(HermiteInterpolator()
--

Hermite Polynomial Interpolator)doc";

constexpr char kFitDoc[] = "fit($self, x, y, dy)\n--\n\n";
constexpr char kGetCoefficientsDoc[] = "get_coefficients($self)\n--\n\n";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<3> kFit{"fit", {"x", "y", "dy"}};
constexpr binding::Signature<0> kGetCoefficients{"get_coefficients", {}};

// ---- Method table ------------------------------------------------------------------

struct HermiteInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<HermiteInterpolatorClass, Use::exclusive, kFit, &HermiteCore::fit>(kFitDoc),
    binding::method<HermiteInterpolatorClass, Use::shared, kGetCoefficients,
                    binding::fitted_sequence<&HermiteCore::coefficients, kHintFitXYDy>>(kGetCoefficientsDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

// The count is of points, not of the 2n coefficients.
std::string repr_text(const HermiteCore& core) {
  if (!core.fitted) return "HermiteInterpolator(not fitted)";
  return "HermiteInterpolator(fitted with " + std::to_string(core.x_values.size()) + " points and derivatives)";
}

// ---- Type spec --------------------------------------------------------------------------

struct HermiteInterpolatorClass {
  using Core = HermiteCore;
  static constexpr const char* kName = "HermiteInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* hermite_interpolator_class() { return binding::class_object<HermiteInterpolatorClass>(); }

}  // namespace kestrava::python
