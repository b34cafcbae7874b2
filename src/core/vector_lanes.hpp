// Double vectors of L lanes (GCC vector extensions) with unaligned loads and
// stores. Each lane rounds every operation exactly like scalar code: the build
// forbids contraction into fused multiply-add. A scalar operand of a vector
// operation is broadcast unchanged (no arithmetic), signed zeros and NaN
// included, so `v * f` multiplies every lane by f itself.
//
// The helpers have internal linkage: the per-instruction-set kernels include
// this header under other target flags, and an out-of-line copy of a shared
// inline function compiled for a wider level must never serve narrower code.
#pragma once

#include <cstddef>
#include <cstring>

namespace kestrava::detail {

// Through a class template: GCC drops a dependent vector_size on an alias template.
template <std::size_t L>
struct LanesOf {
  typedef double type __attribute__((vector_size(L * sizeof(double))));
};

template <std::size_t L>
using Lanes = typename LanesOf<L>::type;

// The outcome of a lane comparison: all bits set where it holds.
template <std::size_t L>
struct LaneMaskOf {
  typedef long long type __attribute__((vector_size(L * sizeof(long long))));
};

template <std::size_t L>
using LaneMask = typename LaneMaskOf<L>::type;

template <std::size_t L>
[[nodiscard]] static inline bool any_lane(LaneMask<L> m) {
  long long any = 0;
  for (std::size_t l = 0; l < L; ++l) any |= m[l];
  return any != 0;
}

template <std::size_t L>
[[nodiscard]] static inline Lanes<L> load_lanes(const double* p) {
  Lanes<L> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Every lane a copy of f, bit for bit (a signalling NaN stays signalling;
// `Lanes<L>{} + f` would turn -0.0 into 0.0).
template <std::size_t L>
[[nodiscard]] static inline Lanes<L> splat_lanes(double f) {
  Lanes<L> v;
  for (std::size_t l = 0; l < L; ++l) v[l] = f;
  return v;
}

template <std::size_t L>
static inline void store_lanes(double* p, Lanes<L> v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace kestrava::detail
