// The SSE2 kernel set (every x86-64 processor has SSE2).
#include "graphics/blend_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#define QN_REGISTER __m128i
#define QN_OP(name) _mm_##name
#define QN_WHOLE(name) _mm_##name##_si128
#define QN_KERNELS sse2Kernels
#include "graphics/blend_rows_vector.inl"

#else

namespace qn {

const BlendKernels* sse2Kernels() { return nullptr; }

}  // namespace qn

#endif
