// PyInit_kestrava: the module definition and the registration of its classes.
//
// Single-phase initialisation, bound to the first interpreter that imports
// the module: the module object is made once per process and kept; a later
// init in the same interpreter returns it again, another interpreter is
// refused with ImportError. Registration appends each class name to
// `__all__` and binds the class under that name, in the order of kClasses.
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "python/binding/errors.hpp"
#include "python/binding/object_ref.hpp"
#include "python/binding/once_cell.hpp"
#include "python/classes.hpp"

namespace {

namespace binding = kestrava::binding;
using binding::Ref;

constexpr const char kModuleDoc[] =
    "High-performance Python interpolation library written in C++\n"
    "\n"
    "This module provides various interpolation algorithms optimized for performance.\n"
    "It uses its own small binding layer over the CPython C API for its Python bindings and "
    "can handle both scalar and NumPy array inputs.\n"
    "\n"
    "Example:\n"
    "    from kestrava import LinearInterpolator\n"
    "    interp = LinearInterpolator()\n"
    "    interp.fit([0.0, 1.0], [0.0, 1.0])\n"
    "    print(interp(0.5))  # 0.5";

struct ClassEntry {
  const char* name;
  PyTypeObject* (*class_object)();
};

// Registration order: LinearInterpolator, LagrangeInterpolator,
// NewtonInterpolator, QuadraticInterpolator, CubicSplineInterpolator,
// HermiteInterpolator, LeastSquaresInterpolator, RBFInterpolator,
// ChebyshevInterpolator.
constexpr ClassEntry kClasses[] = {
    {"LinearInterpolator", kestrava::python::linear_interpolator_class},
    {"LagrangeInterpolator", kestrava::python::lagrange_interpolator_class},
    {"NewtonInterpolator", kestrava::python::newton_interpolator_class},
    {"QuadraticInterpolator", kestrava::python::quadratic_interpolator_class},
    {"CubicSplineInterpolator", kestrava::python::cubic_spline_interpolator_class},
    {"HermiteInterpolator", kestrava::python::hermite_interpolator_class},
    {"LeastSquaresInterpolator", kestrava::python::least_squares_interpolator_class},
    {"RBFInterpolator", kestrava::python::rbf_interpolator_class},
    {"ChebyshevInterpolator", kestrava::python::chebyshev_interpolator_class},
};

PyMethodDef kNoFunctions[] = {{nullptr, nullptr, 0, nullptr}};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "kestrava",
    kModuleDoc,
    0,  // no per-module state
    kNoFunctions,
    nullptr,  // no slots: single-phase initialisation
    nullptr,
    nullptr,
    nullptr,
};

std::atomic<std::int64_t> recorded_interpreter{-1};
binding::OnceCell<PyObject*> module_cell;

// The module's `__all__`, created empty when the module has none.
Ref all_list(PyObject* module) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return Ref();
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return Ref();
    return all;
  }
  if (!PyList_Check(all.get())) {
    binding::raise_cast_error(all.get(), "list");
    return Ref();
  }
  return all;
}

bool register_class(PyObject* module, const ClassEntry& entry) {
  PyTypeObject* cls = entry.class_object();
  if (cls == nullptr) return false;
  Ref name = Ref::steal(PyUnicode_FromString(entry.name));
  if (!name) return false;
  Ref all = all_list(module);
  if (!all) return false;
  if (PyList_Append(all.get(), name.get()) < 0) binding::internal_fault("could not append __name__ to __all__");
  return PyObject_SetAttr(module, name.get(), reinterpret_cast<PyObject*>(cls)) == 0;
}

std::optional<PyObject*> create_module() {
  Ref module = Ref::steal(PyModule_Create2(&module_definition, PYTHON_API_VERSION));
  if (!module) {
    binding::ensure_error_set();
    return std::nullopt;
  }
  for (const ClassEntry& entry : kClasses) {
    if (!register_class(module.get(), entry)) {
      binding::ensure_error_set();
      return std::nullopt;  // the partly filled module is released
    }
  }
  return module.release();  // held by the cell for the process
}

}  // namespace

// Declared before its definition as every external function is; the
// interpreter finds it by name.
PyMODINIT_FUNC PyInit_kestrava(void);

PyMODINIT_FUNC PyInit_kestrava(void) {
  return binding::guarded([]() -> PyObject* {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) return binding::ensure_error_set();
    std::int64_t expected = -1;
    if (!recorded_interpreter.compare_exchange_strong(expected, id) && expected != id) {
      PyErr_SetString(PyExc_ImportError,
                      "kestrava: modules built on kestrava's Python binding layer do not yet support "
                      "sub-interpreters; see the kestrava issue tracker");
      return nullptr;
    }
    const auto* module = module_cell.get_or_fill(create_module);
    if (module == nullptr) return nullptr;
    return Py_NewRef(*module);
  });
}
