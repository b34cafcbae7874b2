// A value filled at most once per process, under the interpreter lock.
//
// Filling may run Python code (imports, type creation), and Python code may
// hand the interpreter lock to another thread that wants the same cell. That
// thread waits for the cell's own mutex with the interpreter lock released,
// so the filling thread can take the lock back and finish. A failed fill
// leaves the cell empty; the next caller tries again. A fill that re-enters
// its own cell from the same thread is an internal fault, not a deadlock.
#pragma once

#include <Python.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "python/binding/errors.hpp"

namespace kestrava::binding {

template <class T>
class OnceCell {
  static_assert(std::is_trivially_copyable_v<T>, "the cell holds plain handles");

 public:
  constexpr OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;

  // The value, or null while the cell is empty.
  const T* get() const noexcept { return ready_.load(std::memory_order_acquire) ? &value_ : nullptr; }

  // The value, filling the cell first when it is empty. `fill` returns the
  // value, or nothing with a Python exception set; then the result is null.
  template <class Fill>
  const T* get_or_fill(Fill&& fill) {
    if (const T* value = get()) return value;
    if (filler_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
      internal_fault("a once-only value was asked for while it was being created");
    }
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      Py_BEGIN_ALLOW_THREADS lock.lock();
      Py_END_ALLOW_THREADS
    }
    if (const T* value = get()) return value;  // another thread filled it meanwhile
    filler_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    struct ClearFiller {
      std::atomic<std::thread::id>& filler;
      ~ClearFiller() { filler.store(std::thread::id(), std::memory_order_relaxed); }
    } clear_filler{filler_};
    std::optional<T> filled = fill();
    if (!filled) return nullptr;
    value_ = *filled;
    ready_.store(true, std::memory_order_release);
    return &value_;
  }

 private:
  std::atomic<bool> ready_{false};
  T value_{};
  std::mutex mutex_;
  std::atomic<std::thread::id> filler_{};
};

}  // namespace kestrava::binding
