// What the library reads of NumPy arrays, from the array objects' own fields:
// no C-API table is needed and no code of the caller's runs, so the
// conversions of a fit, which never reach the array test, never load NumPy.
//
// One classifier, Float64Vector::of, decides what counts as a
// one-dimensional float64 array; the call, the sequence conversion and the
// in-place fit each read what it found by their own rule (subclasses or
// not, contiguous or any stride).
#pragma once

#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kestrava::binding::numpy {

// An ndarray (or subclass) of one dimension whose element type is float64 in
// native byte order.
class Float64Vector {
 public:
  [[nodiscard]] static std::optional<Float64Vector> of(PyObject* object) noexcept;

  [[nodiscard]] PyObject* object() const noexcept { return object_; }
  // Exactly NumPy's ndarray: no subclass, which may override iteration.
  [[nodiscard]] bool exact() const noexcept { return exact_; }
  // NumPy's C- or Fortran-contiguous flag.
  [[nodiscard]] bool contiguous() const noexcept;
  [[nodiscard]] std::size_t size() const noexcept;
  // The elements in place, when they are contiguous and aligned for double.
  [[nodiscard]] std::optional<std::span<const double>> in_place() const noexcept;
  // The elements in place where they can be, else copied into `scratch`
  // element by element as bytes, at any stride (a misaligned double must not
  // be dereferenced).
  [[nodiscard]] std::span<const double> read(std::vector<double>& scratch) const;

 private:
  Float64Vector(PyObject* object, bool exact) noexcept : object_(object), exact_(exact) {}
  PyObject* object_;
  bool exact_;
};

// True when `object` is an ndarray of one or more dimensions whose float
// conversion is NumPy's own (a subclass may define its own): NumPy from 2.4
// on refuses those, and so does every conversion here, on every NumPy, with
// the same TypeError (raised by raise_dimensions_refusal).
[[nodiscard]] bool refuses_float_conversion(PyObject* object) noexcept;
// Makes the test above one comparison from now on (the C-API loader knows
// the array type before any array is seen).
void note_array_type(PyTypeObject* ndarray) noexcept;
std::nullptr_t raise_dimensions_refusal();

}  // namespace kestrava::binding::numpy
