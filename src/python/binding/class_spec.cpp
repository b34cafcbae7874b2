// Heap type creation for the classes of the module.
#include "python/binding/class_spec.hpp"

namespace kestrava::binding {

// Builds the class from a slot table ended by the zero entry; on failure it returns null with an
// exception always set, a SystemError when PyType_FromSpec left none.
PyObject* create_class(const ClassSlots& s) {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(s.doc)},
      {Py_tp_base, &PyBaseObject_Type},
      {Py_tp_dealloc, reinterpret_cast<void*>(s.release)},
      {Py_tp_methods, s.methods},
      {Py_tp_new, reinterpret_cast<void*>(s.construct)},
      {Py_tp_call, reinterpret_cast<void*>(s.call)},
      {Py_tp_repr, reinterpret_cast<void*>(s.repr)},
      {0, nullptr},
  };
  // Item size 0: every instance has the fixed basic_size and no variable part.
  PyType_Spec spec{s.type_name, s.basic_size, 0, Py_TPFLAGS_DEFAULT, slots};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) return ensure_error_set();
  return type;
}

}  // namespace kestrava::binding
