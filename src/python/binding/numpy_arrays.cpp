// The one-dimensional float64 classifier and the readers of such arrays; the
// refusal of arrays with dimensions by the float conversion.
#include "python/binding/numpy_arrays.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "python/binding/numpy_headers.hpp"

namespace kestrava::binding::numpy {

namespace {

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

// NumPy's array type and its own float conversion of arrays, once an
// ndarray has been seen or the C-API table loaded (each read on its own, and
// written with the same value by whoever writes it).
std::atomic<PyTypeObject*> known_ndarray{nullptr};
std::atomic<unaryfunc> array_float{nullptr};

// NumPy's array type among the bases of `type` (itself included), or null.
// It is a static type: no Python class can take its name. The members read
// from arrays and descriptors sit where they sit in every NumPy from 1.x on.
PyTypeObject* ndarray_base(PyTypeObject* type) noexcept {
  if (PyTypeObject* ndarray = known_ndarray.load(std::memory_order_relaxed)) {
    for (PyTypeObject* t = type; t != nullptr; t = t->tp_base) {
      if (t == ndarray) return t;
    }
    return nullptr;
  }
  for (PyTypeObject* t = type; t != nullptr; t = t->tp_base) {
    if ((t->tp_flags & Py_TPFLAGS_HEAPTYPE) == 0 && std::strcmp(t->tp_name, "numpy.ndarray") == 0) {
      note_array_type(t);
      return t;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Float64Vector> Float64Vector::of(PyObject* object) noexcept {
  PyTypeObject* type = Py_TYPE(object);
  PyTypeObject* base = ndarray_base(type);
  if (base == nullptr) return std::nullopt;
  PyArrayObject* array = as_array(object);
  if (PyArray_NDIM(array) != 1) return std::nullopt;
  const PyArray_Descr* descr = PyArray_DESCR(array);
  if (descr->type_num != NPY_DOUBLE || !PyArray_ISNBO(descr->byteorder)) return std::nullopt;
  return Float64Vector(object, base == type);
}

bool Float64Vector::contiguous() const noexcept {
  return (PyArray_FLAGS(as_array(object_)) & (NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_F_CONTIGUOUS)) != 0;
}

std::size_t Float64Vector::size() const noexcept { return static_cast<std::size_t>(PyArray_DIM(as_array(object_), 0)); }

std::optional<std::span<const double>> Float64Vector::in_place() const noexcept {
  const char* data = PyArray_BYTES(as_array(object_));
  if (!contiguous() || reinterpret_cast<std::uintptr_t>(data) % alignof(double) != 0) return std::nullopt;
  return std::span<const double>(reinterpret_cast<const double*>(data), size());
}

std::span<const double> Float64Vector::read(std::vector<double>& scratch) const {
  if (const std::optional<std::span<const double>> elements = in_place()) return *elements;
  const std::size_t n = size();
  const char* data = PyArray_BYTES(as_array(object_));
  const npy_intp stride = PyArray_STRIDE(as_array(object_), 0);
  scratch.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(&scratch[i], data + static_cast<npy_intp>(i) * stride, sizeof(double));
  }
  return scratch;
}

void note_array_type(PyTypeObject* ndarray) noexcept {
  array_float.store(ndarray->tp_as_number->nb_float, std::memory_order_relaxed);
  known_ndarray.store(ndarray, std::memory_order_relaxed);
}

bool refuses_float_conversion(PyObject* object) noexcept {
  const PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
  if (number == nullptr || number->nb_float == nullptr) return false;
  // Every ndarray subclass without a __float__ of its own inherits NumPy's,
  // and no other type has it: one comparison tells an array whose float
  // conversion NumPy 2.4 would refuse from everything else. A subclass with
  // a __float__ of its own (a masked array) keeps it.
  unaryfunc known = array_float.load(std::memory_order_relaxed);
  if (known == nullptr) {
    const PyTypeObject* base = ndarray_base(Py_TYPE(object));
    if (base == nullptr) return false;
    known = base->tp_as_number->nb_float;
  }
  return number->nb_float == known && PyArray_NDIM(as_array(object)) != 0;
}

std::nullptr_t raise_dimensions_refusal() {
  PyErr_SetString(PyExc_TypeError, "only 0-dimensional arrays can be converted to Python scalars");
  return nullptr;
}

}  // namespace kestrava::binding::numpy
