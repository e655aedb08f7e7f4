// The AVX2 kernel set, used only when the processor has AVX2 (this file alone is built with
// -mavx2, and nothing in it runs at start-up).
#include "graphics/blend_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define QN_REGISTER __m256i
#define QN_OP(name) _mm256_##name
#define QN_WHOLE(name) _mm256_##name##_si256
#define QN_KERNELS avx2Kernels
#include "graphics/blend_rows_vector.inl"

#else

namespace qn {

const BlendKernels* avx2Kernels() { return nullptr; }

}  // namespace qn

#endif
