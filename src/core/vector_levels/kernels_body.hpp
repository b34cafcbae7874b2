// The loops of the vector-kernel table (vector_kernels.hpp), written once for
// any width: each level's translation unit includes this file and builds its
// table with make_vector_kernels<L>(). Everything here has internal linkage
// and calls no shared inline function, so no out-of-line copy compiled for a
// wider level can serve code of a narrower one.
//
// Each loop keeps its scalar reference's operations and their order per value;
// only the number of values that advance together changes:
//  - products of the elimination: tiles of R rows by NV vectors of L lanes
//    held in registers over a slice of the depth, then strips of narrower
//    vectors and single columns for the columns left over;
//  - Clenshaw: a block of W points as W / L vectors (one narrower vector when
//    W < L), the coefficient loop unrolled, which changes no point's arithmetic;
//  - nested and polynomial evaluation: groups of G blocks of 8 queries in
//    one pass over the coefficients, enough independent vectors to cover the
//    latency of the multiply-add chain, then single blocks of 8 and one of 4;
//  - barycentric pairs: the four quotients of a point in one vector of 4
//    lanes, which the level's vectors hold whole or in halves.
#pragma once

#include <cstddef>

#include "core/vector_kernels.hpp"
#include "core/vector_lanes.hpp"

namespace kestrava::detail {
namespace {

constexpr std::size_t min_of(std::size_t a, std::size_t b) { return a < b ? a : b; }

// ---- Elimination products ---------------------------------------------------

constexpr std::size_t kDepthSlice = 128;   // a tile's strip of the upper rows stays in L1
constexpr std::size_t kColumnBlock = 512;  // the slice's upper rows, 512 KB, stay in L2

template <std::size_t L, std::size_t R, std::size_t NV>
inline void product_tile(double* c, const double* l, const double* u, std::size_t depth, std::size_t ld) {
  Lanes<L> acc[R][NV];
  for (std::size_t r = 0; r < R; ++r) {
    for (std::size_t v = 0; v < NV; ++v) acc[r][v] = load_lanes<L>(c + r * ld + v * L);
  }
  for (std::size_t k = 0; k < depth; ++k) {
    Lanes<L> uk[NV];
    for (std::size_t v = 0; v < NV; ++v) uk[v] = load_lanes<L>(u + k * ld + v * L);
    for (std::size_t r = 0; r < R; ++r) {
      const double f = l[r * ld + k];
      for (std::size_t v = 0; v < NV; ++v) acc[r][v] = acc[r][v] - uk[v] * f;
    }
  }
  for (std::size_t r = 0; r < R; ++r) {
    for (std::size_t v = 0; v < NV; ++v) store_lanes<L>(c + r * ld + v * L, acc[r][v]);
  }
}

// Columns [j, cols) of R rows in tiles of one vector of L lanes, then of
// L / 2, ..., then one column at a time.
template <std::size_t L, std::size_t R>
inline void product_rest(double* c, const double* l, const double* u, std::size_t cols, std::size_t j,
                         std::size_t depth, std::size_t ld) {
  if constexpr (L >= 2) {
    for (; cols - j >= L; j += L) product_tile<L, R, 1>(c + j, l, u + j, depth, ld);
    product_rest<L / 2, R>(c, l, u, cols, j, depth, ld);
  } else {
    for (; j < cols; ++j) {
      for (std::size_t r = 0; r < R; ++r) {
        double s = c[r * ld + j];
        for (std::size_t k = 0; k < depth; ++k) s = s - u[k * ld + j] * l[r * ld + k];
        c[r * ld + j] = s;
      }
    }
  }
}

// R rows across cols columns: tiles of NV vectors, then the rest.
template <std::size_t L, std::size_t R, std::size_t NV>
inline void product_rows(double* c, const double* l, const double* u, std::size_t cols, std::size_t depth,
                         std::size_t ld) {
  std::size_t j = 0;
  for (; cols - j >= NV * L; j += NV * L) product_tile<L, R, NV>(c + j, l, u + j, depth, ld);
  product_rest<L, R>(c, l, u, cols, j, depth, ld);
}

// A slice of the depth at a time (each entry still takes its terms in
// ascending k), a block of columns at a time so that the slice's upper rows
// stay in the second-level cache, R rows at a time so that each tile's rows
// stream along themselves.
template <std::size_t L, std::size_t R, std::size_t NV>
void subtract_products(double* c, const double* l, const double* u, std::size_t rows, std::size_t cols,
                       std::size_t depth, std::size_t ld) {
  for (std::size_t k0 = 0; k0 < depth; k0 += kDepthSlice) {
    const std::size_t kd = min_of(kDepthSlice, depth - k0);
    for (std::size_t j0 = 0; j0 < cols; j0 += kColumnBlock) {
      const std::size_t jw = min_of(kColumnBlock, cols - j0);
      const double* uk = u + k0 * ld + j0;
      std::size_t i = 0;
      for (; rows - i >= R; i += R) product_rows<L, R, NV>(c + i * ld + j0, l + i * ld + k0, uk, jw, kd, ld);
      for (; i < rows; ++i) product_rows<L, 1, NV>(c + i * ld + j0, l + i * ld + k0, uk, jw, kd, ld);
    }
  }
}

// row[j] = row[j] - pivot[j] * f for j in [j, width): vectors of L lanes,
// then of L / 2, ..., then single values.
template <std::size_t L>
inline void row_update(double* row, const double* pivot, double f, std::size_t j, std::size_t width) {
  if constexpr (L >= 2) {
    for (; width - j >= L; j += L) {
      store_lanes<L>(row + j, load_lanes<L>(row + j) - load_lanes<L>(pivot + j) * f);
    }
    row_update<L / 2>(row, pivot, f, j, width);
  } else {
    for (; j < width; ++j) row[j] = row[j] - pivot[j] * f;
  }
}

template <std::size_t L>
[[nodiscard]] std::size_t eliminate_rows(double* a, const double* pivot, std::size_t rows, std::size_t width,
                                         std::size_t ld) {
  const double pk = pivot[0];
  std::size_t p = 0;
  double best = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    double* row = a + i * ld;
    const double f = row[0] / pk;
    row[0] = f;
    row_update<L>(row, pivot, f, 1, width);
    if (width < 2) continue;
    const double mag = __builtin_fabs(row[1]);
    if (i == 0) {
      best = mag;
    } else if (mag > best) {  // strictly greater: lowest index wins ties, NaN never wins
      p = i;
      best = mag;
    }
  }
  return p;
}

// ---- Clenshaw blocks ---------------------------------------------------------

template <std::size_t L, std::size_t W, std::size_t Step>
inline void clenshaw_block(double* out, const double* c, std::size_t n, const double* t) {
  constexpr std::size_t VL = min_of(L, W);
  constexpr std::size_t P = W / VL;
  Lanes<VL> two_t[P], b1[P], b2[P];
  for (std::size_t p = 0; p < P; ++p) {
    const Lanes<VL> tv = load_lanes<VL>(t + p * VL);
    two_t[p] = tv + tv;
    b1[p] = Lanes<VL>{};
    b2[p] = Lanes<VL>{};
  }
  auto step = [&](double ck) {
    for (std::size_t p = 0; p < P; ++p) {
      const Lanes<VL> b0 = (two_t[p] * b1[p] + ck) - b2[p];
      b2[p] = b1[p];
      b1[p] = b0;
    }
  };
  std::size_t k = n;
  for (; k >= Step; k -= Step) {
    for (std::size_t s = 1; s <= Step; ++s) step(c[k - s]);
  }
  for (; k > 0; --k) step(c[k - 1]);
  for (std::size_t p = 0; p < P; ++p) {
    store_lanes<VL>(out + p * VL, b1[p] - load_lanes<VL>(t + p * VL) * b2[p]);
  }
}

template <std::size_t L>
void clenshaw(double* out, const double* c, std::size_t n, const double* t, std::size_t width) {
  switch (width) {
    case 32: return clenshaw_block<L, 32, 8>(out, c, n, t);
    case 16: return clenshaw_block<L, 16, 8>(out, c, n, t);
    case 8: return clenshaw_block<L, 8, 2>(out, c, n, t);
    default: return clenshaw_block<L, 4, 2>(out, c, n, t);
  }
}

// ---- Nested evaluation of the Newton form ---------------------------------------

template <std::size_t L, std::size_t Q>
inline void nested_group(const double* c, const double* z, std::size_t m, const double* xs, double* out) {
  constexpr std::size_t VL = min_of(L, Q);
  constexpr std::size_t P = Q / VL;
  Lanes<VL> x[P], p[P];
  const Lanes<VL> top = splat_lanes<VL>(c[m - 1]);
  for (std::size_t i = 0; i < P; ++i) {
    x[i] = load_lanes<VL>(xs + i * VL);
    p[i] = top;
  }
  for (std::size_t k = m - 1; k-- > 0;) {
    const double zk = z[k];
    const double ck = c[k];
    for (std::size_t i = 0; i < P; ++i) {
      const Lanes<VL> d = x[i] - zk;
      const Lanes<VL> t = p[i] * d;
      p[i] = t + ck;
    }
  }
  for (std::size_t i = 0; i < P; ++i) store_lanes<VL>(out + i * VL, p[i]);
}

template <std::size_t L, std::size_t G>
[[nodiscard]] std::size_t nested_blocks(const double* c, const double* z, std::size_t m, const double* xs, double* out,
                                        std::size_t count) {
  std::size_t i = 0;
  if constexpr (G > 1) {
    for (; count - i >= 8 * G; i += 8 * G) nested_group<L, 8 * G>(c, z, m, xs + i, out + i);
  }
  for (; count - i >= 8; i += 8) nested_group<L, 8>(c, z, m, xs + i, out + i);
  if (count - i >= 4) {
    nested_group<L, 4>(c, z, m, xs + i, out + i);
    i += 4;
  }
  return i;
}

// ---- Polynomial from the start value 0.0 ---------------------------------------

template <std::size_t L, std::size_t Q>
inline void polynomial_group(const double* c, std::size_t m, const double* xs, double* out) {
  constexpr std::size_t VL = min_of(L, Q);
  constexpr std::size_t P = Q / VL;
  Lanes<VL> x[P], p[P];
  for (std::size_t i = 0; i < P; ++i) {
    x[i] = load_lanes<VL>(xs + i * VL);
    p[i] = Lanes<VL>{};
  }
  for (std::size_t k = m; k-- > 0;) {
    const double ck = c[k];
    for (std::size_t i = 0; i < P; ++i) p[i] = p[i] * x[i] + ck;
  }
  for (std::size_t i = 0; i < P; ++i) store_lanes<VL>(out + i * VL, p[i]);
}

template <std::size_t L, std::size_t G>
[[nodiscard]] std::size_t polynomial_blocks(const double* c, std::size_t m, const double* xs, double* out,
                                            std::size_t count) {
  std::size_t i = 0;
  if constexpr (G > 1) {
    for (; count - i >= 8 * G; i += 8 * G) polynomial_group<L, 8 * G>(c, m, xs + i, out + i);
  }
  for (; count - i >= 8; i += 8) polynomial_group<L, 8>(c, m, xs + i, out + i);
  if (count - i >= 4) {
    polynomial_group<L, 4>(c, m, xs + i, out + i);
    i += 4;
  }
  return i;
}

// ---- Barycentric pairs ------------------------------------------------------------

// A query's first exact hit: its y, and the end of its share of the pass.
inline void take_hit(double d, double y, bool& hit, double& value) {
  if (d == 0.0 && !hit) {  // -0.0 is a hit too
    hit = true;
    value = y;
  }
}

// The two quotients of both queries of a pair form one 4-lane division (two
// 2-lane ones on the baseline): a query's lanes go on past its hit, whose y
// is kept, and are never read; the pass ends when both have hit.
std::size_t barycentric_pairs(const double* x, const double* y, const double* w, const double* wy, std::size_t n,
                              const double* xs, double* out, std::size_t count) {
  std::size_t i = 0;
  for (; count - i >= 2; i += 2) {
    const double xa = xs[i];
    const double xb = xs[i + 1];
    Lanes<4> sums = {0.0, 0.0, 0.0, 0.0};  // num and den of the first query, then of the second
    bool hit_a = false, hit_b = false;
    double value_a = 0.0, value_b = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double da = xa - x[j];
      const double db = xb - x[j];
      if (da == 0.0 || db == 0.0) [[unlikely]] {
        take_hit(da, y[j], hit_a, value_a);
        take_hit(db, y[j], hit_b, value_b);
        if (hit_a && hit_b) break;
      }
      const Lanes<4> terms = {wy[j], w[j], wy[j], w[j]};
      const Lanes<4> d = {da, da, db, db};
      sums = sums + terms / d;
    }
    out[i] = hit_a ? value_a : sums[0] / sums[1];
    out[i + 1] = hit_b ? value_b : sums[2] / sums[3];
  }
  return i;
}

// ---- The table ----------------------------------------------------------------------

// L lanes; tiles of R rows by NV vectors for the products; G blocks of 8 per
// pass of the nested and polynomial evaluations.
template <std::size_t L, std::size_t R, std::size_t NV, std::size_t G>
constexpr VectorKernels make_vector_kernels(const char* name) {
  return VectorKernels{name,
                       L,
                       subtract_products<L, R, NV>,
                       eliminate_rows<L>,
                       clenshaw<L>,
                       nested_blocks<L, G>,
                       polynomial_blocks<L, G>,
                       barycentric_pairs};
}

}  // namespace
}  // namespace kestrava::detail
