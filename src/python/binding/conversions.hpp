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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::binding {

// An argument taken as it is (borrowed for the duration of the call).
struct Object {
  PyObject* object = nullptr;
};

// Double: an exact float gives its value; anything else goes through the
// interpreter's float conversion. Fails only on -1.0 with an exception set.
[[nodiscard]] inline bool convert(PyObject* object, double& out) {
  if (PyFloat_CheckExact(object)) {
    out = PyFloat_AS_DOUBLE(object);
    return true;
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

}  // namespace kestrava::binding
