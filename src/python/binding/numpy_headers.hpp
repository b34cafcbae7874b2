// NumPy's C headers, for the bridge's own translation units only: the rest of
// the binding layer sees arrays as PyObject* and their elements as spans.
//
// The table pointer is defined and filled by our own loader (numpy_api.cpp),
// never by import_array, whose module lookup differs from ours.
#pragma once

#include <Python.h>

#define NO_IMPORT_ARRAY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define NPY_TARGET_VERSION NPY_1_23_API_VERSION
#include <numpy/arrayobject.h>
