// The hot loops of the batch evaluations and of the elimination, in one table
// per vector width: 2 lanes (the baseline, SSE2 or NEON), 4 (AVX2) and 8
// (AVX-512), each compiled in its own translation unit with its target flags,
// without fused multiply-add and with contraction off. The widest table the
// running processor supports is chosen once, when the library is loaded.
//
// Every lane performs the same separately rounded operations in the same
// order as the scalar reference of its model, so the tables give identical
// bits; a table only changes how many values advance side by side.
//
// On x86-64 the choice asks the C library which features are active, so
// glibc's hwcaps tunable (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F,-AVX2)
// makes a process run a narrower table; the benchmarks measure the narrower
// ones that way.
#pragma once

#include <cstddef>

namespace kestrava::detail {

struct VectorKernels {
  const char* name;   // "baseline", "avx2" or "avx512"
  std::size_t lanes;  // doubles per vector

  // c[i][j] = c[i][j] - u[k][j] * l[i][k] for k = 0 .. depth - 1 in this
  // order, for every i < rows and j < cols; c, l and u are views into one
  // row-major block with row stride ld (l[i][k] at l + i * ld + k, u[k][j]
  // at u + k * ld + j).
  void (*subtract_products)(double* c, const double* l, const double* u, std::size_t rows, std::size_t cols,
                            std::size_t depth, std::size_t ld);

  // One column's step below its pivot, within a block of columns: for each of
  // the rows (row i at a + i * ld, starting in the pivot column),
  // f = row[0] / pivot[0], row[0] = f, then row[j] = row[j] - pivot[j] * f
  // for j = 1 .. width - 1. Returns the row, counted from a, of the largest
  // updated |row[1]| (the first such row on ties; a NaN never wins, nor is a
  // NaN in row 0 replaced), the next column's pivot; 0 when width < 2.
  std::size_t (*eliminate_rows)(double* a, const double* pivot, std::size_t rows, std::size_t width, std::size_t ld);

  // The Clenshaw recurrence of the series c[0 .. n) at width points t side by
  // side, width 32, 16, 8 or 4: b_k = ((t + t) * b_{k+1} + c_k) - b_{k+2}
  // down from k = n - 1, out = b_0 - t * b_1. t and out may not overlap.
  void (*clenshaw)(double* out, const double* c, std::size_t n, const double* t, std::size_t width);

  // Nested evaluation of the Newton form (c, z) of m >= 1 coefficients at
  // xs[0 ..), in blocks of 8 queries and then one of 4: p = c[m-1], then
  // p = p * (x - z[k]) + c[k] for k = m-2 down to 0. Returns how many queries
  // were done (count less the last count % 4); the caller does the rest.
  // All of a pass's queries are read before its outputs are written.
  std::size_t (*nested_blocks)(const double* c, const double* z, std::size_t m, const double* xs, double* out,
                               std::size_t count);

  // The polynomial c[0] + c[1] x + ... of m coefficients by p = 0.0, then
  // p = p * x + c[k] for k = m-1 down to 0, in groups of 8 and then one of 4;
  // returns how many queries were done, as above.
  std::size_t (*polynomial_blocks)(const double* c, std::size_t m, const double* xs, double* out, std::size_t count);

  // The barycentric formula over the n points (x, y, w, wy) at xs[0 ..), two
  // queries per pass: for each point in index order d = q - x[j] for both
  // queries; a query's first d == 0 makes its value y[j]; otherwise it adds
  // wy[j] / d and w[j] / d to its num and den (from +0.0) and its value is
  // num / den. Returns how many queries were done (count less count % 2).
  // Both queries of a pair are read before either output is written.
  std::size_t (*barycentric_pairs)(const double* x, const double* y, const double* w, const double* wy, std::size_t n,
                                   const double* xs, double* out, std::size_t count);
};

// The table chosen at load.
[[nodiscard]] const VectorKernels& vector_kernels();

// For tests only (not exported from the shared objects): the tables this
// build holds, narrowest first, with whether this processor runs them, and a
// switch of the active table. Returns false, changing nothing, for a table
// the processor cannot run.
struct BuiltKernels {
  const VectorKernels* const* tables;
  std::size_t count;
};
[[nodiscard]] BuiltKernels built_vector_kernels();
[[nodiscard]] bool runs_here(const VectorKernels& kernels);
[[nodiscard]] bool use_vector_kernels(const VectorKernels& kernels);

}  // namespace kestrava::detail
