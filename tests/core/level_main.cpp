// The core tests' main. KESTRAVA_TEST_LEVEL names the vector-kernel table
// (baseline, avx2, avx512) every test runs under; unset, the tests run under
// the table chosen at load. A table this processor cannot run skips them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/vector_kernels.hpp"

namespace kestrava::test {
// The table the library chose while it loaded, before any switch below
// (test_vector_kernels.cpp checks the choice).
const char* load_time_vector_kernels = nullptr;
}  // namespace kestrava::test

namespace {

class SkipAll : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_SKIP() << "this processor cannot run the requested vector kernels"; }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kestrava::test::load_time_vector_kernels = kestrava::detail::vector_kernels().name;
  const char* level = std::getenv("KESTRAVA_TEST_LEVEL");
  if (level != nullptr && *level != '\0') {
    const kestrava::detail::BuiltKernels built = kestrava::detail::built_vector_kernels();
    const kestrava::detail::VectorKernels* wanted = nullptr;
    for (std::size_t i = 0; i < built.count; ++i) {
      if (std::strcmp(built.tables[i]->name, level) == 0) wanted = built.tables[i];
    }
    if (wanted == nullptr) {
      std::fprintf(stderr, "KESTRAVA_TEST_LEVEL=%s: no such vector kernels in this build\n", level);
      return 2;
    }
    if (!kestrava::detail::use_vector_kernels(*wanted)) ::testing::AddGlobalTestEnvironment(new SkipAll);
  }
  return RUN_ALL_TESTS();
}
