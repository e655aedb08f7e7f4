// Y'CbCr to BGRA, BT.601 with video range (Y' 16..235, Cb and Cr 16..240), in this exact integer
// arithmetic, with c = Y' - 16, d = Cb - 128, e = Cr - 128:
//
//   R = clamp((298 c + 409 e + 128) >> 8)
//   G = clamp((298 c - 100 d - 208 e + 128) >> 8)
//   B = clamp((298 c + 516 d + 128) >> 8)
//
// The coefficients are 1.164, 1.596, 0.392, 0.813 and 2.017 scaled by 256 and rounded; the sums
// are exact in 32 bits, >> is an arithmetic shift (a floor) and clamp limits to 0..255. Alpha is
// 255. The SIMD forms compute the same sums with pairwise 16 × 16 → 32-bit multiply-adds, so every
// form gives the same bytes as the scalar one.
#include "ycbcr_to_bgra.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qn {

namespace {

constexpr int kLumaFactor = 298;
constexpr int kRedFromCr = 409;
constexpr int kGreenFromCb = -100;
constexpr int kGreenFromCr = -208;
constexpr int kBlueFromCb = 516;
constexpr int kRounding = 128;

inline uint8_t clampByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

inline void convertPixel(int luma, int cb, int cr, uint8_t* out) {
    const int c = (luma - 16) * kLumaFactor + kRounding;
    const int d = cb - 128;
    const int e = cr - 128;
    out[0] = clampByte((c + kBlueFromCb * d) >> 8);
    out[1] = clampByte((c + kGreenFromCb * d + kGreenFromCr * e) >> 8);
    out[2] = clampByte((c + kRedFromCr * e) >> 8);
    out[3] = 255;
}

}  // namespace

void convertRowScalar(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x, int width,
                      uint8_t* bgra) {
    for (int i = 0; i < width; ++i, ++x, bgra += 4) {
        const int chroma = x >> chromaShiftX;
        convertPixel(luma[x], cb[chroma], cr[chroma], bgra);
    }
}

#if defined(__x86_64__)

namespace {

// The pixels before the first one whose chroma sample starts a pair: the SIMD blocks load whole
// pairs.
inline int unalignedLead(int chromaShiftX, int x, int width) { return std::min(width, chromaShiftX ? (x & 1) : 0); }

// --- SSE2: 8 pixels a step -----------------------------------------------------------------------

// One channel of 8 pixels: (a × ka + b × kb + 128) >> 8 per pixel, in 16-bit lanes (not yet
// clamped). Each product pair is summed exactly in 32 bits.
inline __m128i weighedSse2(__m128i a, __m128i b, __m128i coefficients, __m128i rounding) {
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), coefficients), rounding);
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), coefficients), rounding);
    return _mm_packs_epi32(_mm_srai_epi32(low, 8), _mm_srai_epi32(high, 8));
}

inline __m128i pairSse2(int a, int b) { return _mm_set1_epi32(int32_t(uint32_t(uint16_t(a)) | uint32_t(b) << 16)); }

inline __m128i loadBytes(const uint8_t* source, int count) {
    if (count == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
    int32_t four;
    std::memcpy(&four, source, 4);
    return _mm_cvtsi32_si128(four);
}

// Chroma of 8 pixels as 16-bit values minus 128: 4 samples doubled, or 8 samples.
inline __m128i chromaSse2(const uint8_t* row, int chromaShiftX) {
    __m128i samples = loadBytes(row, 8 >> chromaShiftX);
    if (chromaShiftX) samples = _mm_unpacklo_epi8(samples, samples);
    return _mm_sub_epi16(_mm_unpacklo_epi8(samples, _mm_setzero_si128()), _mm_set1_epi16(128));
}

}  // namespace

void convertRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x, int width,
                    uint8_t* bgra) {
    const int lead = unalignedLead(chromaShiftX, x, width);
    convertRowScalar(luma, cb, cr, chromaShiftX, x, lead, bgra);
    x += lead, width -= lead, bgra += lead * 4;

    const __m128i zero = _mm_setzero_si128();
    const __m128i sixteen = _mm_set1_epi16(16);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i rounding = _mm_set1_epi32(kRounding);
    const __m128i red = pairSse2(kLumaFactor, kRedFromCr);
    const __m128i greenCb = pairSse2(kLumaFactor, kGreenFromCb);
    const __m128i greenCr = pairSse2(kGreenFromCr, kRounding);  // e × -208 + 1 × 128
    const __m128i blue = pairSse2(kLumaFactor, kBlueFromCb);
    const __m128i byteMax = _mm_set1_epi16(255);
    const __m128i opaque = _mm_set1_epi16(int16_t(0xFF00));
    for (; width >= 8; x += 8, width -= 8, bgra += 32) {
        const __m128i c = _mm_sub_epi16(_mm_unpacklo_epi8(loadBytes(luma + x, 8), zero), sixteen);
        const __m128i d = chromaSse2(cb + (x >> chromaShiftX), chromaShiftX);
        const __m128i e = chromaSse2(cr + (x >> chromaShiftX), chromaShiftX);
        // Green's three terms: (c, d) and (e, 1) pairs; the second pair carries the rounding.
        const __m128i greenLow =
            _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, d), greenCb), _mm_madd_epi16(_mm_unpacklo_epi16(e, one), greenCr));
        const __m128i greenHigh =
            _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c, d), greenCb), _mm_madd_epi16(_mm_unpackhi_epi16(e, one), greenCr));
        __m128i g = _mm_packs_epi32(_mm_srai_epi32(greenLow, 8), _mm_srai_epi32(greenHigh, 8));
        __m128i r = weighedSse2(c, e, red, rounding);
        __m128i b = weighedSse2(c, d, blue, rounding);
        r = _mm_min_epi16(_mm_max_epi16(r, zero), byteMax);
        g = _mm_min_epi16(_mm_max_epi16(g, zero), byteMax);
        b = _mm_min_epi16(_mm_max_epi16(b, zero), byteMax);
        // Pixels as 16-bit halves: blue | green << 8 and red | 255 << 8, interleaved.
        const __m128i blueGreen = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        const __m128i redAlpha = _mm_or_si128(r, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra), _mm_unpacklo_epi16(blueGreen, redAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
    }
    convertRowScalar(luma, cb, cr, chromaShiftX, x, width, bgra);
}

// --- AVX2: 16 pixels a step ----------------------------------------------------------------------
// The 256-bit unpacks and packs work within each 128-bit half; an unpack followed by a pack puts
// the lanes back in order, and the final interleave is put in order by a cross-half permute.

namespace {

__attribute__((target("avx2"))) inline __m256i weighedAvx2(__m256i a, __m256i b, __m256i coefficients,
                                                           __m256i rounding) {
    const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), coefficients), rounding);
    const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), coefficients), rounding);
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 8), _mm256_srai_epi32(high, 8));
}

__attribute__((target("avx2"))) inline __m256i chromaAvx2(const uint8_t* row, int chromaShiftX) {
    __m128i samples;
    if (chromaShiftX) {
        samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
        samples = _mm_unpacklo_epi8(samples, samples);
    } else {
        samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    }
    return _mm256_sub_epi16(_mm256_cvtepu8_epi16(samples), _mm256_set1_epi16(128));
}

}  // namespace

__attribute__((target("avx2"))) void convertRowAvx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                                    int chromaShiftX, int x, int width, uint8_t* bgra) {
    const int lead = unalignedLead(chromaShiftX, x, width);
    convertRowScalar(luma, cb, cr, chromaShiftX, x, lead, bgra);
    x += lead, width -= lead, bgra += lead * 4;

    const __m256i zero = _mm256_setzero_si256();
    const __m256i sixteen = _mm256_set1_epi16(16);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i rounding = _mm256_set1_epi32(kRounding);
    const __m256i red = _mm256_broadcastsi128_si256(pairSse2(kLumaFactor, kRedFromCr));
    const __m256i greenCb = _mm256_broadcastsi128_si256(pairSse2(kLumaFactor, kGreenFromCb));
    const __m256i greenCr = _mm256_broadcastsi128_si256(pairSse2(kGreenFromCr, kRounding));
    const __m256i blue = _mm256_broadcastsi128_si256(pairSse2(kLumaFactor, kBlueFromCb));
    const __m256i byteMax = _mm256_set1_epi16(255);
    const __m256i opaque = _mm256_set1_epi16(int16_t(0xFF00));
    for (; width >= 16; x += 16, width -= 16, bgra += 64) {
        const __m256i c = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x))), sixteen);
        const __m256i d = chromaAvx2(cb + (x >> chromaShiftX), chromaShiftX);
        const __m256i e = chromaAvx2(cr + (x >> chromaShiftX), chromaShiftX);
        const __m256i greenLow = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), greenCb),
                                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(e, one), greenCr));
        const __m256i greenHigh = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), greenCb),
                                                   _mm256_madd_epi16(_mm256_unpackhi_epi16(e, one), greenCr));
        __m256i g = _mm256_packs_epi32(_mm256_srai_epi32(greenLow, 8), _mm256_srai_epi32(greenHigh, 8));
        __m256i r = weighedAvx2(c, e, red, rounding);
        __m256i b = weighedAvx2(c, d, blue, rounding);
        r = _mm256_min_epi16(_mm256_max_epi16(r, zero), byteMax);
        g = _mm256_min_epi16(_mm256_max_epi16(g, zero), byteMax);
        b = _mm256_min_epi16(_mm256_max_epi16(b, zero), byteMax);
        const __m256i blueGreen = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
        const __m256i redAlpha = _mm256_or_si256(r, opaque);
        // Halves: low = pixels 0-3 | 8-11, high = pixels 4-7 | 12-15.
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
    convertRowSse2(luma, cb, cr, chromaShiftX, x, width, bgra);
}

ConvertRowFn bestConvertRow() { return __builtin_cpu_supports("avx2") ? convertRowAvx2 : convertRowSse2; }

#else

ConvertRowFn bestConvertRow() { return convertRowScalar; }

#endif

}  // namespace qn
