// Python exceptions of the binding layer and the internal-fault exception.
#include "python/binding/errors.hpp"

#include <optional>

#include "python/binding/once_cell.hpp"

namespace kestrava::binding {

namespace {

constexpr const char* kDefaultFaultMessage = "internal fault in the kestrava binding layer";

// Filled only by fault_class; fault_pending reads it without filling, so until an InternalFault
// has been raised through raise_fault_exception no pending exception counts as a fault.
OnceCell<PyObject*> fault_class_cell;

// The internal-fault class, created at its first need; null with an exception
// set when it cannot be made.
PyObject* fault_class() noexcept {
  try {
    const auto* cls = fault_class_cell.get_or_fill([]() -> std::optional<PyObject*> {
      PyObject* created =
          PyErr_NewExceptionWithDoc("kestrava.InternalFault",
                                    "A fault inside kestrava's binding layer, not an error of the caller's data.\n\n"
                                    "Derived from BaseException so that handlers for Exception let it pass.",
                                    PyExc_BaseException, nullptr);
      if (created == nullptr) return std::nullopt;
      return created;  // kept for the life of the process
    });
    return cls ? *cls : nullptr;
  } catch (...) {
    return nullptr;  // cannot happen: creating the class never asks for it
  }
}

}  // namespace

// Writes to stderr and raises nothing; an empty message is replaced by the default text.
void report_fault(const std::string& message) noexcept {
  // PySys_FormatStderr keeps a pending exception as it is.
  PySys_FormatStderr("kestrava: internal fault: %s\n", message.empty() ? kDefaultFaultMessage : message.c_str());
}

// The report comes first, so the message reaches stderr whatever later catches the C++ exception.
void internal_fault(std::string message) {
  report_fault(message);
  throw InternalFault{std::move(message)};
}

// Builds `what`, then ": " and the type's qualified name, then ": " and the exception's str, e.g.
// what + ": MemoryError: ..."; with nothing pending the message is `what` alone.
void internal_fault_from_pending(std::string_view what) {
  std::string message(what);
  if (Ref pending = take_raised()) {
    Ref type_name = qualified_name(Py_TYPE(pending.get()));
    message += ": ";
    if (type_name) {
      if (const char* name = PyUnicode_AsUTF8(type_name.get())) message += name;
    }
    PyErr_Clear();
    message += ": " + text_of(pending.get());
  }
  internal_fault(std::move(message));
}

// False until the fault class exists, and false when nothing is pending.
bool fault_pending() noexcept {
  const auto* cls = fault_class_cell.get();
  return cls != nullptr && PyErr_ExceptionMatches(*cls);
}

// An ordinary exception is cleared; a pending fault is instead printed with its traceback and
// turned into a thrown InternalFault, so a fault is never dropped silently.
void discard_pending() {
  if (!fault_pending()) {
    PyErr_Clear();
    return;
  }
  Ref fault = take_raised();
  std::string message = text_of(fault.get());
  PySys_WriteStderr("kestrava: an internal fault raised inside a conversion is raised again:\n");
  restore_raised(std::move(fault));
  PyErr_PrintEx(0);  // prints the pending exception and clears it
  throw InternalFault{std::move(message)};
}

bool discard_failed_attempt() {
  // The fault is tested first because its class derives from BaseException, not Exception: a
  // KeyboardInterrupt or SystemExit stays pending and gives false, an Exception is cleared and
  // gives true, a fault throws.
  if (!fault_pending() && !PyErr_ExceptionMatches(PyExc_Exception)) return false;
  discard_pending();
  return true;
}

std::nullptr_t raise_value_error(std::string_view text) {
  Ref message = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!message) internal_fault_from_pending("could not create the error message");
  PyErr_SetObject(PyExc_ValueError, message.get());
  return nullptr;
}

std::nullptr_t raise_type_error(const char* text) {
  PyErr_SetString(PyExc_TypeError, text);
  return nullptr;
}

// E.g. a list gives TypeError "'list' object cannot be cast as 'bool'"; if the type's qualified
// name cannot be read, that error stays pending instead.
std::nullptr_t raise_cast_error(PyObject* object, const char* target) {
  Ref name = qualified_name(Py_TYPE(object));
  if (!name) return nullptr;
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as '%s'", name.get(), target);
  return nullptr;
}

std::nullptr_t ensure_error_set() noexcept {
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  return nullptr;
}

// Moves the pending exception out as one normalized instance, leaving none pending; an empty Ref
// when nothing was raised.
Ref take_raised() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
  return Ref::steal(PyErr_GetRaisedException());
#else
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return Ref();
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return Ref::steal(value);
#endif
}

void restore_raised(Ref exception) noexcept {
  if (!exception) return;
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exception.release());
#else
  PyObject* value = exception.release();
  // PyErr_Restore steals all three references: the new one to the type, the released instance and
  // the one PyException_GetTraceback returns.
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, PyException_GetTraceback(value));
#endif
}

// Clears any error raised while formatting and returns the placeholder, so a caller with an
// exception pending must take it out first.
std::string text_of(PyObject* exception) {
  if (exception != nullptr) {
    Ref text = Ref::steal(PyObject_Str(exception));
    if (text) {
      Py_ssize_t size = 0;
      if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size)) {
        return std::string(utf8, static_cast<std::size_t>(size));
      }
    }
    PyErr_Clear();
  }
  return "<exception text unavailable>";
}

Ref qualified_name(PyTypeObject* type) noexcept { return Ref::steal(PyType_GetQualName(type)); }

void raise_fault_exception(const std::string& message) noexcept {
  // Any pending exception is discarded for the fault; if the class or its message cannot be made,
  // that error is left pending instead.
  PyErr_Clear();
  PyObject* cls = fault_class();
  if (cls == nullptr) return;  // the class could not be made: its error stands
  Ref text = Ref::steal(PyUnicode_FromString(message.empty() ? kDefaultFaultMessage : message.c_str()));
  if (!text) return;
  PyErr_SetObject(cls, text.get());
}

}  // namespace kestrava::binding
