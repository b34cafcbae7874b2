// Every vector-kernel table this processor runs against the scalar rules, bit
// for bit, over counts that fill every group, block and remainder and over
// values that expose any change of operation or order (NaN, infinities,
// signed zeros, subnormals, ties); NaN results only need to be NaN
// (test_support.hpp says why).
#include <gtest/gtest.h>

#include "test_support.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/chebyshev_core.hpp"
#include "core/nested_newton.hpp"
#include "core/vector_kernels.hpp"

namespace kestrava::test {
extern const char* load_time_vector_kernels;  // level_main.cpp
}  // namespace kestrava::test

namespace kestrava::detail {
namespace {

using test::bits_any_nan;
using test::kInf;
using test::kNaN;
using test::Vec;

std::vector<const VectorKernels*> runnable() {
  std::vector<const VectorKernels*> tables;
  const BuiltKernels built = built_vector_kernels();
  for (std::size_t i = 0; i < built.count; ++i) {
    if (runs_here(*built.tables[i])) tables.push_back(built.tables[i]);
  }
  return tables;
}

// Random non-dyadic values in [lo, hi] with the nasty ones sprinkled in.
Vec values(std::size_t n, double lo, double hi, std::uint64_t seed, bool nasty = true) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  Vec v(n);
  for (double& x : v) x = u(rng);
  if (nasty) {
    const double special[] = {kNaN, kInf, -kInf, -0.0, 0.0, 4.9e-324, -2.5e-310, 1e300};
    std::uniform_int_distribution<std::size_t> at(0, n == 0 ? 0 : n - 1);
    for (std::size_t i = 0; n != 0 && i < n / 16 + 1; ++i) v[at(rng)] = special[i % 8];
  }
  return v;
}

// Whether GLIBC_TUNABLES's hwcaps list masks a feature ("-AVX2" in
// glibc.cpu.hwcaps=-AVX512F,-AVX2, tunables separated by ':').
bool masked_by_tunables(const std::string& feature) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr) return false;
  const std::string key = "glibc.cpu.hwcaps=";
  std::stringstream pairs(tunables);
  for (std::string pair; std::getline(pairs, pair, ':');) {
    if (pair.rfind(key, 0) != 0) continue;
    std::stringstream items(pair.substr(key.size()));
    for (std::string item; std::getline(items, item, ',');) {
      if (item == "-" + feature) return true;
    }
  }
  return false;
}

// What this process may run: the features as the compiler's own probe of the
// processor and the operating system sees them, less those the tunables
// mask (a clang build of the library asks that probe too, which no tunable
// masks). The AVX-512 table's code uses AVX2 as well.
bool may_run(const VectorKernels& table) {
  const std::string name = table.name;
  if (name == "baseline") return true;
#if defined(__x86_64__)
#if defined(__clang__)
  const auto active = [](const char*) { return true; };
#else
  const auto active = [](const char* feature) { return !masked_by_tunables(feature); };
#endif
  const bool avx2 = __builtin_cpu_supports("avx2") && active("AVX2");
  const bool avx512f = __builtin_cpu_supports("avx512f") && active("AVX512F");
  if (name == "avx2") return avx2;
  if (name == "avx512") return avx2 && avx512f;
#endif
  return false;
}

TEST(VectorKernelChoice, TheLoadTimeChoiceIsTheWidestTableThisProcessRuns) {
  const BuiltKernels built = built_vector_kernels();
  const char* widest = nullptr;
  for (std::size_t i = 0; i < built.count; ++i) {
    const VectorKernels& table = *built.tables[i];
    EXPECT_EQ(runs_here(table), may_run(table)) << table.name;
    if (may_run(table)) widest = table.name;
  }
  ASSERT_NE(test::load_time_vector_kernels, nullptr);
  std::printf("load-time choice: %s\n", test::load_time_vector_kernels);
  EXPECT_STREQ(test::load_time_vector_kernels, widest);
}

// The same check in a process of its own under each mask of glibc's hwcaps
// tunable, which must narrow the choice where it takes a feature away.
TEST(VectorKernelChoice, EachHwcapsMaskNarrowsTheChoice) {
#if !defined(__x86_64__) || defined(__clang__)
  GTEST_SKIP() << "no hwcaps tunable decides this build's choice";
#else
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  self[len] = '\0';
  for (const char* mask : {"-AVX512F", "-AVX2", "-AVX512F,-AVX2"}) {
    const std::string command = std::string("env -u KESTRAVA_TEST_LEVEL GLIBC_TUNABLES=glibc.cpu.hwcaps=") + mask +
                                " '" + self +
                                "' --gtest_filter=VectorKernelChoice.TheLoadTimeChoiceIsTheWidestTableThisProcessRuns "
                                "2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, child) != nullptr) out += buf;
    const int status = pclose(child);
    EXPECT_EQ(status, 0) << mask << ":\n" << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << mask << ":\n" << out;
  }
#endif
}

TEST(VectorKernels, TheRequestedTableIsActive) {
  const char* level = std::getenv("KESTRAVA_TEST_LEVEL");
  if (level == nullptr || *level == '\0') GTEST_SKIP() << "no table requested";
  EXPECT_STREQ(vector_kernels().name, level);
}

TEST(VectorKernels, TheBaselineRunsEverywhereAndIsListedFirst) {
  const BuiltKernels built = built_vector_kernels();
  ASSERT_GE(built.count, 1u);
  EXPECT_STREQ(built.tables[0]->name, "baseline");
  EXPECT_EQ(built.tables[0]->lanes, 2u);
  EXPECT_TRUE(runs_here(*built.tables[0]));
}

TEST(VectorKernels, NestedBlocksEqualTheSingleEvaluation) {
  for (const VectorKernels* k : runnable()) {
    for (std::size_t m : {1, 2, 3, 8, 50}) {
      const Vec c = values(m, -2.0, 2.0, m, m > 2);
      const Vec z = values(m, -1.0, 1.0, m + 100, false);
      for (std::size_t count = 0; count <= 150; ++count) {
        const Vec xs = values(count, -1.5, 1.5, count);
        Vec out(count, -12345.0), want(count, -12345.0);
        const std::size_t done = k->nested_blocks(c.data(), z.data(), m, xs.data(), out.data(), count);
        ASSERT_EQ(done, count - count % 4) << k->name;
        for (std::size_t i = 0; i < done; ++i) want[i] = nested_eval(c, z, xs[i]);
        EXPECT_EQ(bits_any_nan(out), bits_any_nan(want)) << k->name << " m=" << m << " count=" << count;
      }
    }
  }
}

TEST(VectorKernels, PolynomialBlocksEqualTheSingleEvaluation) {
  for (const VectorKernels* k : runnable()) {
    for (std::size_t m : {1, 2, 4, 13}) {
      const Vec c = values(m, -3.0, 3.0, m, m > 2);
      for (std::size_t count = 0; count <= 150; ++count) {
        const Vec xs = values(count, -1.5, 1.5, count + 7);
        Vec out(count, -12345.0), want(count, -12345.0);
        const std::size_t done = k->polynomial_blocks(c.data(), m, xs.data(), out.data(), count);
        ASSERT_EQ(done, count - count % 4) << k->name;
        for (std::size_t i = 0; i < done; ++i) {
          double p = 0.0;
          for (std::size_t j = m; j-- > 0;) p = p * xs[i] + c[j];
          want[i] = p;
        }
        EXPECT_EQ(bits_any_nan(out), bits_any_nan(want)) << k->name << " m=" << m << " count=" << count;
      }
    }
  }
}

TEST(VectorKernels, ClenshawBlocksEqualTheSingleRecurrence) {
  for (const VectorKernels* k : runnable()) {
    for (std::size_t n : {0, 1, 2, 3, 8, 9, 17, 64}) {
      const Vec c = values(n, -1.0, 1.0, n + 3, n > 2);
      for (std::size_t width : {4, 8, 16, 32}) {
        const Vec t = values(width, -1.0, 1.0, width + n);
        Vec out(width, -12345.0), want;
        k->clenshaw(out.data(), c.data(), n, t.data(), width);
        for (double ti : t) want.push_back(chebyshev_clenshaw(c, ti));
        EXPECT_EQ(bits_any_nan(out), bits_any_nan(want)) << k->name << " n=" << n << " width=" << width;
      }
    }
  }
}

// Shapes across the tiles (rows), strips and narrower vectors (columns), the
// depth slice and the column block.
TEST(VectorKernels, ProductsSubtractEachTermInAscendingOrder) {
  struct Shape {
    std::size_t rows, cols, depth;
  };
  const Shape shapes[] = {{1, 1, 1},   {3, 5, 2},   {4, 16, 7},    {7, 15, 9},     {8, 17, 128}, {9, 31, 129},
                          {17, 33, 3}, {5, 530, 4}, {16, 64, 257}, {2, 1030, 130}, {12, 3, 300}, {8, 16, 0}};
  for (const VectorKernels* k : runnable()) {
    for (const Shape& s : shapes) {
      // l: rows x depth; u: depth x cols; c: rows x cols; one block of stride ld.
      const std::size_t ld = s.cols + s.depth + 3;
      const std::size_t height = s.rows + s.depth;
      Vec block = values(height * ld, -1.0, 1.0, s.rows * 1000 + s.cols + s.depth);
      double* u = block.data();                 // rows [0, depth), columns [0, cols)
      double* c = block.data() + s.depth * ld;  // rows [depth, depth + rows), columns [0, cols)
      const double* l = c + s.cols;             // the same rows, columns [cols, cols + depth)
      Vec want(block);
      for (std::size_t i = 0; i < s.rows; ++i) {
        for (std::size_t j = 0; j < s.cols; ++j) {
          double& e = want[(s.depth + i) * ld + j];
          for (std::size_t d = 0; d < s.depth; ++d) e = e - u[d * ld + j] * l[i * ld + d];
        }
      }
      k->subtract_products(c, l, u, s.rows, s.cols, s.depth, ld);
      EXPECT_EQ(bits_any_nan(block), bits_any_nan(want)) << k->name << " " << s.rows << "x" << s.cols << "x" << s.depth;
    }
  }
}

// One pivot step over the rows below, with its choice of the next pivot:
// entries from few magnitudes make ties, NaN must neither win nor be replaced.
TEST(VectorKernels, EliminateRowsStepsAndChoosesTheNextPivot) {
  for (const VectorKernels* k : runnable()) {
    for (std::size_t width = 1; width <= 17; ++width) {
      for (std::size_t rows : {0, 1, 2, 5, 19}) {
        for (std::uint64_t seed = 0; seed < 4; ++seed) {
          const std::size_t ld = width + 2;
          std::mt19937_64 rng(seed * 131 + width * 7 + rows);
          std::uniform_int_distribution<int> pick(0, 9);
          const double few[] = {0.3, -0.3, 0.7, -0.7, 0.1, 0.0, -0.0, kNaN, 1e-310, 0.3};
          Vec block((rows + 1) * ld);
          for (double& x : block) x = few[pick(rng)];
          block[0] = seed == 3 ? kNaN : 0.9;  // the pivot
          Vec want(block);
          std::size_t want_p = 0;
          double best = 0.0;
          for (std::size_t i = 0; i < rows; ++i) {
            double* row = want.data() + (i + 1) * ld;
            const double f = row[0] / want[0];
            row[0] = f;
            for (std::size_t j = 1; j < width; ++j) row[j] = row[j] - want[j] * f;
            if (width < 2) continue;
            const double mag = std::fabs(row[1]);
            if (i == 0) {
              best = mag;
            } else if (mag > best) {
              want_p = i;
              best = mag;
            }
          }
          const std::size_t p = k->eliminate_rows(block.data() + ld, block.data(), rows, width, ld);
          EXPECT_EQ(bits_any_nan(block), bits_any_nan(want)) << k->name << " width=" << width << " rows=" << rows;
          EXPECT_EQ(p, want_p) << k->name << " width=" << width << " rows=" << rows << " seed=" << seed;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrava::detail
