// ChebyshevInterpolator: the Python class in front of ChebyshevCore (a
// Chebyshev series on a fixed interval, fitted from values at its own nodes).
//
// Configured at construction (node count, interval, method); the nodes are
// known before any fit. fit takes the node values, O(n^2); fit_function
// calls a Python function once per node and fits from its results. The call
// serves a float by the core's single query and an array or a list by one
// batch, O(n) per point with Clenshaw, O(n^2) with the direct sum; a query
// outside the interval is an error. fit, fit_function and set_method hold
// the object exclusively (fit_function also while the function runs);
// get_nodes, get_coefficients, the call and repr share it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/chebyshev_core.hpp"
#include "core/number_format.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

// The text signature shows x_min's default as "...": the default applied
// is -1.0.
constexpr char kClassDoc[] = "ChebyshevInterpolator(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)\n--\n\n";

constexpr char kGetNodesDoc[] = "get_nodes($self)\n--\n\n";
constexpr char kFitDoc[] = "fit($self, y)\n--\n\n";
constexpr char kFitFunctionDoc[] = "fit_function($self, func)\n--\n\n";
constexpr char kGetCoefficientsDoc[] = "get_coefficients($self)\n--\n\n";
constexpr char kSetMethodDoc[] = "set_method($self, use_clenshaw)\n--\n\n";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<4> kNew{"__new__", {"n_points", "x_min", "x_max", "use_clenshaw"}, 0};
constexpr binding::Signature<0> kGetNodes{"get_nodes", {}};
constexpr binding::Signature<1> kFit{"fit", {"y"}};
constexpr binding::Signature<1> kFitFunction{"fit_function", {"func"}};
constexpr binding::Signature<0> kGetCoefficients{"get_coefficients", {}};
constexpr binding::Signature<1> kSetMethod{"set_method", {"use_clenshaw"}};

[[nodiscard]] Result<ChebyshevCore> new_model(std::optional<std::uint64_t> n_points, std::optional<double> x_min,
                                std::optional<double> x_max, std::optional<bool> use_clenshaw) {
  return ChebyshevCore::create(n_points.value_or(10), x_min.value_or(-1.0), x_max.value_or(1.0),
                               use_clenshaw.value_or(true));
}

std::span<const double> get_nodes(const ChebyshevCore& core) { return core.nodes; }

[[nodiscard]] Result<void> fit(ChebyshevCore& core, std::vector<double> y) { return core.fit(y); }

// The core is touched only once every node has its value, so a raising
// `func` (or an unconvertible result) leaves the model as it was.
PyObject* fit_function(ChebyshevCore& core, binding::Object func) {
  const binding::Ref held = binding::Ref::borrow(func.object);
  std::vector<double> values;
  values.reserve(core.nodes.size());
  for (const double node : core.nodes) {
    binding::Ref result;
    {
      const binding::Ref argument = binding::Ref::steal(PyFloat_FromDouble(node));
      if (!argument) binding::internal_fault_from_pending("could not create the node float");
      result = binding::Ref::steal(PyObject_CallOneArg(held.get(), argument.get()));
    }
    if (!result) return binding::ensure_error_set();
    double value = 0.0;
    if (!binding::convert(result.get(), value)) return nullptr;  // passes unchanged, no argument name
    values.push_back(value);
  }
  return binding::to_python(core.fit(values));
}

[[nodiscard]] Result<void> set_method(ChebyshevCore& core, bool use_clenshaw) {
  core.use_clenshaw = use_clenshaw;
  return {};
}

// ---- Method table ------------------------------------------------------------------

struct ChebyshevInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<ChebyshevInterpolatorClass, Use::shared, kGetNodes, get_nodes>(kGetNodesDoc),
    binding::method<ChebyshevInterpolatorClass, Use::exclusive, kFit, fit>(kFitDoc),
    binding::method<ChebyshevInterpolatorClass, Use::exclusive, kFitFunction, fit_function>(kFitFunctionDoc),
    binding::method<ChebyshevInterpolatorClass, Use::shared, kGetCoefficients,
                    binding::fitted_sequence<&ChebyshevCore::coefficients, kHintFitY>>(kGetCoefficientsDoc),
    binding::method<ChebyshevInterpolatorClass, Use::exclusive, kSetMethod, set_method>(kSetMethodDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

std::string repr_text(const ChebyshevCore& core) {
  return "ChebyshevInterpolator(n_points=" + std::to_string(core.n_points) + ", x_range=" +
         format_interval(core.x_min, core.x_max, 2) + ", method=" + (core.use_clenshaw ? "Clenshaw" : "Direct") + (core.fitted ? ", fitted)" : ", not fitted)");
}

// ---- Type spec --------------------------------------------------------------------------

struct ChebyshevInterpolatorClass {
  using Core = ChebyshevCore;
  static constexpr const char* kName = "ChebyshevInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr const auto& kNewSignature = kNew;
  static constexpr auto construct = new_model;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* chebyshev_interpolator_class() { return binding::class_object<ChebyshevInterpolatorClass>(); }

}  // namespace kestrava::python
