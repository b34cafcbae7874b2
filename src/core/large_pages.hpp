// An allocator for the large arrays that unsorted batches read at random.
//
// From 2 MiB on, a block is a mapping of its own, aligned to 2 MiB and
// advised to take transparent huge pages before it is first touched: a query
// then costs a cache miss, but rarely a page walk as well. Smaller blocks come
// from operator new, and so do all blocks of sanitizer builds, whose checks
// cover only the heap. Elements are default-initialized: the fits write every
// element before anything reads it, which spares a pass of zeros over tens of
// megabytes. Allocation failure throws std::bad_alloc, as operator new does.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRAVA_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KESTRAVA_HEAP_ONLY 1
#endif
#endif

namespace kestrava::detail {

inline constexpr std::size_t kLargePage = std::size_t{1} << 21;

// bytes >= kLargePage. The mapping is made one large page longer, so that an
// aligned start lies within it; what lies before and after is given back.
[[nodiscard]] inline void* map_large_pages(std::size_t bytes) {
  if (bytes > SIZE_MAX - kLargePage) throw std::bad_alloc();
  void* raw = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  const std::size_t head = aligned - start;
  constexpr std::size_t kPage = 4096;
  const std::size_t kept = (bytes + kPage - 1) & ~(kPage - 1);
  if (head > 0) munmap(raw, head);
  if (head < kLargePage) munmap(reinterpret_cast<void*>(aligned + kept), kLargePage - head);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, bytes, MADV_HUGEPAGE);  // advice only: small pages serve as well
  return block;
}

template <class T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <class U>
  explicit(false) LargePageAllocator(const LargePageAllocator<U>& /*other*/) noexcept {}

  [[nodiscard]] static bool mapped(std::size_t count) {
#ifdef KESTRAVA_HEAP_ONLY
    static_cast<void>(count);
    return false;
#else
    return count >= kLargePage / sizeof(T);
#endif
  }

  [[nodiscard]] T* allocate(std::size_t count) {
    if (!mapped(count)) return std::allocator<T>{}.allocate(count);
    return static_cast<T*>(map_large_pages(count * sizeof(T)));
  }

  void deallocate(T* p, std::size_t count) noexcept {
    if (mapped(count)) {
      munmap(p, count * sizeof(T));
    } else {
      std::allocator<T>{}.deallocate(p, count);
    }
  }

  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace kestrava::detail
