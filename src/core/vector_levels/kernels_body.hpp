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
//    lanes, which the level's vectors hold whole or in halves;
//  - batches on a uniform grid: L queries' indices, confirmations and values
//    side by side, the last block padded; shuffled queries fetch ahead;
//  - the order check of a batch: L comparisons at a time, with an early exit
//    between blocks.
#pragma once

#include <cstddef>

#if defined(__AVX__)
#include <immintrin.h>
#endif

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

// ---- Batches on a uniform grid ---------------------------------------------------

// A piece's index as the levels' gathers take it: 32 bits, so the kernels
// serve grids below kMaxGridPieces pieces (the callers take the scalar path
// beyond).
template <std::size_t L>
struct IndexLanesOf {
  typedef int type __attribute__((vector_size(L * sizeof(int))));
};
template <std::size_t L>
using IndexLanes = typename IndexLanesOf<L>::type;

template <class To, class From>
inline To same_bits(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To r;
  __builtin_memcpy(&r, &v, sizeof r);
  return r;
}

// Truncation of t in [0, 2^31) to its index lanes. (The AVX-512 form with a
// mask: the unmasked one starts from an undefined register, which GCC
// reports as uninitialized.)
template <std::size_t L>
inline IndexLanes<L> truncated(Lanes<L> t) {
#if defined(__AVX512F__)
  if constexpr (L == 8) return same_bits<IndexLanes<L>>(_mm512_maskz_cvttpd_epi32(0xFF, same_bits<__m512d>(t)));
#endif
#if defined(__AVX__)
  if constexpr (L == 4) return same_bits<IndexLanes<L>>(_mm256_cvttpd_epi32(same_bits<__m256d>(t)));
#endif
  IndexLanes<L> k;
  for (std::size_t l = 0; l < L; ++l) k[l] = static_cast<int>(t[l]);
  return k;
}

// base[index[l]] in lane l, by a load of its own: the gather instructions
// measured slower than these loads wherever they were tried.
template <std::size_t L>
inline Lanes<L> gathered(const double* base, IndexLanes<L> index) {
  Lanes<L> v;
  for (std::size_t l = 0; l < L; ++l) v[l] = base[index[l]];
  return v;
}

template <std::size_t L>
inline LaneMask<L> wide_mask(IndexLanes<L> m) {
  return __builtin_convertvector(m, LaneMask<L>);
}

template <std::size_t L>
inline IndexLanes<L> narrow_mask(LaneMask<L> m) {
  return __builtin_convertvector(m, IndexLanes<L>);
}

template <std::size_t L>
inline bool all_lanes(LaneMask<L> m) {
  long long all = -1;
  for (std::size_t l = 0; l < L; ++l) all &= m[l];
  return all == -1;
}

// uniform_index of every lane, cap < 2^31: t = (q - x0) * inv, 0 unless
// t > 0 (NaN included), cap from cap on, else truncated.
template <std::size_t L>
inline IndexLanes<L> uniform_lanes(Lanes<L> q, double x0, double inv, int cap) {
  Lanes<L> t = (q - x0) * inv;
  const Lanes<L> zero = splat_lanes<L>(0.0), top = splat_lanes<L>(static_cast<double>(cap));
  t = t > zero ? t : zero;
  t = t < top ? t : top;
  return truncated<L>(t);
}

// The forward walk's index among the interior lanes (not head, not tail) of
// k, the grid's index: the largest i with knot(i) < q, for knots without
// NaN, tried at k and then once at its neighbour on the side that failed;
// knot reads knot(i) lane-wise and below(i) whether i < last. Leaves the
// lanes it confirms set in `sure` (with head and tail) and the knot at the
// index in `at`. Returns whether every lane is sure.
template <std::size_t L, class Knot>
inline bool walk_confirmed(Lanes<L> q, IndexLanes<L>& k, int last, LaneMask<L> ends, Knot&& knot, Lanes<L>& at,
                           LaneMask<L>& sure) {
  for (int round = 0; round < 2; ++round) {
    const IndexLanes<L> not_last = k < last;
    const IndexLanes<L> next = k - not_last;  // k + 1 below last, else k
    at = knot(k);
    const Lanes<L> above = knot(next);
    const LaneMask<L> from_below = at < q;
    const LaneMask<L> to_above = ~wide_mask<L>(not_last) | ~(above < q);
    sure = ends | (from_below & to_above);
    if (all_lanes<L>(sure)) return true;
    if (round == 1) break;
    // A lane whose knot at k is not below q moves down (never below 0), one
    // whose next knot is below q moves up; the knots increase, so not both.
    const IndexLanes<L> down = narrow_mask<L>(~sure & ~from_below) & (k > 0);
    const IndexLanes<L> up = narrow_mask<L>(~sure & from_below);
    k = k + down - up;
  }
  return false;
}

// Finishes a block whose walk left lanes unsure: in lane order, each unsure
// lane walks from the index of the lane before it (or of the previous block)
// as the scalar walk does, index by index; a sure lane passes its index on.
template <std::size_t L, class Above>
inline void walk_rest(Lanes<L> q, IndexLanes<L>& k, LaneMask<L> sure, int last, int& j, Above&& knot_above) {
  for (std::size_t l = 0; l < L; ++l) {
    if (sure[l] == 0) {
      while (j < last && q[l] > knot_above(j)) ++j;
      k[l] = j;
    }
    j = k[l];
  }
}

// Pieces of the cubic spline: five doubles a, b, c, d, x_start each.
constexpr int kPieceDoubles = 5;

template <std::size_t L, bool kWalk>
inline void spline_block(const double* pieces, int last, double x0, double x_end, double inv, const double* xs,
                         double* out, int& j) {
  const Lanes<L> q = load_lanes<L>(xs);
  const LaneMask<L> head = q <= x0, tail = q >= x_end;
  IndexLanes<L> k = uniform_lanes<L>(q, x0, inv, last);
  const auto x_start = [&](IndexLanes<L> i) { return gathered<L>(pieces + 4, i * kPieceDoubles); };
  Lanes<L> start{};  // set below on every path (clang cannot see it through `started`)
  bool started = false;
  if constexpr (kWalk) {
    LaneMask<L> sure;
    if (!walk_confirmed<L>(q, k, last, head | tail, x_start, start, sure)) {
      walk_rest<L>(q, k, sure, last, j, [&](int i) { return pieces[(i + 1) * kPieceDoubles + 4]; });
    } else {
      started = true;
      j = k[L - 1];
    }
  }
  const IndexLanes<L> at_head = narrow_mask<L>(head), at_tail = narrow_mask<L>(tail);
  const IndexLanes<L> piece = (k & ~(at_head | at_tail)) | (at_tail & last);
  if constexpr (kWalk) {
    if (started) {
      // A query at or beyond the last knot may have an index below the last
      // piece (that of one at or below the first is 0, the first piece).
      start = tail ? splat_lanes<L>(pieces[last * kPieceDoubles + 4]) : start;
    }
  }
  if (!started) start = x_start(piece);
  const IndexLanes<L> at = piece * kPieceDoubles;
  const Lanes<L> t = q - start;
  const Lanes<L> a = gathered<L>(pieces, at), b = gathered<L>(pieces + 1, at);
  const Lanes<L> c = gathered<L>(pieces + 2, at), d = gathered<L>(pieces + 3, at);
  store_lanes<L>(out, ((d * t + c) * t + b) * t + a);
}

// A batch in blocks of L, the last one padded with copies of the last
// query (which keep the queries sorted) and stored only in part. Before
// each block, ahead(q) may fetch what the block kAheadBlocks later reads.
constexpr std::size_t kAheadBlocks = 4;

template <std::size_t L, class Block, class Ahead>
inline void uniform_blocks(const double* xs, double* out, std::size_t count, Block&& block, Ahead&& ahead) {
  std::size_t i = 0;
  for (; count - i >= L; i += L) {
    if (count - i >= (kAheadBlocks + 1) * L) ahead(xs + i + kAheadBlocks * L);
    block(xs + i, out + i);
  }
  if (i == count) return;
  double q[L], v[L];
  for (std::size_t l = 0; l < L; ++l) q[l] = xs[i + l < count ? i + l : count - 1];
  block(q, v);
  for (std::size_t l = 0; i + l < count; ++l) out[i + l] = v[l];
}

template <bool kWalk>
struct WalkOrNot {
  static constexpr bool walk = kWalk;
};

// The blocks of a batch, each by block(q, v, WalkOrNot<walk>{}). Shuffled
// queries (no walk) each read a piece of their own, far apart on a large
// grid: the reads of later blocks are fetched ahead, at the grid's index.
template <std::size_t L, class Block, class Ahead>
inline void uniform_batch(const double* xs, double* out, std::size_t count, bool walk, Block&& block, Ahead&& ahead) {
  if (walk) {
    uniform_blocks<L>(
        xs, out, count, [&](const double* q, double* v) { block(q, v, WalkOrNot<true>{}); }, [](const double*) {});
  } else {
    uniform_blocks<L>(
        xs, out, count, [&](const double* q, double* v) { block(q, v, WalkOrNot<false>{}); }, ahead);
  }
}

template <std::size_t L>
bool spline_uniform(const double* pieces, std::size_t last, double x0, double x_end, double inv, const double* xs,
                    double* out, std::size_t count, bool walk) {
  if (last >= kMaxGridPieces) return false;
  const int cap = static_cast<int>(last);
  int j = 0;
  uniform_batch<L>(
      xs, out, count, walk,
      [&](const double* q, double* v, auto how) {
        spline_block<L, decltype(how)::walk>(pieces, cap, x0, x_end, inv, q, v, j);
      },
      [&](const double* q) {
        const IndexLanes<L> k = uniform_lanes<L>(load_lanes<L>(q), x0, inv, cap);
        for (std::size_t l = 0; l < L; ++l) {
          const double* p = pieces + k[l] * kPieceDoubles;
          __builtin_prefetch(p);
          __builtin_prefetch(p + kPieceDoubles - 1);
        }
      });
  return true;
}

// The linear model's segments: knots x, values y, slopes s.
template <std::size_t L, bool kWalk>
inline void linear_block(const double* x, const double* y, const double* s, int last, double inv, const double* xs,
                         double* out, int& j) {
  const double x0 = x[0], x_end = x[last + 1];
  const Lanes<L> q = load_lanes<L>(xs);
  const LaneMask<L> head = x0 >= q, tail = q >= x_end;
  IndexLanes<L> k = uniform_lanes<L>(q, x0, inv, last);
  const auto knot = [&](IndexLanes<L> i) { return gathered<L>(x, i); };
  Lanes<L> at_k{};  // set below on every path (clang cannot see it through `known`)
  bool known = false;
  if constexpr (kWalk) {
    LaneMask<L> sure;
    if (!walk_confirmed<L>(q, k, last, head | tail, knot, at_k, sure)) {
      walk_rest<L>(q, k, sure, last, j, [&](int i) { return x[i + 1]; });
    } else {
      known = true;
      j = k[L - 1];
    }
  }
  if (!known) at_k = knot(k);
  const Lanes<L> inside = (q - at_k) * gathered<L>(s, k) + gathered<L>(y, k);
  const Lanes<L> held = tail ? splat_lanes<L>(y[last + 1]) : inside;
  store_lanes<L>(out, head ? splat_lanes<L>(y[0]) : held);
}

template <std::size_t L>
bool linear_uniform(const double* x, const double* y, const double* s, std::size_t last, double inv, const double* xs,
                    double* out, std::size_t count, bool walk) {
  if (last >= kMaxGridPieces) return false;
  const int cap = static_cast<int>(last);
  int j = 0;
  uniform_batch<L>(
      xs, out, count, walk,
      [&](const double* q, double* v, auto how) { linear_block<L, decltype(how)::walk>(x, y, s, cap, inv, q, v, j); },
      [&](const double* q) {
        const IndexLanes<L> k = uniform_lanes<L>(load_lanes<L>(q), x[0], inv, cap);
        for (std::size_t l = 0; l < L; ++l) {
          __builtin_prefetch(x + k[l]);
          __builtin_prefetch(s + k[l]);
          __builtin_prefetch(y + k[l]);
        }
      });
  return true;
}

// ---- Order of a batch -------------------------------------------------------------

constexpr std::size_t kOrderBlock = 256;  // checked between early exits

template <std::size_t L>
bool non_decreasing(const double* xs, std::size_t count) {
  if (count < 2) return true;
  std::size_t i = 1;
  while (count - i >= L) {
    const std::size_t end = min_of(count - L + 1, i + kOrderBlock);
    LaneMask<L> descent{};
    for (; i < end; i += L) descent |= ~(load_lanes<L>(xs + i) >= load_lanes<L>(xs + i - 1));
    if (any_lane<L>(descent)) return false;
  }
  for (; i < count; ++i) {
    if (!(xs[i] >= xs[i - 1])) return false;
  }
  return true;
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
                       barycentric_pairs,
                       L >= 4 ? spline_uniform<L> : nullptr,
                       L >= 4 ? linear_uniform<L> : nullptr,
                       non_decreasing<L>};
}

}  // namespace
}  // namespace kestrava::detail
