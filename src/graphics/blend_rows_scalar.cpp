// The portable kernel set: one template per blend case, instantiated for the 19 modes. The
// per-channel function F(d, s) of a mode comes from its start-up table; the cases that the
// kernel sets run as dedicated fast primitives (mode 0 with opacity or source alpha, mode 1
// with opacity, modes 3 and 5 fully opaque) use their own rounding, which replaces the general
// formula for those cases, so they are written out here as the reference.
//
// All products of differences may be negative; >> on them is arithmetic (towards minus
// infinity), which the rounding of every formula relies on.

#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/blend_rows.h"

namespace qn {

namespace {

uint8_t clampByte(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// F(d, s) of one mode, with its table looked up once per row.
template <int Mode>
struct ModeFunction {
    const uint8_t* table = blendModeTable(Mode);

    int operator()(int d, int s) const {
        if constexpr (Mode == 0)
            return s;
        else if constexpr (Mode == 1)
            return table[d + s];
        else if constexpr (Mode == 2)
            return table[s - d + 255];
        else
            return table[d + s * 256];
    }
};

// Mixes all four bytes of a pixel by a source weight w of 0..255, alpha byte included.
void mixPixel(uint8_t* dst, const uint8_t* src, int w) {
    for (int k = 0; k < 4; ++k) dst[k] = uint8_t((dst[k] * (256 - w) + src[k] * (w + 1)) >> 8);
}

// Kind 101, variant 1: every byte, alpha included, becomes F(d, s).
template <int Mode>
void opaqueFull(uint8_t* dst, const uint8_t* src, const uint8_t*, int pixels, int) {
    if constexpr (Mode == 0) {
        std::memcpy(dst, src, size_t(pixels) * 4);
    } else {
        const ModeFunction<Mode> f;
        for (int i = 0; i < pixels * 4; ++i) {
            const int d = dst[i], s = src[i];
            if constexpr (Mode == 3) {
                dst[i] = uint8_t(((s + 1) * d) >> 8);  // multiply by (s + 1) / 256 instead of s / 255
            } else if constexpr (Mode == 5) {
                dst[i] = clampByte(d + s - ((d * (s + 1)) >> 8));
            } else {
                dst[i] = uint8_t(f(d, s));
            }
        }
    }
}

// Kind 101, variant 0: every byte moves from d towards F(d, s) by the opacity a (0..255).
template <int Mode>
void opaquePartial(uint8_t* dst, const uint8_t* src, const uint8_t*, int pixels, int a) {
    const ModeFunction<Mode> f;
    const int16_t(*scaledBy256)[512] = blendTables().scaledBy256;
    for (int i = 0; i < pixels * 4; ++i) {
        const int d = dst[i], s = src[i];
        int result;
        if constexpr (Mode == 0) {
            // Rounded from whichever end is nearer, so that a = 128 is the exact midpoint.
            if (a > 128)
                result = s + (((d - s) * (256 - a)) >> 8);
            else if (a == 128)
                result = (d >> 1) + (s >> 1);
            else
                result = d + (((s - d) * a) >> 8);
        } else if constexpr (Mode == 1) {
            result = std::min(255, d + ((a * s) >> 8));
        } else if constexpr (Mode == 8) {
            result = d + scaledBy256[a][f(d, s) - d + 255];  // d + trunc((F − d)·a / 256)
        } else {
            result = d - ((a * (d - f(d, s)) + 255) >> 8);
        }
        dst[i] = uint8_t(result);
    }
}

// Kind 103: the source alpha byte sA weighs each pixel. Mode 0 mixes all four bytes; the other
// modes move blue, green and red towards F(d, s) and leave the destination alpha.
template <int Mode, bool Full>
void alphaLayer(uint8_t* dst, const uint8_t* src, const uint8_t*, int pixels, int a) {
    const ModeFunction<Mode> f;
    for (int i = 0; i < pixels * 4; i += 4) {
        const int sA = src[i + 3];
        if constexpr (Mode == 0) {
            mixPixel(dst + i, src + i, Full ? sA : (a * sA) >> 8);
        } else {
            const int w = Full ? sA + 1 : (a * sA + a) >> 8;
            for (int k = i; k < i + 3; ++k) dst[k] = uint8_t(dst[k] + (((f(dst[k], src[k]) - dst[k]) * w) >> 8));
        }
    }
}

// Kind 102: the rule weight of each pixel's mask byte (opacity folded in) moves blue, green and
// red towards F(d, s); weights of 1 or less leave the pixel. Mode 0 of a fully opaque layer
// (ZeroOpaque) rounds from the destination side instead.
template <int Mode, bool ZeroOpaque>
void opaqueRule(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int pixels, int) {
    const ModeFunction<Mode> f;
    const int32_t* weights = ruleTable();
    for (int i = 0; i < pixels * 4; i += 4) {
        const int w = weights[rule[i]];
        if (w <= 1) continue;
        for (int k = i; k < i + 3; ++k) {
            const int d = dst[k], s = src[k];
            dst[k] = uint8_t(ZeroOpaque ? d - ((w * (d - s)) >> 8) : d + (((f(d, s) - d) * w) >> 8));
        }
    }
}

// Kind 104: rule weight times source alpha, a 16-bit weight; blue, green and red only.
template <int Mode>
void alphaRule(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int pixels, int) {
    const ModeFunction<Mode> f;
    const int32_t* weights = ruleTable();
    for (int i = 0; i < pixels * 4; i += 4) {
        const int w = weights[rule[i]];
        if (w <= 1) continue;
        const int sA = src[i + 3];
        const int w2 = Mode == 0 ? w * sA : w * (sA + 1);
        for (int k = i; k < i + 3; ++k) dst[k] = uint8_t(dst[k] + (((f(dst[k], src[k]) - dst[k]) * w2) >> 16));
    }
}

void clearRow(uint8_t* dst, int pixels) { std::memset(dst, 0, size_t(pixels) * 4); }

void copyRow(uint8_t* dst, const uint8_t* src, int pixels) { std::memcpy(dst, src, size_t(pixels) * 4); }

void fillRow(uint8_t* dst, uint32_t pixel, int pixels) {
    for (int i = 0; i < pixels * 4; i += 4) {
        dst[i] = uint8_t(pixel);
        dst[i + 1] = uint8_t(pixel >> 8);
        dst[i + 2] = uint8_t(pixel >> 16);
        dst[i + 3] = uint8_t(pixel >> 24);
    }
}

// Table slot Index = mode × 2 + variant of a kind.
template <int Kind, int Index>
constexpr BlendRow routineAt() {
    constexpr int mode = Index / 2;
    constexpr bool full = Index % 2 == 1;
    if constexpr (Kind == JOB_BLEND_OPAQUE)
        return full ? &opaqueFull<mode> : &opaquePartial<mode>;
    else if constexpr (Kind == JOB_BLEND_OPAQUE_RULE)
        return &opaqueRule < mode, mode == 0 && full > ;
    else if constexpr (Kind == JOB_BLEND_ALPHA)
        return &alphaLayer<mode, full>;
    else
        return &alphaRule<mode>;
}

template <int Kind, int... Index>
constexpr BlendRoutineTable kindTable(std::integer_sequence<int, Index...>) {
    return {routineAt<Kind, Index>()...};
}

constexpr auto slots = std::make_integer_sequence<int, BLEND_ROUTINES_PER_KIND>{};

constexpr BlendKernels scalarSet = {
    {kindTable<JOB_BLEND_OPAQUE>(slots), kindTable<JOB_BLEND_OPAQUE_RULE>(slots), kindTable<JOB_BLEND_ALPHA>(slots),
     kindTable<JOB_BLEND_ALPHA_RULE>(slots)},
    clearRow,
    copyRow,
    fillRow,
};

}  // namespace

const BlendKernels& scalarKernels() { return scalarSet; }

}  // namespace qn
