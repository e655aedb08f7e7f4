#include "graphics/blend_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qn {

namespace {

BlendTables tables;
bool tablesBuilt = false;
int32_t ruleWeights[256];

int clampByte(int value) { return std::clamp(value, 0, 255); }

// Soft light: the square root is taken in floating point and truncated, and the shifts of the
// (possibly negative) products are arithmetic.
int softLight(int d, int s) {
    constexpr double K = 16384.0;
    const double root = std::sqrt(double(256 - d));
    int result;
    if (s < 128) {
        result = d + (((s - 128) * int(K - root)) >> 15);
    } else if (d <= 32) {
        result = d + (((s - 128) * int(K - root * (768 - 8 * d))) >> 15);
    } else {
        result = d + (((s - 128) * int(K - root)) >> 16);
    }
    return clampByte(result);
}

// F(d, s) of the modes 3..18; integer division truncates towards zero, as C++ does.
int modeFormula(int mode, int d, int s) {
    switch (mode) {
        case 3: return d * s / 255;  // multiply
        case 4:                      // divide
            if (d == 0) return s > 0 ? 255 : 0;
            return std::min(255, s * 255 / d);
        case 5: return d + s - d * s / 255;        // screen
        case 6: return std::max(d, s);             // lighten
        case 7: return std::min(d, s);             // darken
        case 8: return std::abs(d - s);            // difference
        case 9: return d + s - 2 * (d * s / 255);  // exclusion
        case 10:                                   // overlay
            if (d < 128) return 2 * d * s / 255;
            if (d == 128) return s;
            return 2 * d - 257 + (512 - 2 * d) * s / 255;
        case 11: return std::min(255, 256 * d / (256 - s));            // dodge
        case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));  // burn
        case 13: return clampByte(d + s - 255);                        // linear burn
        case 14:                                                       // hard light
            if (s < 128) return 2 * s * d / 255;
            if (s == 128) return d;
            return 2 * s - 257 + (512 - 2 * s) * d / 255;
        case 15: return softLight(d, s);
        case 16:  // vivid light
            if (s < 128) return s == 0 ? 0 : std::max(0, (510 * s - 65025 + 255 * d) / (2 * s));
            return s == 255 ? 255 : std::min(255, 255 * d / (510 - 2 * s));
        case 17: return clampByte(d + 2 * s - 256);  // linear light
        default:                                     // 18, pin light
            return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
}

}  // namespace

void buildBlendTables() {
    if (tablesBuilt) return;
    for (int mode = 3; mode < BLEND_MODE_COUNT; ++mode) {
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) tables.modes[mode - 3][d + s * 256] = uint8_t(modeFormula(mode, d, s));
        }
    }
    for (int i = 0; i < 511; ++i) {
        tables.add[i] = uint8_t(std::min(i, 255));
        tables.subtract[i] = uint8_t(std::max(i - 255, 0));
    }
    for (int i = 0; i <= 256; ++i) {
        for (int k = 0; k < 512; ++k) {
            tables.scaledBy256[i][k] = int16_t((k - 255) * i / 256);
            tables.scaledBy255[i][k] = int16_t((k - 255) * i / 255);
        }
    }
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 256; ++k) {
            tables.product[i][k] = uint8_t(i * k / 255);
            tables.quotient[i][k] = uint16_t(i == 0 ? 0 : 256 * k / i);
        }
    }
    tablesBuilt = true;
}

const BlendTables& blendTables() { return tables; }

const uint8_t* blendModeTable(int mode) {
    if (mode == 1) return tables.add;
    if (mode == 2) return tables.subtract;
    if (mode >= 3 && mode < BLEND_MODE_COUNT) return tables.modes[mode - 3];
    return nullptr;
}

// A vague of 256 gives a hard-edged wipe: mask bytes at or above 256 − progress show the layer,
// the others hide it. Below that, the weight climbs linearly with the mask byte at a slope of
// vague / 2 and is shifted along by the progress, so that a larger vague gives a narrower soft
// edge; vague 0 gives a uniform cross-fade of weight progress + 1. Weights may be 0 or negative:
// the rule routines leave a pixel alone when its weight is not above 1.
void buildRuleTable(int alpha, int progress, int vague) {
    const int base = (vague >> 1) * progress - 128 * vague + progress;
    for (int i = 0; i < 256; ++i) {
        int weight;
        if (vague == 256) {
            weight = i >= 256 - progress ? 256 : 0;
        } else {
            weight = std::min(base + ((i * vague) >> 1), 255) + 1;
        }
        ruleWeights[i] = (weight * alpha) >> 8;
    }
}

const int32_t* ruleTable() { return ruleWeights; }

void applyTone(uint8_t* dst, const uint8_t* src, int pixels, int32_t tone) {
    // One table per channel, in the pixel's byte order blue, green, red.
    uint8_t channelTables[3][256];
    for (int channel = 0; channel < 3; ++channel) {
        const int t = (tone >> (8 * channel)) & 255;
        for (int c = 0; c < 256; ++c) {
            channelTables[channel][c] =
                uint8_t(t <= 128 ? c - ((c * (128 - t)) >> 7) : c + (((255 - c) * (t - 128)) >> 7));
        }
    }
    for (int i = 0; i < pixels * 4; i += 4) {
        dst[i] = channelTables[0][src[i]];
        dst[i + 1] = channelTables[1][src[i + 1]];
        dst[i + 2] = channelTables[2][src[i + 2]];
        dst[i + 3] = src[i + 3];
    }
}

// Above 128 every channel moves away from the grey value g by the same factor u/128, so the
// hue is kept; u is lowered until no channel leaves 0..255 (the smallest limit wins).
void applySaturation(uint8_t* dst, const uint8_t* src, int pixels, int saturation) {
    const int f = saturation - 128;
    for (int i = 0; i < pixels * 4; i += 4) {
        const int channels[3] = {src[i], src[i + 1], src[i + 2]};
        const int g = (channels[0] + channels[1] + channels[2]) / 3;
        int u = f;
        if (f > 0) {
            for (int c : channels) {
                const int moved = c + ((f * (c - g)) >> 7);
                if (moved > 255) u = std::min(u, (255 - c) * 128 / (c - g));
                if (moved < 0) u = std::min(u, -128 * c / (c - g));
            }
        }
        for (int k = 0; k < 3; ++k) {
            const int c = channels[k];
            dst[i + k] = uint8_t(f < 0 ? c + (((g - c) * -f) >> 7) : c + ((u * (c - g)) >> 7));
        }
        dst[i + 3] = src[i + 3];
    }
}

}  // namespace qn
