// The AVX2 kernel set, used only when the processor has AVX2 (this file alone is built with
// -mavx2, and nothing in it runs at start-up).
#include "graphics/blend_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace qn {
namespace {

struct V {
    using Reg = __m256i;
    static constexpr int kPixels = 8;
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg set16(int16_t v) { return _mm256_set1_epi16(v); }
    static Reg set8(char v) { return _mm256_set1_epi8(v); }
    static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), v); }
    static Reg srli16(Reg v, int n) { return _mm256_srli_epi16(v, n); }
    static Reg srai16(Reg v, int n) { return _mm256_srai_epi16(v, n); }
    static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg unpacklo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg unpackhi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    template <int Order>
    static Reg shufflelo16(Reg v) { return _mm256_shufflelo_epi16(v, Order); }
    template <int Order>
    static Reg shufflehi16(Reg v) { return _mm256_shufflehi_epi16(v, Order); }
    static Reg packus16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
};

}  // namespace
}  // namespace qn

#include "graphics/blend_rows_vector.inl"

namespace qn {

const BlendKernels* avx2Kernels() {
    static const BlendKernels set = makeVectorSet();
    return &set;
}

}  // namespace qn

#else

namespace qn {

const BlendKernels* avx2Kernels() { return nullptr; }

}  // namespace qn

#endif
