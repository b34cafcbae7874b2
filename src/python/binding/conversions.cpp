// Argument conversions by kind and the "argument '{}': {}" rule.
#include "python/binding/conversions.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "python/binding/errors.hpp"
#include "python/binding/numpy_arrays.hpp"
#include "python/binding/object_ref.hpp"

namespace kestrava::binding {

namespace {

// Room reserved up front for a sequence that only reports its length: a
// length that lies (or is vast) must not decide the allocation by itself.
constexpr Py_ssize_t kMaxReservedItems = Py_ssize_t{1} << 24;

bool is_text(PyObject* value, const char* text) {
  return value != nullptr && PyUnicode_Check(value) && PyUnicode_CompareWithASCIIString(value, text) == 0;
}

// NumPy's boolean scalar type, recognised by module and type name so that
// no NumPy import is needed for it.
bool is_numpy_bool_type(PyTypeObject* type) {
  const Ref attribute = interned("__module__");
  Ref module = attribute ? Ref::steal(PyObject_GetAttr(reinterpret_cast<PyObject*>(type), attribute.get())) : Ref();
  if (!module) {
    discard_pending();
    return false;
  }
  if (!is_text(module.get(), "numpy")) return false;
  Ref name = Ref::steal(PyType_GetName(type));
  if (!name) {
    discard_pending();
    return false;
  }
  return is_text(name.get(), "bool_") || is_text(name.get(), "bool");
}

// Appends the double value of `item`; false with its exception set.
bool append_double(PyObject* item, std::vector<double>& out) {
  double value;
  if (!convert(item, value)) return false;
  out.push_back(value);
  return true;
}

}  // namespace

bool convert(PyObject* object, bool& out) {
  if (object == Py_True || object == Py_False) {
    out = object == Py_True;
    return true;
  }
  PyTypeObject* type = Py_TYPE(object);
  if (!is_numpy_bool_type(type)) {
    raise_cast_error(object, "bool");
    return false;
  }
  auto truth = reinterpret_cast<inquiry>(PyType_GetSlot(type, Py_nb_bool));
  if (truth == nullptr) {
    Ref name = qualified_name(type);
    if (name) PyErr_Format(PyExc_TypeError, "object of type '%U' does not define a '__bool__' conversion", name.get());
    return false;
  }
  const int result = truth(object);
  if (result < 0) return false;
  out = result != 0;
  return true;
}

bool convert(PyObject* object, std::uint64_t& out) {
  Ref index;
  if (!PyLong_Check(object)) {
    index = Ref::steal(PyNumber_Index(object));
    if (!index) return false;
    object = index.get();
  }
  const unsigned long long value = PyLong_AsUnsignedLongLong(object);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = value;
  return true;
}

bool convert(PyObject* object, std::string& out) {
  if (!PyUnicode_Check(object)) {
    raise_cast_error(object, "str");
    return false;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) return false;
  out.assign(utf8, static_cast<std::size_t>(size));
  return true;
}

bool convert(PyObject* object, std::vector<double>& out) {
  if (PyUnicode_Check(object)) {
    raise_type_error("a str is not accepted as a sequence of floats");
    return false;
  }
  if (!PySequence_Check(object)) {
    raise_cast_error(object, "Sequence");
    return false;
  }
  out.clear();
  // Exact lists and tuples are walked by index, as their iterators do (the
  // list's length is read again at every step); items other than exact
  // floats are held while they convert, since their conversion may run code
  // that changes the list.
  if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
    const bool is_list = PyList_CheckExact(object);
    out.reserve(static_cast<std::size_t>(Py_SIZE(object)));
    for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(object) : PyTuple_GET_SIZE(object)); ++i) {
      PyObject* item = is_list ? PyList_GET_ITEM(object, i) : PyTuple_GET_ITEM(object, i);
      if (PyFloat_CheckExact(item)) {
        out.push_back(PyFloat_AS_DOUBLE(item));
        continue;
      }
      const Ref held = Ref::borrow(item);
      if (!append_double(item, out)) return false;
    }
    return true;
  }
  // Iterating an exact ndarray yields its elements: read them at once.
  if (const std::optional<numpy::Float64Vector> array = numpy::Float64Vector::of(object); array && array->exact()) {
    if (const std::optional<std::span<const double>> memory = array->in_place()) {
      out.assign(memory->begin(), memory->end());
    } else {
      (void)array->read(out);  // copied into `out` itself
    }
    return true;
  }
  const Py_ssize_t length = PyObject_Size(object);
  if (length < 0) {
    if (!discard_failed_attempt()) return false;  // a Ctrl-C is no failing length
  } else {
    // The length may lie: room that cannot be had is not reserved, and only
    // the items themselves can exhaust memory.
    try {
      out.reserve(static_cast<std::size_t>(std::min(length, kMaxReservedItems)));
    } catch (const std::bad_alloc&) {
    }
  }
  Ref iterator = Ref::steal(PyObject_GetIter(object));
  if (!iterator) return false;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!append_double(item.get(), out)) return false;
  }
  return !PyErr_Occurred();
}

void name_argument_error(const char* name) {
  if (!PyErr_Occurred()) {
    ensure_error_set();
    return;
  }
  if (fault_pending()) discard_pending();  // raises the fault again
  Ref original = take_raised();
  if (Py_TYPE(original.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    restore_raised(std::move(original));
    return;
  }
  const std::string text = text_of(original.get());
  Ref message = Ref::steal(PyUnicode_FromFormat("argument '%s': %s", name, text.c_str()));
  if (!message) internal_fault_from_pending("could not create the argument error message");
  Ref replacement = Ref::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!replacement) internal_fault_from_pending("could not create the argument error");
  // The replacement takes over the original's own cause, not the original.
  if (PyObject* cause = PyException_GetCause(original.get())) {
    PyException_SetCause(replacement.get(), cause);  // steals the reference
  }
  restore_raised(std::move(replacement));
}

}  // namespace kestrava::binding
