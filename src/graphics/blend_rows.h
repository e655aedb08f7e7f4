// Row routines of layer blending and the kernel sets that hold them.
//
// A blend job blends one layer into a destination row by row. Its kind says which of four
// routine tables is used:
//   101  opaque layer (its alpha channel ignored)          all four bytes change
//   102  opaque layer through a rule (transition mask)     blue, green, red change
//   103  alpha-carrying layer                              blue, green, red change; mode 0: all four
//   104  alpha-carrying layer through a rule               blue, green, red change
// Each table is indexed by blendMode × 2 + variant (blendVariant below).
//
// Every kernel set (the portable one here, vector ones chosen by the processor's features)
// produces exactly the same bytes.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blend_tables.h"

namespace qn {

constexpr int JOB_BLEND_OPAQUE = 101;
constexpr int JOB_BLEND_OPAQUE_RULE = 102;
constexpr int JOB_BLEND_ALPHA = 103;
constexpr int JOB_BLEND_ALPHA_RULE = 104;
constexpr int BLEND_KIND_COUNT = 4;
constexpr int BLEND_ROUTINES_PER_KIND = BLEND_MODE_COUNT * 2;

// Blends `pixels` pixels of src into dst. `rule` is the rule layer's row (its blue bytes are the
// mask) for kinds 102 and 104, else null. `alpha` is the layer opacity 0..256 for kinds 101 and
// 103; the rule kinds ignore it and read ruleTable(), built beforehand with the opacity, the
// rule progress and the rule vague.
using BlendRow = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int pixels, int alpha);
using ClearRow = void (*)(uint8_t* dst, int pixels);
using CopyRow = void (*)(uint8_t* dst, const uint8_t* src, int pixels);
using FillRow = void (*)(uint8_t* dst, uint32_t pixel, int pixels);  // pixel as 0xAARRGGBB

using BlendRoutineTable = std::array<BlendRow, BLEND_ROUTINES_PER_KIND>;

struct BlendKernels {
    std::array<BlendRoutineTable, BLEND_KIND_COUNT> blend;  // kinds 101..104 in order
    ClearRow clear;
    CopyRow copy;
    FillRow fill32;

    const BlendRow* blendRoutines(int kind) const { return blend[kind - JOB_BLEND_OPAQUE].data(); }
};

// Variant 1 is the fully opaque layer (alpha 256) of kinds 101..103. Kind 104 always uses
// variant 0; its variant-1 slots hold the same routines, so either index is safe.
inline int blendVariant(int kind, int alpha) { return kind != JOB_BLEND_ALPHA_RULE && alpha == 256 ? 1 : 0; }

// The portable set: plain C++, the reference of what every other set must compute. Its routines
// read the tables of buildBlendTables(), which must have run.
const BlendKernels& scalarKernels();

}  // namespace qn
