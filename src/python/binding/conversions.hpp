// Conversion of Python arguments to the values the core takes.
//
// The C++ type of a parameter selects its kind: double, bool (flag),
// std::uint64_t (unsigned size), std::string (text), std::vector<double>
// (sequence of doubles), Object (any object, unconverted); std::optional<T>
// is a parameter with a default, empty when the argument was not given.
// Each `convert` returns false with the conversion's own exception set;
// `convert_argument` then applies the naming rule: an exception that is
// exactly TypeError becomes TypeError "argument '{}': {}", every other one
// passes unchanged.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/binding/numpy_arrays.hpp"

namespace kestrava::binding {

// An argument taken as it is (borrowed for the duration of the call).
struct Object {
  PyObject* object = nullptr;
};

// Double: an exact float gives its value; anything else goes through the
// interpreter's float conversion, except an ndarray of one or more
// dimensions, refused as NumPy from 2.4 on refuses it whichever NumPy runs
// (ints cannot be arrays, so they skip that test).
// Fails only on -1.0 with an exception set.
[[nodiscard]] inline bool convert(PyObject* object, double& out) {
  if (PyFloat_CheckExact(object)) [[likely]] {
    out = PyFloat_AS_DOUBLE(object);
    return true;
  }
  if (!PyLong_Check(object) && numpy::refuses_float_conversion(object)) {
    numpy::raise_dimensions_refusal();
    return false;
  }
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return false;
  out = value;
  return true;
}

[[nodiscard]] bool convert(PyObject* object, bool& out);
[[nodiscard]] bool convert(PyObject* object, std::uint64_t& out);
[[nodiscard]] bool convert(PyObject* object, std::string& out);
// Any object the interpreter's sequence test accepts, except str, read with
// the iterator protocol, each item as a double; an exact one-dimensional
// native float64 ndarray is read from its memory instead, which yields the
// same values. Cost: O(n) for n items, one copy of the data for such arrays.
[[nodiscard]] bool convert(PyObject* object, std::vector<double>& out);

// A sequence of doubles that the operation only reads during the call. When
// every parameter of the operation is one of these and every argument is an
// exact, contiguous and aligned float64 array, their memory is read in place:
// no code of the caller's runs between the conversions and the operation.
// Otherwise each is converted as a sequence of doubles, in parameter order,
// since one argument's conversion may run code that changes an array given
// as another.
struct ReadOnlyFloats {
  std::span<const double> values;  // in place, or `converted`
  std::vector<double> converted;

  operator std::span<const double>() const noexcept { return values; }
};

[[nodiscard]] inline bool convert(PyObject* object, Object& out) {
  out.object = object;
  return true;
}

template <class T>
[[nodiscard]] bool convert(PyObject* object, std::optional<T>& out) {
  if (object == nullptr) {
    out.reset();
    return true;
  }
  return convert(object, out.emplace());
}

// Rewrites the pending exception of a failed conversion of parameter `name`.
void name_argument_error(const char* name);

template <class T>
[[nodiscard]] bool convert_argument(PyObject* object, T& out, const char* name) {
  if (convert(object, out)) return true;
  name_argument_error(name);
  return false;
}

// The arguments of an operation whose parameters are all ReadOnlyFloats.
template <class Names, class... Floats>
[[nodiscard]] bool convert_read_only(PyObject* const* slots, const Names& names, Floats&... values) {
  std::size_t i = 0;
  const auto exact_memory = [&](ReadOnlyFloats& value) {
    const std::optional<numpy::Float64Vector> array = numpy::Float64Vector::of(slots[i++]);
    const std::optional<std::span<const double>> memory = array && array->exact() ? array->in_place() : std::nullopt;
    if (memory) value.values = *memory;
    return memory.has_value();
  };
  if ((exact_memory(values) && ...)) return true;
  i = 0;
  const auto converted = [&](ReadOnlyFloats& value) {
    const std::size_t k = i++;
    if (!convert_argument(slots[k], value.converted, names[k])) return false;
    value.values = value.converted;
    return true;
  };
  return (converted(values) && ...);
}

}  // namespace kestrava::binding
