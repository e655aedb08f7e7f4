// The lookup tables behind layer blending and the paint operations, the rule (transition mask)
// weights, and the tone and saturation adjustments of a layer's pixels.
//
// Everything here is integer arithmetic with fixed truncations: pictures must come out the same
// byte for byte on every machine and with every kernel set.
#pragma once

#include <cstdint>

namespace qn {

constexpr int BLEND_MODE_COUNT = 19;  // blend modes 0 (normal) to 18 (pin light)

// Filled once by buildBlendTables() and read-only afterwards, so any thread may read them.
struct BlendTables {
    // F(d, s) of the blend modes 3..18 (multiply .. pin light), index d + s × 256.
    uint8_t modes[BLEND_MODE_COUNT - 3][256 * 256];
    // Mode 1 (add): min(i, 255), index d + s.
    uint8_t add[511];
    // Mode 2 (source minus destination): max(i − 255, 0), index s − d + 255.
    uint8_t subtract[511];
    // A: [i][k] = (k − 255)·i / 256 truncated towards zero: a difference k − 255 scaled by an
    // opacity i of 0..256.
    int16_t scaledBy256[257][512];
    // B: [i][k] = (k − 255)·i / 255 truncated towards zero; mul(p, q) = trunc(p·q / 255) is
    // scaledBy255[p][q + 255].
    int16_t scaledBy255[257][512];
    // M: [i][k] = i·k / 255.
    uint8_t product[256][256];
    // D: [c][k] = 256·k / c for c ≥ 1, row 0 all 0; div(a, q) = trunc(256·q / a) is quotient[a][q].
    uint16_t quotient[256][256];
};

// Fills the tables; later calls do nothing. Called at start-up before the first composition.
void buildBlendTables();
const BlendTables& blendTables();

// The per-channel table of a blend mode as the row routines index it: modes 3..18 by
// d + s × 256, mode 1 by d + s, mode 2 by s − d + 255; mode 0 (F = s) has none (null).
const uint8_t* blendModeTable(int mode);

// The engine-wide rule table: 256 signed weights, indexed by the mask byte (the blue byte of the
// rule layer's pixel), already scaled by the layer opacity. Written only between blends.
void buildRuleTable(int alpha, int progress, int vague);
const int32_t* ruleTable();

// Tone colour 0xRRGGBB: each channel byte below 0x80 darkens that channel, above 0x80 brightens
// it; the alpha byte is copied. dst may be src.
void applyTone(uint8_t* dst, const uint8_t* src, int pixels, int32_t tone);
// Saturation 0..256: below 128 towards grey, above 128 away from grey with the hue kept; the
// alpha byte is copied. dst may be src.
void applySaturation(uint8_t* dst, const uint8_t* src, int pixels, int saturation);

}  // namespace qn
