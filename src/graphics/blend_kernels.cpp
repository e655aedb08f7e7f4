/*
 * Picks the kernel set at run time: AVX2 only when built and reported by the processor, then SSE2,
 * then the portable set.
 */
#include "graphics/blend_kernels.h"

namespace qn {

const BlendKernels& bestKernels() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && avx2Kernels()) return *avx2Kernels();
#endif
    if (const BlendKernels* sse2 = sse2Kernels()) return *sse2;
    return scalarKernels();
}

}  // namespace qn
