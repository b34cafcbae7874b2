// Read registration of an input array in the process-wide table of borrowed
// arrays, which every module built on this bridge shares.
#pragma once

#include <Python.h>

namespace kestrava::binding::numpy {

// The array is registered as read-borrowed for the guard's lifetime, visible
// to every module that uses the same table; an internal fault when another
// module holds it registered for writing, or the table fails. The C-API
// table must be loaded.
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
