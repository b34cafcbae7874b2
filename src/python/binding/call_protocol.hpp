// The call obj(x), the same for every class.
//
// x is classified in a fixed order, the first form that accepts it deciding:
//   1. scalar: the double conversion (an exact float, or whatever the
//      interpreter's float conversion accepts, an ndarray of one or more
//      dimensions never) -> the class's single evaluation, a float back;
//   2. a one-dimensional float64 ndarray -> read in place (registered as
//      read-borrowed; copied only when misaligned), one batch into a new
//      float64 array;
//   3. any other sequence of floats -> converted once, one batch, a list back;
//   4. else ValueError "Input must be a float, list of floats, or NumPy array".
// The failures of the forms tried are discarded, except a pending internal
// fault and any exception that is not an Exception (a KeyboardInterrupt
// during a long conversion, SystemExit), which propagate unchanged.
// Cost: the core's; O(n) conversion on the sequence path only.
// Everything taken is given back in reverse order on every path.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "python/binding/arguments.hpp"
#include "python/binding/array_borrows.hpp"
#include "python/binding/borrow.hpp"
#include "python/binding/conversions.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/instance.hpp"
#include "python/binding/numpy_api.hpp"
#include "python/binding/numpy_arrays.hpp"
#include "python/binding/object_ref.hpp"
#include "python/binding/results.hpp"

namespace kestrava::binding {

inline constexpr Signature<1> kCallSignature{"__call__", {"x"}};

// The argument x of a call; the general matcher only when the call is not
// the usual one positional argument without keywords.
inline bool call_argument(const char* class_name, PyObject* args, PyObject* kwargs, PyObject*& x) {
  if (kwargs == nullptr && PyTuple_GET_SIZE(args) == 1) [[likely]] {
    x = PyTuple_GET_ITEM(args, 0);
    return true;
  }
  return match_tuple(parameters_of(class_name, kCallSignature), args, kwargs, &x);
}

enum class Form { accepted, refused, raised };

// The scalar form: the double conversion; a refusal is discarded unless it
// must propagate.
[[nodiscard, gnu::always_inline]] inline Form scalar_value(PyObject* x, double& q) {
  if (convert(x, q)) [[likely]]
    return Form::accepted;
  return discard_failed_attempt() ? Form::refused : Form::raised;
}

// The caller holds the array (call_slot holds x).
template <class C>
[[nodiscard]] PyObject* call_on_array(const typename C::Core& core, const numpy::Float64Vector& array) {
  const numpy::ReadRegistration registration(array.object());
  if (!array.contiguous()) return raise_type_error("The given array is not contiguous");
  std::vector<double> scratch;
  const std::span<const double> xs = array.read(scratch);
  // Made before any evaluation; on an error it is released unseen.
  Ref out = numpy::new_float64_vector(xs.size());
  const Result<void> filled = core.fill_many(xs, numpy::mutable_elements(out.get()));
  if (!filled) return raise_value_error(filled.error());
  return out.release();
}

template <class C>
[[nodiscard]] PyObject* call_on_sequence(const typename C::Core& core, std::span<const double> xs) {
  std::vector<double> out(xs.size());
  const Result<void> filled = core.fill_many(xs, out);
  if (!filled) return raise_value_error(filled.error());
  return float_list(out);
}

// The forms after the scalar one. Kept out of the slot, so that the scalar
// path carries none of their state.
template <class C>
[[gnu::noinline]] PyObject* call_on_many(const typename C::Core& core, PyObject* x) {
  numpy::load_api();
  if (const std::optional<numpy::Float64Vector> array = numpy::Float64Vector::of(x))
    return call_on_array<C>(core, *array);
  if (std::vector<double> xs; convert(x, xs)) return call_on_sequence<C>(core, xs);
  if (!discard_failed_attempt()) return nullptr;
  return raise_value_error("Input must be a float, list of floats, or NumPy array");
}

template <class C>
[[nodiscard]] PyObject* call_slot(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  return guarded([&]() -> PyObject* {
    PyObject* x = nullptr;
    if (!call_argument(C::kName, args, kwargs, x)) return nullptr;
    InstanceOf<C>* instance = receiver<C>(self);
    if (instance == nullptr) return nullptr;
    const SharedUse use(instance->borrow);
    if (!use) return nullptr;
    const Ref held = Ref::borrow(x);
    double q = 0.0;
    const Form scalar = scalar_value(x, q);
    if (scalar == Form::accepted) return to_python(instance->core.evaluate_single(q));
    if (scalar == Form::raised) return nullptr;
    return call_on_many<C>(instance->core, x);
  });
}

}  // namespace kestrava::binding
