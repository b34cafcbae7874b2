// LagrangeInterpolator: the Python class in front of LagrangeCore (the
// interpolating polynomial in barycentric form, with updates of the values
// and insertion of points).
//
// fit forms the weights, O(n^2); update_y keeps them and add_point appends
// one point, both O(n); the call costs O(n) per query, a float by the core's
// single query and an array or a list by one batch, equal bit for bit.
// Queries outside the data are extrapolated. fit, update_y and add_point hold
// the object exclusively; the call and repr share it.
#include <string>

#include "core/lagrange_core.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = "LagrangeInterpolator()\n--\n\n";

constexpr char kFitDoc[] = "fit($self, x, y)\n--\n\n";
constexpr char kUpdateYDoc[] = "update_y($self, y)\n--\n\n";
constexpr char kAddPointDoc[] = "add_point($self, x_new, y_new)\n--\n\n";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};
constexpr binding::Signature<1> kUpdateY{"update_y", {"y"}};
constexpr binding::Signature<2> kAddPoint{"add_point", {"x_new", "y_new"}};

// ---- Method table ------------------------------------------------------------------

struct LagrangeInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<LagrangeInterpolatorClass, Use::exclusive, kFit, &LagrangeCore::fit>(kFitDoc),
    binding::method<LagrangeInterpolatorClass, Use::exclusive, kUpdateY, &LagrangeCore::update_y>(kUpdateYDoc),
    binding::method<LagrangeInterpolatorClass, Use::exclusive, kAddPoint, &LagrangeCore::add_point>(kAddPointDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

// The count is of x_values, so points added after the fit are included.
std::string repr_text(const LagrangeCore& core) {
  if (!core.fitted) return "LagrangeInterpolator(barycentric, not fitted)";
  return "LagrangeInterpolator(barycentric, fitted with " + std::to_string(core.x_values.size()) + " points)";
}

// ---- Type spec --------------------------------------------------------------------------

struct LagrangeInterpolatorClass {
  using Core = LagrangeCore;
  static constexpr const char* kName = "LagrangeInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* lagrange_interpolator_class() { return binding::class_object<LagrangeInterpolatorClass>(); }

}  // namespace kestrava::python
