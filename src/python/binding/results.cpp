// Result lists of Python floats.
#include "python/binding/results.hpp"

#include "python/binding/object_ref.hpp"

namespace kestrava::binding {

// Each float goes straight into the fresh list. If one fails, unwinding drops the list with its
// unfilled slots still null. An empty span gives an empty list.
PyObject* float_list(std::span<const double> values) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) internal_fault_from_pending("could not create the result list");
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = PyFloat_FromDouble(values[i]);
    if (item == nullptr) internal_fault_from_pending("could not create the result float");
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);  // steals the item
  }
  return list.release();
}

}  // namespace kestrava::binding
