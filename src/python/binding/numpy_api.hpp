// The NumPy array bridge: NumPy's C-API table, loaded at first use; the test
// for a one-dimensional float64 array; read registration of an input array
// in the process-wide table of borrowed arrays; new float64 result arrays.
//
// NumPy's headers stay inside numpy_bridge.cpp: the rest of the binding layer
// sees arrays as PyObject* and their elements as spans.
#pragma once

#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "python/binding/object_ref.hpp"

namespace kestrava::binding::numpy {

// Loads the C-API table when this is the first call (an internal fault when
// NumPy cannot provide it; nothing is kept then), and tells whether `object`
// is an ndarray (or subclass) of one dimension whose element type is float64
// in native byte order.
[[nodiscard]] bool is_float64_vector(PyObject* object);

// The values that iterating `object` would yield, read straight from its
// memory, when it is exactly NumPy's ndarray (not a subclass, which may
// override iteration), one-dimensional, float64 in native byte order, at any
// stride; false with `out` untouched for every other object. Runs no code of
// the caller's and neither loads nor needs the C-API table: the arguments of
// a fit never reach the array test, so converting them must not load it.
bool read_float64_vector(PyObject* object, std::vector<double>& out);
// The memory of such an array, when its elements are contiguous and aligned
// for double; nothing for every other object. Runs no code of the caller's
// and needs no C-API table either.
[[nodiscard]] std::optional<std::span<const double>> float64_memory(PyObject* object);

// For arrays that passed is_float64_vector.
[[nodiscard]] bool is_contiguous(PyObject* array) noexcept;
// The elements, read in place; an array whose data are not aligned for
// double (a view at an odd byte offset) is read through a copy in `scratch`,
// since reading a misaligned double is undefined behaviour.
[[nodiscard]] std::span<const double> elements(PyObject* array, std::vector<double>& scratch);
[[nodiscard]] std::span<double> mutable_elements(PyObject* array) noexcept;

// A new base-class float64 array of `length` uninitialised elements, C
// order; an internal fault when NumPy cannot make it.
[[nodiscard]] Ref new_float64_vector(std::size_t length);

// The array is registered as read-borrowed for the guard's lifetime, visible
// to every module that uses the same table; an internal fault when another
// module holds it registered for writing, or the table fails.
class ReadRegistration {
 public:
  explicit ReadRegistration(PyObject* array);
  ~ReadRegistration();
  ReadRegistration(const ReadRegistration&) = delete;
  ReadRegistration& operator=(const ReadRegistration&) = delete;

 private:
  PyObject* array_;
};

}  // namespace kestrava::binding::numpy
