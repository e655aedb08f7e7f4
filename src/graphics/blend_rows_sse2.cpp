// The SSE2 kernel set (every x86-64 processor has SSE2).
#include "graphics/blend_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace qn {
namespace {

struct V {
    using Reg = __m128i;
    static constexpr int kPixels = 4;
    static Reg zero() { return _mm_setzero_si128(); }
    static Reg set16(int16_t v) { return _mm_set1_epi16(v); }
    static Reg set8(char v) { return _mm_set1_epi8(v); }
    static Reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), v); }
    static Reg srli16(Reg v, int n) { return _mm_srli_epi16(v, n); }
    static Reg srai16(Reg v, int n) { return _mm_srai_epi16(v, n); }
    static Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm_add_epi8(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg unpacklo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg unpackhi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    template <int Order>
    static Reg shufflelo16(Reg v) { return _mm_shufflelo_epi16(v, Order); }
    template <int Order>
    static Reg shufflehi16(Reg v) { return _mm_shufflehi_epi16(v, Order); }
    static Reg packus16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
};

}  // namespace
}  // namespace qn

#include "graphics/blend_rows_vector.inl"

namespace qn {

const BlendKernels* sse2Kernels() {
    static const BlendKernels set = makeVectorSet();
    return &set;
}

}  // namespace qn

#else

namespace qn {

const BlendKernels* sse2Kernels() { return nullptr; }

}  // namespace qn

#endif
