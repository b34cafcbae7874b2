// NumPy's C-API table, loaded at the first call that reaches the call's
// array test and kept for the process; new float64 result arrays.
#pragma once

#include <Python.h>

#include <cstddef>
#include <span>

#include "python/binding/object_ref.hpp"

namespace kestrava::binding::numpy {

// Loads the table when this is the first call; an internal fault when NumPy
// cannot provide it (nothing is kept then, so a later call tries again).
void load_api();

// NumPy's multiarray module, which holds the table of borrowed arrays; the
// C-API table must be loaded.
[[nodiscard]] PyObject* multiarray_module() noexcept;

// A new base-class float64 array of `length` uninitialised elements, C
// order; an internal fault when NumPy cannot make it.
[[nodiscard]] Ref new_float64_vector(std::size_t length);
// The elements of such an array.
[[nodiscard]] std::span<double> mutable_elements(PyObject* array) noexcept;

}  // namespace kestrava::binding::numpy
