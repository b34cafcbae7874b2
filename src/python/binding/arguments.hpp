// Matching the arguments of a call to the parameters of a function.
//
// Every parameter is positional-or-keyword; the first `required` ones have no
// default. Arguments arrive either as CPython's fast-call vector with a tuple
// of keyword names (methods) or as a tuple and a dict (the construction and
// call slots). The result is one borrowed object per parameter, null where an
// optional parameter was not given. Mismatches raise TypeError with the
// interpreter's standard texts, the function named "Class.function()".
// Cost: O(parameters) without keywords, O(parameters × keywords) with them.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <span>

namespace kestrava::binding {

template <std::size_t N>
struct Signature {
  const char* function;
  std::array<const char*, N> names;
  std::size_t required = N;
};

struct ParameterList {
  const char* class_name;
  const char* function;
  std::span<const char* const> names;
  std::size_t required;
};

template <std::size_t N>
[[nodiscard]] ParameterList parameters_of(const char* class_name, const Signature<N>& signature) {
  return {class_name, signature.function, signature.names, signature.required};
}

// The general matchers: fill `out` (one slot per parameter) or raise TypeError.
[[nodiscard]] bool match_fastcall(const ParameterList& parameters, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames, PyObject** out);
[[nodiscard]] bool match_tuple(const ParameterList& parameters, PyObject* args, PyObject* kwargs, PyObject** out);

// The common case (positional arguments only, enough of them) without the
// general matcher.
[[nodiscard]] inline bool match_arguments(const ParameterList& parameters, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  const auto count = static_cast<Py_ssize_t>(parameters.names.size());
  if (kwnames == nullptr && nargs == count) {
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    return true;
  }
  return match_fastcall(parameters, args, nargs, kwnames, out);
}

[[nodiscard]] inline bool match_arguments(const ParameterList& parameters, PyObject* args, PyObject* kwargs,
                                          PyObject** out) {
  const auto count = static_cast<Py_ssize_t>(parameters.names.size());
  if ((kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) && PyTuple_GET_SIZE(args) == count) {
    for (Py_ssize_t i = 0; i < count; ++i) out[i] = PyTuple_GET_ITEM(args, i);
    return true;
  }
  return match_tuple(parameters, args, kwargs, out);
}

}  // namespace kestrava::binding
