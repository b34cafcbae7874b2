// The borrow flag of an instance and the guards that take and give back its
// use: 0 free, 1 to 2^64-2 that many shared users, all bits set one
// exclusive user. A refused use raises RuntimeError at once; nothing waits.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace kestrava::binding {

using BorrowFlag = std::atomic<std::uint64_t>;
// The flag must be a plain 64-bit word that is updated without a lock.
static_assert(sizeof(BorrowFlag) == sizeof(std::uint64_t) && BorrowFlag::is_always_lock_free);

inline constexpr std::uint64_t kExclusiveUse = ~std::uint64_t{0};

enum class Use { none, shared, exclusive };

class SharedUse {
 public:
  explicit SharedUse(BorrowFlag& flag) noexcept {
    // compare_exchange_weak reloads `current` on failure, so a racing reader's increment makes the
    // loop retry with the fresh count; the acquire order pairs with the release in the destructor.
    std::uint64_t current = flag.load(std::memory_order_relaxed);
    do {
      if (current == kExclusiveUse) {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
        // flag_ stays null, so the guard tests false with RuntimeError pending and its destructor
        // changes nothing.
        return;
      }
    } while (!flag.compare_exchange_weak(current, current + 1, std::memory_order_acquire, std::memory_order_relaxed));
    flag_ = &flag;
  }
  ~SharedUse() {
    if (flag_ != nullptr) flag_->fetch_sub(1, std::memory_order_release);
  }
  SharedUse(const SharedUse&) = delete;
  SharedUse& operator=(const SharedUse&) = delete;
  explicit operator bool() const noexcept { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_ = nullptr;
};

class ExclusiveUse {
 public:
  explicit ExclusiveUse(BorrowFlag& flag) noexcept {
    std::uint64_t expected = 0;
    // Succeeds only from 0: any shared user or another exclusive user refuses.
    if (!flag.compare_exchange_strong(expected, kExclusiveUse, std::memory_order_acquire, std::memory_order_relaxed)) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return;
    }
    flag_ = &flag;
  }
  ~ExclusiveUse() {
    // A plain store of 0 suffices, as the exclusive holder is the flag's only user.
    if (flag_ != nullptr) flag_->store(0, std::memory_order_release);
  }
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;
  explicit operator bool() const noexcept { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_ = nullptr;
};

// Use::none has no specialisation, so UseGuard<Use::none> does not compile.
template <Use use>
struct UseGuardOf;
template <>
struct UseGuardOf<Use::shared> {
  using type = SharedUse;
};
template <>
struct UseGuardOf<Use::exclusive> {
  using type = ExclusiveUse;
};
template <Use use>
using UseGuard = typename UseGuardOf<use>::type;

}  // namespace kestrava::binding
