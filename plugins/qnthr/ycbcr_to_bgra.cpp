// Y'CbCr to BGRA, BT.601 with video range (Y' 16..235, Cb and Cr 16..240), in this exact integer
// arithmetic, with c = Y' - 16, d = Cb - 128, e = Cr - 128 and six fractional bits:
//
//   y = 74 c + (c >> 1) + 32           (74.5 c, floored, plus the rounding half)
//   R = clamp((y + 102 e) >> 6)
//   G = clamp((y - 25 d - 52 e) >> 6)
//   B = clamp((y + 129 d) >> 6)
//
// 74.5, 102, 25, 52 and 129 are 1.164, 1.596, 0.392, 0.813 and 2.017 times 64; >> is an
// arithmetic shift (a floor) and clamp limits to 0..255. Alpha is 255. Every sum fits in 16 bits
// except blue's above 32767, which clamps to 255 either way: the SIMD forms work on 16-bit lanes
// with saturating sums and give the same bytes as the scalar form.
#include "ycbcr_to_bgra.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qn {

namespace {

constexpr int kLumaFactor = 74;  // and a half, added as c >> 1
constexpr int kRedFromCr = 102;
constexpr int kGreenFromCb = 25;
constexpr int kGreenFromCr = 52;
constexpr int kBlueFromCb = 129;
constexpr int kRounding = 32;

inline uint8_t clampByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

inline void convertPixel(int luma, int cb, int cr, uint8_t* out) {
    const int c = luma - 16;
    const int y = kLumaFactor * c + (c >> 1) + kRounding;
    const int d = cb - 128;
    const int e = cr - 128;
    out[0] = clampByte((y + kBlueFromCb * d) >> 6);
    out[1] = clampByte((y - kGreenFromCb * d - kGreenFromCr * e) >> 6);
    out[2] = clampByte((y + kRedFromCr * e) >> 6);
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

// --- SSE2: 16 pixels a step ----------------------------------------------------------------------

struct ChannelsSse2 {
    __m128i b, g, r;  // 16-bit, before clamping
};

// The three channels of 8 pixels from 8 luma values and their chroma (16-bit, minus 128).
inline ChannelsSse2 channelsSse2(__m128i luma16, __m128i d, __m128i e) {
    const __m128i c = _mm_sub_epi16(luma16, _mm_set1_epi16(16));
    const __m128i y =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(kLumaFactor)), _mm_srai_epi16(c, 1)),
                      _mm_set1_epi16(kRounding));
    const __m128i b = _mm_adds_epi16(y, _mm_mullo_epi16(d, _mm_set1_epi16(kBlueFromCb)));
    const __m128i g = _mm_subs_epi16(_mm_subs_epi16(y, _mm_mullo_epi16(d, _mm_set1_epi16(kGreenFromCb))),
                                     _mm_mullo_epi16(e, _mm_set1_epi16(kGreenFromCr)));
    const __m128i r = _mm_adds_epi16(y, _mm_mullo_epi16(e, _mm_set1_epi16(kRedFromCr)));
    return {_mm_srai_epi16(b, 6), _mm_srai_epi16(g, 6), _mm_srai_epi16(r, 6)};
}

inline __m128i centred(__m128i bytes) {
    return _mm_sub_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi16(128));
}

// Chroma of 16 pixels as two halves of 8 (16-bit, minus 128): 8 samples doubled, or 16 samples.
inline void chromaSse2(const uint8_t* row, int chromaShiftX, __m128i& low, __m128i& high) {
    if (chromaShiftX) {
        const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
        const __m128i doubled = _mm_unpacklo_epi8(samples, samples);
        low = centred(doubled);
        high = centred(_mm_unpackhi_epi64(doubled, doubled));
    } else {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        low = centred(samples);
        high = centred(_mm_unpackhi_epi64(samples, samples));
    }
}

}  // namespace

void convertRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x, int width,
                    uint8_t* bgra) {
    const int lead = unalignedLead(chromaShiftX, x, width);
    convertRowScalar(luma, cb, cr, chromaShiftX, x, lead, bgra);
    x += lead, width -= lead, bgra += lead * 4;

    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi8(-1);
    for (; width >= 16; x += 16, width -= 16, bgra += 64) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        __m128i dLow, dHigh, eLow, eHigh;
        chromaSse2(cb + (x >> chromaShiftX), chromaShiftX, dLow, dHigh);
        chromaSse2(cr + (x >> chromaShiftX), chromaShiftX, eLow, eHigh);
        const ChannelsSse2 low = channelsSse2(_mm_unpacklo_epi8(y, zero), dLow, eLow);
        const ChannelsSse2 high = channelsSse2(_mm_unpackhi_epi8(y, zero), dHigh, eHigh);
        // The unsigned packs clamp to 0..255; then blue-green and red-alpha pairs, interleaved.
        const __m128i b = _mm_packus_epi16(low.b, high.b);
        const __m128i g = _mm_packus_epi16(low.g, high.g);
        const __m128i r = _mm_packus_epi16(low.r, high.r);
        const __m128i blueGreenLow = _mm_unpacklo_epi8(b, g), blueGreenHigh = _mm_unpackhi_epi8(b, g);
        const __m128i redAlphaLow = _mm_unpacklo_epi8(r, opaque), redAlphaHigh = _mm_unpackhi_epi8(r, opaque);
        auto* out = reinterpret_cast<__m128i*>(bgra);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(blueGreenLow, redAlphaLow));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(blueGreenLow, redAlphaLow));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(blueGreenHigh, redAlphaHigh));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(blueGreenHigh, redAlphaHigh));
    }
    convertRowScalar(luma, cb, cr, chromaShiftX, x, width, bgra);
}

// --- AVX2: 32 pixels a step ----------------------------------------------------------------------
// The 256-bit unpacks and packs work within each 128-bit half. Luma is unpacked to 16-bit lanes
// as pixels 0-7 | 16-23 and 8-15 | 24-31, the chroma terms are laid out the same way (when two
// pixels share a chroma sample, each term is computed once and doubled by the unpack), and the
// unsigned pack then gives each channel's 32 bytes in order. A cross-half permute orders the
// final interleave.

namespace {

// What chroma adds to blue, takes from green and adds to red, for 16 pixels in 16-bit lanes.
struct ChromaTermsAvx2 {
    __m256i blue, green, red;
};

__attribute__((target("avx2"))) inline ChromaTermsAvx2 chromaTermsAvx2(__m256i d, __m256i e) {
    return {_mm256_mullo_epi16(d, _mm256_set1_epi16(kBlueFromCb)),
            _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_set1_epi16(kGreenFromCb)),
                             _mm256_mullo_epi16(e, _mm256_set1_epi16(kGreenFromCr))),
            _mm256_mullo_epi16(e, _mm256_set1_epi16(kRedFromCr))};
}

// The chroma terms of 32 pixels in the luma's lane order.
__attribute__((target("avx2"))) inline void chromaAvx2(const uint8_t* cb, const uint8_t* cr, int chromaShiftX,
                                                       ChromaTermsAvx2& low, ChromaTermsAvx2& high) {
    const __m256i centre = _mm256_set1_epi16(128);
    if (chromaShiftX) {
        // 16 samples in order (0-7 | 8-15); doubling the lanes gives 0-7 | 16-23 and 8-15 | 24-31.
        const __m256i d =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb))), centre);
        const __m256i e =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr))), centre);
        const ChromaTermsAvx2 terms = chromaTermsAvx2(d, e);
        low = {_mm256_unpacklo_epi16(terms.blue, terms.blue), _mm256_unpacklo_epi16(terms.green, terms.green),
               _mm256_unpacklo_epi16(terms.red, terms.red)};
        high = {_mm256_unpackhi_epi16(terms.blue, terms.blue), _mm256_unpackhi_epi16(terms.green, terms.green),
                _mm256_unpackhi_epi16(terms.red, terms.red)};
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb));
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr));
    low = chromaTermsAvx2(_mm256_sub_epi16(_mm256_unpacklo_epi8(d, zero), centre),
                          _mm256_sub_epi16(_mm256_unpacklo_epi8(e, zero), centre));
    high = chromaTermsAvx2(_mm256_sub_epi16(_mm256_unpackhi_epi8(d, zero), centre),
                           _mm256_sub_epi16(_mm256_unpackhi_epi8(e, zero), centre));
}

struct ChannelsAvx2 {
    __m256i b, g, r;  // 16-bit, before clamping
};

__attribute__((target("avx2"))) inline ChannelsAvx2 channelsAvx2(__m256i luma16, const ChromaTermsAvx2& chroma) {
    const __m256i c = _mm256_sub_epi16(luma16, _mm256_set1_epi16(16));
    const __m256i y = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(kLumaFactor)), _mm256_srai_epi16(c, 1)),
        _mm256_set1_epi16(kRounding));
    return {_mm256_srai_epi16(_mm256_adds_epi16(y, chroma.blue), 6),
            _mm256_srai_epi16(_mm256_sub_epi16(y, chroma.green), 6),
            _mm256_srai_epi16(_mm256_adds_epi16(y, chroma.red), 6)};
}

}  // namespace

__attribute__((target("avx2"))) void convertRowAvx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                                    int chromaShiftX, int x, int width, uint8_t* bgra) {
    const int lead = unalignedLead(chromaShiftX, x, width);
    convertRowScalar(luma, cb, cr, chromaShiftX, x, lead, bgra);
    x += lead, width -= lead, bgra += lead * 4;

    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi8(-1);
    for (; width >= 32; x += 32, width -= 32, bgra += 128) {
        ChromaTermsAvx2 chromaLow, chromaHigh;
        chromaAvx2(cb + (x >> chromaShiftX), cr + (x >> chromaShiftX), chromaShiftX, chromaLow, chromaHigh);
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x));
        const ChannelsAvx2 low = channelsAvx2(_mm256_unpacklo_epi8(y, zero), chromaLow);    // 0-7 | 16-23
        const ChannelsAvx2 high = channelsAvx2(_mm256_unpackhi_epi8(y, zero), chromaHigh);  // 8-15 | 24-31
        const __m256i b = _mm256_packus_epi16(low.b, high.b);                               // 0-31 in order, clamped
        const __m256i g = _mm256_packus_epi16(low.g, high.g);
        const __m256i r = _mm256_packus_epi16(low.r, high.r);
        const __m256i blueGreenLow = _mm256_unpacklo_epi8(b, g);   // 0-7 | 16-23
        const __m256i blueGreenHigh = _mm256_unpackhi_epi8(b, g);  // 8-15 | 24-31
        const __m256i redAlphaLow = _mm256_unpacklo_epi8(r, opaque);
        const __m256i redAlphaHigh = _mm256_unpackhi_epi8(r, opaque);
        const __m256i p0 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);    // 0-3 | 16-19
        const __m256i p1 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);    // 4-7 | 20-23
        const __m256i p2 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);  // 8-11 | 24-27
        const __m256i p3 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);  // 12-15 | 28-31
        auto* out = reinterpret_cast<__m256i*>(bgra);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    convertRowSse2(luma, cb, cr, chromaShiftX, x, width, bgra);
}

ConvertRowFn bestConvertRow() { return __builtin_cpu_supports("avx2") ? convertRowAvx2 : convertRowSse2; }

#else

ConvertRowFn bestConvertRow() { return convertRowScalar; }

#endif

}  // namespace qn
