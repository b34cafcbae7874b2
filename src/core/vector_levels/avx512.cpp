// The 8-lane table, compiled with -mavx512f -mno-fma (x86-64 only).
#include "core/vector_levels/kernels_body.hpp"

namespace kestrava::detail {

extern const VectorKernels kAvx512Kernels;
constinit const VectorKernels kAvx512Kernels = make_vector_kernels<8, 8, 2, 8>("avx512");

}  // namespace kestrava::detail
