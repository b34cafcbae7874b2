// Choice of the vector-kernel table: the widest this processor runs, decided
// once while the library loads. The tables live in vector_levels/, one
// translation unit per instruction-set level; the wider ones exist on x86-64
// only (the build defines KESTRAVA_WIDE_LEVELS when it compiles them).
#include "core/vector_kernels.hpp"

// glibc's feature header spells C's _Bool, which only g++ takes in C++; a
// clang build (the fuzzer's) asks the compiler's probe instead.
#if defined(KESTRAVA_WIDE_LEVELS) && __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define KESTRAVA_GLIBC_FEATURES 1
#include <sys/platform/x86.h>
#endif

namespace kestrava::detail {

extern const VectorKernels kBaselineKernels;
#if defined(KESTRAVA_WIDE_LEVELS)
extern const VectorKernels kAvx2Kernels;
extern const VectorKernels kAvx512Kernels;
#endif

namespace {

constinit const VectorKernels* const kTables[] = {
    &kBaselineKernels,
#if defined(KESTRAVA_WIDE_LEVELS)
    &kAvx2Kernels,
    &kAvx512Kernels,
#endif
};
constexpr std::size_t kTableCount = sizeof kTables / sizeof kTables[0];

#if defined(KESTRAVA_WIDE_LEVELS)
// glibc reports features the processor has, the kernel enables and no
// tunable masks; elsewhere the compiler's own probe of the processor and OS.
bool has_avx2() {
#if defined(KESTRAVA_GLIBC_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return __builtin_cpu_supports("avx2");
#endif
}

bool has_avx512f() {
#if defined(KESTRAVA_GLIBC_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX512F);
#else
  return __builtin_cpu_supports("avx512f");
#endif
}
#endif

const VectorKernels* widest_here() {
  const VectorKernels* widest = &kBaselineKernels;
  for (const VectorKernels* table : kTables) {
    if (runs_here(*table)) widest = table;
  }
  return widest;
}

// Constant-initialised to the baseline, so a read before the load-time choice
// below still gets a working table; the tables agree bit for bit.
constinit const VectorKernels* active = &kBaselineKernels;
[[maybe_unused]] const bool chosen = [] {
  active = widest_here();
  return true;
}();

}  // namespace

const VectorKernels& vector_kernels() { return *active; }

BuiltKernels built_vector_kernels() { return {kTables, kTableCount}; }

bool runs_here(const VectorKernels& kernels) {
#if defined(KESTRAVA_WIDE_LEVELS)
  if (&kernels == &kAvx2Kernels) return has_avx2();
  if (&kernels == &kAvx512Kernels) return has_avx2() && has_avx512f();  // its code uses AVX2 too
#endif
  return &kernels == &kBaselineKernels;
}

bool use_vector_kernels(const VectorKernels& kernels) {
  if (!runs_here(kernels)) return false;
  active = &kernels;
  return true;
}

}  // namespace kestrava::detail
