// The 4-lane table, compiled with -mavx2 -mno-fma (x86-64 only).
#include "core/vector_levels/kernels_body.hpp"

namespace kestrava::detail {

extern const VectorKernels kAvx2Kernels;
constinit const VectorKernels kAvx2Kernels = make_vector_kernels<4, 4, 2, 4>("avx2");

}  // namespace kestrava::detail
