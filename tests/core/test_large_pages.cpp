// The large-page allocator: blocks from 2 MiB on are mappings of their own,
// aligned to 2 MiB, writable to their last element and given back whole, the
// rest of the oversized mapping given back at once; smaller blocks, and every
// block of a build whose sanitizer checks only the heap, come from the heap.
// The ubsan and memcheck stages run these, with the spline's fits of large
// pieces, under the undefined-behaviour sanitizer and valgrind.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/large_pages.hpp"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#ifndef RUNNING_ON_VALGRIND
#define RUNNING_ON_VALGRIND 0
#endif

namespace kestrava::detail {
namespace {

constexpr std::size_t kPage = 4096;

// Whether the page at p is mapped: mincore fails with ENOMEM where it is not.
bool page_mapped(const void* p) {
  unsigned char residency = 0;
  errno = 0;
  const int rc = mincore(const_cast<void*>(p), kPage, &residency);
  EXPECT_TRUE(rc == 0 || errno == ENOMEM) << errno;
  return rc == 0;
}

// How many pages of [p, p + bytes) are mapped.
std::size_t mapped_pages(const void* p, std::size_t bytes) {
  std::size_t mapped = 0;
  for (std::size_t at = 0; at < bytes; at += kPage) mapped += page_mapped(static_cast<const char*>(p) + at);
  return mapped;
}

TEST(LargePages, BlocksFromTwoMebibytesAreAlignedMappingsOfTheirOwn) {
  using Allocator = LargePageAllocator<double>;
  const std::size_t per_page = kLargePage / sizeof(double);
  for (const std::size_t count :
       {std::size_t{1000}, per_page - 1, per_page, per_page + 1, per_page + 511, 3 * per_page + 7, 5 * per_page}) {
    SCOPED_TRACE(count);
    const std::size_t bytes = count * sizeof(double);
    const std::size_t kept = (bytes + kPage - 1) / kPage * kPage;
#ifdef KESTRAVA_HEAP_ONLY
    EXPECT_FALSE(Allocator::mapped(count));
#else
    EXPECT_EQ(Allocator::mapped(count), count >= per_page);
#endif
    Allocator allocator;
    double* p = allocator.allocate(count);
    ASSERT_NE(p, nullptr);
    const bool mapped = Allocator::mapped(count);
    // Valgrind maps its own bookkeeping into ranges given back.
    const bool own_layout = mapped && !RUNNING_ON_VALGRIND;
    if (mapped) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kLargePage, 0u);
    }
    if (own_layout) {
      EXPECT_EQ(mapped_pages(p, kept), kept / kPage);
      EXPECT_FALSE(page_mapped(reinterpret_cast<char*>(p) + kept));  // the rest went back
    }
    // Each page written and read back, the last element too.
    for (std::size_t i = 0; i < count; i += kPage / sizeof(double)) p[i] = static_cast<double>(i);
    p[count - 1] = -1.0;
    for (std::size_t i = 0; i + 1 < count; i += kPage / sizeof(double)) ASSERT_EQ(p[i], static_cast<double>(i));
    EXPECT_EQ(p[count - 1], -1.0);
    allocator.deallocate(p, count);
    if (own_layout) {
      EXPECT_EQ(mapped_pages(p, kept), 0u);
    }
  }
}

// A vector of them: growth maps anew and gives the old mapping back.
TEST(LargePages, VectorsGrowAcrossTheThreshold) {
  std::vector<std::uint64_t, LargePageAllocator<std::uint64_t>> v;
  const std::size_t per_page = kLargePage / sizeof(std::uint64_t);
  for (std::size_t i = 0; i < 3 * per_page; ++i) v.push_back(i * 0x9e3779b97f4a7c15u);
  for (std::size_t i = 0; i < v.size(); i += 997) ASSERT_EQ(v[i], i * 0x9e3779b97f4a7c15u);
  EXPECT_EQ(v.back(), (v.size() - 1) * 0x9e3779b97f4a7c15u);
  if (LargePageAllocator<std::uint64_t>::mapped(v.capacity())) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kLargePage, 0u);
  }
}

}  // namespace
}  // namespace kestrava::detail
