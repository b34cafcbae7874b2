// Owning handle of one strong reference to a Python object.
//
// Every PyObject* that a binding entry point takes ownership of lives in a
// Ref, so each path out of the entry point (return, Python error, internal
// fault unwinding as a C++ exception) gives the reference back exactly once.
#pragma once

#include <Python.h>

#include <utility>

namespace kestrava::binding {

class Ref {
 public:
  Ref() noexcept = default;
  // Takes over a new reference (null allowed, e.g. a failed C-API call).
  [[nodiscard]] static Ref steal(PyObject* object) noexcept { return Ref(object); }
  // Adds a reference of its own to a borrowed object.
  [[nodiscard]] static Ref borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return Ref(object);
  }

  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller (typically as an entry point's result).
  [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit Ref(PyObject* object) noexcept : object_(object) {}
  PyObject* object_ = nullptr;
};

// The interned string `text` (new reference; empty with an exception set).
// Attribute and method names are looked up through it: the interpreter's
// type-attribute cache keeps the last name object of each slot alive and
// matches by identity, so a fresh name per call would strand one string per
// slot and miss the cache every time.
[[nodiscard]] inline Ref interned(const char* text) noexcept {
  return Ref::steal(PyUnicode_InternFromString(text));
}

}  // namespace kestrava::binding
