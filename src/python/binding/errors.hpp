// Errors of the binding layer: Python exceptions raised by entry points, and
// internal faults.
//
// An internal fault (a failure of the binding layer itself, not of the
// caller's data) is thrown as a C++ InternalFault where it is found, after a
// report on standard error; the guards on the way out give back what they
// hold, and the entry point's boundary (`guarded`) raises the internal-fault
// exception: a class derived directly from BaseException, created once per
// process, so that `except Exception` does not swallow it.
#pragma once

#include <Python.h>

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/core_error.hpp"
#include "python/binding/object_ref.hpp"

namespace kestrava::binding {

struct InternalFault {
  std::string message;
};

// Reports the fault on standard error and unwinds to the entry point.
[[noreturn]] void internal_fault(std::string message);
// The same, with the pending Python exception (cleared) described after `what`.
[[noreturn]] void internal_fault_from_pending(std::string_view what);

// True when the pending exception is an internal-fault exception.
[[nodiscard]] bool fault_pending() noexcept;
// Drops the pending exception of a failed attempt. A pending internal-fault
// exception is never dropped: this entry point raises it again as a fault of
// its own, after a notice and the exception on standard error.
void discard_pending();
// The same for the failure of one attempt among several (a form of the call,
// a length query), except that an exception which is not an Exception
// (KeyboardInterrupt, SystemExit, GeneratorExit) is never dropped: it stays
// pending, and false tells the caller to stop and let it propagate.
bool discard_failed_attempt();

// Raisers; each returns null so that entry points can `return raise_...`.
std::nullptr_t raise_value_error(std::string_view text);
std::nullptr_t raise_type_error(const char* text);
// TypeError "'{}' object cannot be cast as '{}'" with the object's type.
std::nullptr_t raise_cast_error(PyObject* object, const char* target);
// Keeps the pending exception; when the interpreter failed without one,
// raises SystemError "attempted to fetch exception but none was set".
std::nullptr_t ensure_error_set() noexcept;

// The pending exception as one normalised object (empty when none), and back.
[[nodiscard]] Ref take_raised() noexcept;
void restore_raised(Ref exception) noexcept;
// str(exception), or a fixed text when even that fails.
[[nodiscard]] std::string text_of(PyObject* exception);

// The qualified name of a type (new reference; empty with an exception set).
[[nodiscard]] Ref qualified_name(PyTypeObject* type) noexcept;

// Writes the report of an internal fault to standard error.
void report_fault(const std::string& message) noexcept;
// Raises the internal-fault exception with `message` (default text if empty).
void raise_fault_exception(const std::string& message) noexcept;

// The boundary of every entry point: C++ exceptions end here and never reach
// the interpreter. Always inlined: as a call of its own it would take the
// entry point's arguments through memory, on every call.
template <class Body>
[[nodiscard, gnu::always_inline]] inline PyObject* guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const InternalFault& fault) {
    raise_fault_exception(fault.message);
  } catch (const std::bad_alloc&) {
    abort_out_of_memory();
  } catch (const std::length_error&) {
    abort_out_of_memory();  // a buffer larger than any allocation can be
  } catch (...) {
    report_fault("unexpected C++ exception");
    raise_fault_exception("unexpected C++ exception");
  }
  return nullptr;
}

}  // namespace kestrava::binding
