// The 2-lane table: SSE2 on x86-64, NEON on aarch64; the build's own flags.
#include "core/vector_levels/kernels_body.hpp"

namespace kestrava::detail {

extern const VectorKernels kBaselineKernels;
constinit const VectorKernels kBaselineKernels = make_vector_kernels<2, 4, 2, 2>("baseline");

}  // namespace kestrava::detail
