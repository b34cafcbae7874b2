// Turning what a core operation returns into the Python result of an entry
// point: an error text becomes ValueError carrying exactly that text; a
// value becomes a new Python object. The interpreter failing to make the
// object (only when memory runs out) is an internal fault.
#pragma once

#include <Python.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/core_error.hpp"
#include "python/binding/errors.hpp"

namespace kestrava::binding {

[[nodiscard]] inline PyObject* to_python(double value) {
  PyObject* result = PyFloat_FromDouble(value);
  if (result == nullptr) internal_fault_from_pending("could not create the result float");
  return result;
}

[[nodiscard]] PyObject* float_list(std::span<const double> values);
[[nodiscard]] inline PyObject* to_python(const std::vector<double>& values) { return float_list(values); }
[[nodiscard]] inline PyObject* to_python(std::span<const double> values) { return float_list(values); }

[[nodiscard]] inline PyObject* to_python(std::uint64_t value) {
  PyObject* result = PyLong_FromUnsignedLongLong(value);
  if (result == nullptr) internal_fault_from_pending("could not create the result int");
  return result;
}

[[nodiscard]] inline PyObject* to_python(const std::string& text) {
  PyObject* result = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (result == nullptr) internal_fault_from_pending("could not create the result str");
  return result;
}

// An operation that builds its Python result itself (null: exception set).
[[nodiscard]] inline PyObject* to_python(PyObject* result) {
  return result != nullptr ? result : ensure_error_set();
}

[[nodiscard]] inline PyObject* to_python(const Result<void>& result) {
  if (!result) return raise_value_error(result.error());
  Py_RETURN_NONE;
}

template <class T>
[[nodiscard]] PyObject* to_python(const Result<T>& result) {
  if (!result) return raise_value_error(result.error());
  return to_python(*result);
}

}  // namespace kestrava::binding
