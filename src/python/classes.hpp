// The class objects of the module, one function per class file: each creates
// its class at the first call and returns it (borrowed; kept for the
// process), or null with an exception set.
#pragma once

#include <Python.h>

namespace kestrava::python {

PyTypeObject* linear_interpolator_class();
PyTypeObject* lagrange_interpolator_class();
PyTypeObject* newton_interpolator_class();
PyTypeObject* quadratic_interpolator_class();
PyTypeObject* cubic_spline_interpolator_class();
PyTypeObject* hermite_interpolator_class();
PyTypeObject* least_squares_interpolator_class();
PyTypeObject* rbf_interpolator_class();
PyTypeObject* chebyshev_interpolator_class();

}  // namespace kestrava::python
