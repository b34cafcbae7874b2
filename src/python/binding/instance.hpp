// The instance of a class built by class_spec.hpp, its class object's cell,
// and the receiver check that every entry point makes.
//
// Instance layout: the object header, the core by value (placement new at
// creation, destroyed explicitly at release: the interpreter's allocator runs
// no constructors or destructors), the borrow flag.
#pragma once

#include <Python.h>

#include "python/binding/borrow.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/once_cell.hpp"

namespace kestrava::binding {

template <class Core>
struct Instance {
  PyObject_HEAD
  Core core;
  BorrowFlag borrow;
};

template <class C>
using InstanceOf = Instance<typename C::Core>;

// The class object of C once created (class_spec.hpp fills it).
template <class C>
OnceCell<PyObject*> class_cell;

// The receiver check: TypeError "'{}' object cannot be cast as '{}'" when
// `self` is not an instance of the class.
template <class C>
[[nodiscard]] InstanceOf<C>* receiver(PyObject* self) {
  const auto* cls = class_cell<C>.get();  // an instance exists, so its class does
  if (cls != nullptr && PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(*cls))) {
    return reinterpret_cast<InstanceOf<C>*>(self);
  }
  raise_cast_error(self, C::kName);
  return nullptr;
}

}  // namespace kestrava::binding
