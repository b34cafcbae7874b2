// Argument matching: the general path with keywords, defaults and the
// TypeError texts of a wrong argument list.
#include "python/binding/arguments.hpp"

#include <string>
#include <vector>

namespace kestrava::binding {

namespace {

std::string full_name(const ParameterList& p) { return std::string(p.class_name) + "." + p.function + "()"; }

// Always returns false so a caller can return its result directly; the exact-count text is used
// when every parameter is required, the range text otherwise, e.g. required 1 of 3 names with 4
// given gives "takes from 1 to 3 positional arguments but 4 were given".
bool too_many_positional(const ParameterList& p, Py_ssize_t given) {
  const std::string name = full_name(p);
  const char* verb = given == 1 ? "was" : "were";
  const std::size_t count = p.names.size();
  if (p.required == count) {
    PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given", name.c_str(), count, given,
                 verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zd %s given", name.c_str(),
                 p.required, count, given, verb);
  }
  return false;
}

// Places one keyword argument; false with TypeError when it names no
// parameter or one already given by position.
bool place_keyword(const ParameterList& p, PyObject* key, PyObject* value, Py_ssize_t nargs, PyObject** out) {
  // A linear scan of the names; a key that is not a string matches none and falls through to the
  // unexpected-keyword error. A slot below nargs was filled by position, and a non-null slot above
  // it by an earlier keyword.
  for (std::size_t j = 0; j < p.names.size(); ++j) {
    if (!PyUnicode_Check(key) || PyUnicode_CompareWithASCIIString(key, p.names[j]) != 0) continue;
    if (static_cast<Py_ssize_t>(j) < nargs || out[j] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", full_name(p).c_str(), p.names[j]);
      return false;
    }
    out[j] = value;
    return true;
  }
  // %S formats the key with str(), so a non-string key is still shown.
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", full_name(p).c_str(), key);
  return false;
}

// Only the first `required` slots are checked; optional slots left null mean "not given" to the
// caller.
bool check_required(const ParameterList& p, PyObject** out) {
  std::vector<const char*> missing;
  for (std::size_t j = 0; j < p.required; ++j) {
    if (out[j] == nullptr) missing.push_back(p.names[j]);
  }
  if (missing.empty()) return true;
  // 'a' / 'a' and 'b' / 'a', 'b', and 'c'
  std::string list;
  // Two names get " and " between them ("'a' and 'b'"); three or more get ", " and a final ", and
  // " ("'a', 'b', and 'c'").
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) list += missing.size() > 2 ? ", " : " ";
    if (i > 0 && i + 1 == missing.size()) list += "and ";
    list += '\'';
    list += missing[i];
    list += '\'';
  }
  PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", full_name(p).c_str(), missing.size(),
               missing.size() == 1 ? "argument" : "arguments", list.c_str());
  return false;
}

// Every slot is written, null past nargs, so place_keyword and check_required can treat null as
// not yet given; this must run before any keyword is placed.
bool take_positional(const ParameterList& p, PyObject* const* args, Py_ssize_t nargs, PyObject** out) {
  if (nargs > static_cast<Py_ssize_t>(p.names.size())) return too_many_positional(p, nargs);
  for (std::size_t j = 0; j < p.names.size(); ++j) {
    out[j] = static_cast<Py_ssize_t>(j) < nargs ? args[j] : nullptr;
  }
  return true;
}

}  // namespace

bool match_fastcall(const ParameterList& p, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out) {
  if (!take_positional(p, args, nargs, out)) return false;
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < nkw; ++i) {
      // In the fast-call vector the keyword values follow the positional ones, so the i-th name's
      // value sits at args[nargs + i].
      if (!place_keyword(p, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], nargs, out)) return false;
    }
  }
  return check_required(p, out);
}

bool match_tuple(const ParameterList& p, PyObject* args, PyObject* kwargs, PyObject** out) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  // The tuple's item array serves as the positional vector.
  if (!take_positional(p, nargs > 0 ? &PyTuple_GET_ITEM(args, 0) : nullptr, nargs, out)) return false;
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject *key, *value;
    // The dict's iteration order decides which bad keyword is reported first.
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      if (!place_keyword(p, key, value, nargs, out)) return false;
    }
  }
  return check_required(p, out);
}

}  // namespace kestrava::binding
