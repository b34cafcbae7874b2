// LeastSquaresInterpolator: the Python class in front of LeastSquaresCore
// (the least-squares polynomial of a chosen degree).
//
// The degree is fixed at construction and any value is taken; only fit finds
// out whether the data support it. fit solves the normal equations, O(n d +
// d^3); the call evaluates by nested multiplication, O(d) per query, a float
// by the core's single query and an array or a list by one batch, equal bit
// for bit. fit holds the object exclusively; the accessors, the call and
// repr share it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/least_squares_core.hpp"
#include "core/number_format.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = "LeastSquaresInterpolator(degree=2)\n--\n\n";

constexpr char kFitDoc[] = "fit($self, x, y)\n--\n\n";
constexpr char kGetCoefficientsDoc[] = "get_coefficients($self)\n--\n\n";
constexpr char kGetDegreeDoc[] = "get_degree($self)\n--\n\n";
constexpr char kRSquaredDoc[] = "r_squared($self)\n--\n\n";

// ---- Entry points ------------------------------------------------------------------

constexpr std::uint64_t kDefaultDegree = 2;

constexpr binding::Signature<1> kNew{"__new__", {"degree"}, 0};
constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};
constexpr binding::Signature<0> kGetCoefficients{"get_coefficients", {}};
constexpr binding::Signature<0> kGetDegree{"get_degree", {}};
constexpr binding::Signature<0> kRSquared{"r_squared", {}};

[[nodiscard]] Result<LeastSquaresCore> new_model(std::optional<std::uint64_t> degree) {
  return LeastSquaresCore(degree.value_or(kDefaultDegree));
}

// No fitted check: the degree is known from construction.
std::uint64_t degree_of(const LeastSquaresCore& core) { return core.degree; }

// ---- Method table ------------------------------------------------------------------

struct LeastSquaresInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<LeastSquaresInterpolatorClass, Use::exclusive, kFit, &LeastSquaresCore::fit>(kFitDoc),
    binding::method<LeastSquaresInterpolatorClass, Use::shared, kGetCoefficients,
                    binding::fitted_sequence<&LeastSquaresCore::coefficients, kHintFitXY>>(kGetCoefficientsDoc),
    binding::method<LeastSquaresInterpolatorClass, Use::shared, kGetDegree, degree_of>(kGetDegreeDoc),
    binding::method<LeastSquaresInterpolatorClass, Use::shared, kRSquared, &LeastSquaresCore::r_squared>(
        kRSquaredDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

// R² cannot fail on a fitted model, so the fitted text always carries it.
std::string repr_text(const LeastSquaresCore& core) {
  const std::string degree = std::to_string(core.degree);
  if (!core.fitted) return "LeastSquaresInterpolator(degree=" + degree + ", not fitted)";
  return "LeastSquaresInterpolator(degree=" + degree + ", fitted with " + std::to_string(core.x_values.size()) +
         " points, R\u00b2=" + format_fixed(*core.r_squared(), 4) + ")";
}

// ---- Type spec --------------------------------------------------------------------------

struct LeastSquaresInterpolatorClass {
  using Core = LeastSquaresCore;
  static constexpr const char* kName = "LeastSquaresInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr const auto& kNewSignature = kNew;
  static constexpr auto construct = new_model;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* least_squares_interpolator_class() { return binding::class_object<LeastSquaresInterpolatorClass>(); }

}  // namespace kestrava::python
