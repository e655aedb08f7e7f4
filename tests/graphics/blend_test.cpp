// The blend row routines against a reference written here pixel by pixel from the blend
// formulas, without the start-up tables, plus the known results of single pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/blend_rows.h"
#include "graphics/blend_tables.h"

namespace qn {
namespace {

using RuleWeights = std::array<int32_t, 256>;

// Keeps a result within 0..255, e.g. clamp255(-3) is 0 and clamp255(300) is 255.
int clamp255(int value) { return std::min(255, std::max(0, value)); }

// F(d, s) of every mode; / truncates towards zero.
int referenceF(int mode, int d, int s) {
    // K is used only by mode 15.
    const double K = 16384.0;
    switch (mode) {
        case 0: return s;
        case 1: return std::min(d + s, 255);
        case 2: return std::max(s - d, 0);
        case 3: return d * s / 255;
        // A zero destination gives 255 for any non-zero source and 0 otherwise, which avoids
        // dividing by zero.
        case 4: return d == 0 ? (s > 0 ? 255 : 0) : std::min(255, s * 255 / d);
        case 5: return d + s - d * s / 255;
        case 6: return std::max(d, s);
        case 7: return std::min(d, s);
        case 8: return std::abs(d - s);
        case 9: return d + s - 2 * (d * s / 255);
        // Worked example: d=255, s=0 gives 2*255 - 257 + 2*0/255 = 253, the overlay result
        // expected in KnownResultsOfOpaquePixels.
        case 10: return d < 128 ? 2 * d * s / 255 : d == 128 ? s : 2 * d - 257 + (512 - 2 * d) * s / 255;
        // The divisor 256 - s is at least 1, so s=255 gives min(255, 256*d).
        case 11: return std::min(255, 256 * d / (256 - s));
        case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
        case 13: return clamp255(d + s - 255);
        case 14: return s < 128 ? 2 * s * d / 255 : s == 128 ? d : 2 * s - 257 + (512 - 2 * s) * d / 255;
        case 15: {
            int result;
            if (s < 128)
                result = d + (((s - 128) * int(std::trunc(K - std::sqrt(256.0 - d)))) >> 15);
            else if (d <= 32)
                result = d + (((s - 128) * int(std::trunc(K - std::sqrt(256.0 - d) * (768 - 8 * d)))) >> 15);
            else
                result = d + (((s - 128) * int(std::trunc(K - std::sqrt(256.0 - d)))) >> 16);
            return clamp255(result);
        }
        case 16:
            // s=0 is handled on its own to avoid dividing by 2*s; the s=255 case below likewise
            // avoids a divisor of 0.
            if (s < 128) return s == 0 ? 0 : std::max(0, (510 * s - 65025 + 255 * d) / (2 * s));
            return s == 255 ? 255 : std::min(255, 255 * d / (510 - 2 * s));
        case 17: return clamp255(d + 2 * s - 256);
        // Every mode number above 17 takes this formula.
        default: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
}

// Builds the expected weight for each mask value i. With vague 256 the edge is hard: weight 0
// while i <= 255 - progress, else 256, so progress 0 keeps every pixel and progress 256 (limit -1)
// gives 256 everywhere. Otherwise the weight is a linear ramp in i; with vague 0 the ramp is flat
// at min(progress, 255) + 1, e.g. progress 130 gives 131.
RuleWeights referenceRule(int alpha, int progress, int vague) {
    RuleWeights weights{};
    for (int i = 0; i < 256; ++i) {
        int w;
        if (vague == 256) {
            w = i <= 255 - progress ? 0 : 256;
        } else {
            const int base = (vague >> 1) * progress - 128 * vague + progress;
            w = std::min(base + ((i * vague) >> 1), 255) + 1;
        }
        // Opacity scales every weight, so alpha 256 leaves it unchanged and alpha 128 halves it.
        weights[i] = (w * alpha) >> 8;
    }
    return weights;
}

// One pixel of a blend of the given kind, mode and variant (a = layer opacity).
void referencePixel(int kind, int mode, int variant, uint8_t* d, const uint8_t* s, int mask, int a,
                    const RuleWeights& rule) {
    const int sA = s[3];
    switch (kind) {
        case 101:
            for (int k = 0; k < 4; ++k) {
                const int F = referenceF(mode, d[k], s[k]);
                int r;
                // Variant 1 uses the full-strength result; multiply and screen use (s + 1) >> 8
                // instead of / 255. For example, d=128, s=127 gives (128*128) >> 8 = 64, where
                // 128*127/255 would give 63.
                if (variant == 1) {
                    if (mode == 3)
                        r = ((s[k] + 1) * d[k]) >> 8;
                    else if (mode == 5)
                        r = clamp255(d[k] + s[k] - ((d[k] * (s[k] + 1)) >> 8));
                    else
                        r = F;
                } else if (mode == 0) {
                    // Above 128 the mix is measured from the source and below 128 from the
                    // destination; exactly 128 averages the two halves. a=256 gives s + 0 = s.
                    if (a > 128)
                        r = s[k] + (((d[k] - s[k]) * (256 - a)) >> 8);
                    else if (a == 128)
                        r = (d[k] >> 1) + (s[k] >> 1);
                    else
                        r = d[k] + (((s[k] - d[k]) * a) >> 8);
                } else if (mode == 1) {
                    // Worked example: d=200, s=100, a=128 gives 200 + (12800 >> 8) = 250, the "add
                    // at half opacity" case.
                    r = std::min(255, d[k] + ((a * s[k]) >> 8));
                } else if (mode == 8) {
                    // This uses / rather than a shift, so a negative difference is rounded towards
                    // zero.
                    r = d[k] + (F - d[k]) * a / 256;
                } else {
                    // Adding 255 before the shift rounds the amount taken away from d upwards.
                    r = d[k] - ((a * (d[k] - F) + 255) >> 8);
                }
                d[k] = uint8_t(r);
            }
            break;
        case 103:
            if (mode == 0) {
                // Worked example with d=0 and sA=200: at a=256, w=200 and (200*201) >> 8 = 157; at
                // a=128, w=100 and (200*101) >> 8 = 78, the alpha bytes expected in
                // DestinationAlphaByte.
                const int w = variant == 1 ? sA : (a * sA) >> 8;
                for (int k = 0; k < 4; ++k) d[k] = uint8_t((d[k] * (256 - w) + s[k] * (w + 1)) >> 8);
            } else {
                // Modes other than 0 give the weight one extra step (sA + 1, or a*sA + a) and
                // change only the colour bytes.
                const int w = variant == 1 ? sA + 1 : (a * sA + a) >> 8;
                for (int k = 0; k < 3; ++k) d[k] = uint8_t(d[k] + (((referenceF(mode, d[k], s[k]) - d[k]) * w) >> 8));
            }
            break;
        case 102: {
            // The weight is looked up by the mask, the first byte of the rule pixel; a weight of 0
            // or 1 leaves the pixel as it is.
            const int w = rule[mask];
            if (w <= 1) break;
            for (int k = 0; k < 3; ++k) {
                if (mode == 0 && variant == 1)
                    d[k] = uint8_t(d[k] - ((w * (d[k] - s[k])) >> 8));
                else
                    d[k] = uint8_t(d[k] + (((referenceF(mode, d[k], s[k]) - d[k]) * w) >> 8));
            }
            break;
        }
        default: {  // 104, either slot
            const int w = rule[mask];
            if (w <= 1) break;
            // Both the rule weight and the source alpha are 8-bit scales, so their product is
            // shifted down by 16.
            const int w2 = mode == 0 ? w * sA : w * (sA + 1);
            for (int k = 0; k < 3; ++k) d[k] = uint8_t(d[k] + (((referenceF(mode, d[k], s[k]) - d[k]) * w2) >> 16));
            break;
        }
    }
}

// Three parallel rows of 4 bytes per pixel: destination, source and rule.
struct Rows {
    std::vector<uint8_t> dst, src, rule;
};

// Random bytes; the source alpha is often exactly 0 or 255, the ends where weights are exact.
Rows randomRows(std::mt19937& rng, int pixels) {
    std::uniform_int_distribution<int> byte(0, 255);
    Rows rows{std::vector<uint8_t>(pixels * 4), std::vector<uint8_t>(pixels * 4), std::vector<uint8_t>(pixels * 4)};
    for (int i = 0; i < pixels * 4; ++i) {
        rows.dst[i] = uint8_t(byte(rng));
        rows.src[i] = uint8_t(byte(rng));
        rows.rule[i] = uint8_t(byte(rng));
    }
    // Each source alpha byte has one chance in four of being set to 0 and one in four of being set
    // to 255.
    for (int i = 3; i < pixels * 4; i += 4) {
        const int pick = byte(rng) & 3;
        if (pick == 0) rows.src[i] = 0;
        if (pick == 1) rows.src[i] = 255;
    }
    return rows;
}

// Runs scalar slot mode * 2 + variant over 300 random pixels and compares the result with
// referencePixel. Rule kinds get the rule row and opacity 0, because their opacity is already in
// the table from buildRuleTable; the other kinds get nullptr and alpha. Only the first wrong byte
// is reported, and then the function returns.
void expectRowMatchesReference(int kind, int mode, int variant, int alpha, const RuleWeights& rule, std::mt19937& rng) {
    constexpr int pixels = 300;
    const bool ruleKind = kind == JOB_BLEND_OPAQUE_RULE || kind == JOB_BLEND_ALPHA_RULE;
    Rows rows = randomRows(rng, pixels);
    std::vector<uint8_t> expected = rows.dst;
    for (int p = 0; p < pixels; ++p) {
        referencePixel(kind, mode, variant, &expected[p * 4], &rows.src[p * 4], rows.rule[p * 4], alpha, rule);
    }
    const std::vector<uint8_t> before = rows.dst;
    scalarKernels().blendRoutines(kind)[mode * 2 + variant](
        rows.dst.data(), rows.src.data(), ruleKind ? rows.rule.data() : nullptr, pixels, ruleKind ? 0 : alpha);
    for (int i = 0; i < pixels * 4; ++i) {
        if (rows.dst[i] == expected[i]) continue;
        ADD_FAILURE() << "kind " << kind << " mode " << mode << " variant " << variant << " alpha " << alpha
                      << ": byte " << i % 4 << " of pixel " << i / 4 << " d=" << int(before[i])
                      << " s=" << int(rows.src[i]) << " sA=" << int(rows.src[i | 3])
                      << " mask=" << int(rows.rule[i & ~3]) << " gave " << int(rows.dst[i]) << ", expected "
                      << int(expected[i]);
        return;
    }
}

class BlendTest : public ::testing::Test {
protected:
    // Filling the start-up tables before every test means blendTables() and the routines under
    // test never read empty tables.
    void SetUp() override { buildBlendTables(); }
    std::mt19937 rng{20240611};
};

TEST_F(BlendTest, EveryModeAndCaseMatchesTheFormulas) {
    std::uniform_int_distribution<int> partialAlpha(0, 255);
    // The opacities are the fixed edge values plus four random ones in 0..255.
    std::vector<int> opacities = {256, 0, 1, 127, 128, 129, 255};
    for (int i = 0; i < 4; ++i) opacities.push_back(partialAlpha(rng));
    struct RuleSetting {
        int alpha, progress, vague;
    };
    // The settings are hard edges (vague 256) at progress 0, 256 and between, flat weights (vague
    // 0), and soft ramps, each at several opacities.
    const RuleSetting ruleSettings[] = {
        {256, 0, 256},  {256, 256, 256}, {256, 77, 256},  {128, 200, 256}, {256, 130, 0},   {200, 255, 0},
        {256, 100, 64}, {130, 40, 200},  {256, 200, 255}, {77, 256, 13},   {256, 128, 128},
    };
    // The plain kinds never read the rule weights, so an all-zero array is passed.
    const RuleWeights unused{};
    for (int mode = 0; mode < BLEND_MODE_COUNT; ++mode) {
        for (int kind : {JOB_BLEND_OPAQUE, JOB_BLEND_ALPHA}) {
            for (int alpha : opacities)
                expectRowMatchesReference(kind, mode, blendVariant(kind, alpha), alpha, unused, rng);
        }
        for (const RuleSetting& setting : ruleSettings) {
            buildRuleTable(setting.alpha, setting.progress, setting.vague);
            const RuleWeights rule = referenceRule(setting.alpha, setting.progress, setting.vague);
            // Checking the built table first means a later row mismatch points at the routine
            // rather than the table.
            ASSERT_TRUE(std::equal(rule.begin(), rule.end(), ruleTable()))
                << "rule table of alpha " << setting.alpha << " progress " << setting.progress << " vague "
                << setting.vague;
            // Every slot of the rule tables, including those the variant choice never picks.
            for (int kind : {JOB_BLEND_OPAQUE_RULE, JOB_BLEND_ALPHA_RULE}) {
                // setting.alpha only labels failures here; the routine itself is given opacity 0.
                for (int variant : {0, 1}) expectRowMatchesReference(kind, mode, variant, setting.alpha, rule, rng);
            }
        }
    }
}

TEST_F(BlendTest, KnownResultsOfOpaquePixels) {
    struct Case {
        const char* what;
        int mode, alpha, d, s, expected;
    };
    // Worked examples: mode 2 gives 255-0=255 and max(0-255, 0)=0; mode 10 with d=255, s=0 and
    // mode 14 with d=0, s=255 both give 2*255 - 257 = 253.
    const Case cases[] = {
        {"source minus destination, white on black", 2, 256, 0, 255, 255},
        {"source minus destination, black on white", 2, 256, 255, 0, 0},
        {"overlay of black on white", 10, 256, 255, 0, 253},
        {"hard light of white on black", 14, 256, 0, 255, 253},
        {"multiply rounds by (s + 1) / 256", 3, 256, 128, 127, 64},
        {"add at half opacity", 1, 128, 200, 100, 250},
    };
    for (const Case& c : cases) {
        // All four bytes are equal so that one expected value can check every byte, the alpha byte
        // included.
        uint8_t dst[4] = {uint8_t(c.d), uint8_t(c.d), uint8_t(c.d), uint8_t(c.d)};
        const uint8_t src[4] = {uint8_t(c.s), uint8_t(c.s), uint8_t(c.s), uint8_t(c.s)};
        scalarKernels().blendRoutines(JOB_BLEND_OPAQUE)[c.mode * 2 + blendVariant(JOB_BLEND_OPAQUE, c.alpha)](
            dst, src, nullptr, 1, c.alpha);
        for (uint8_t byte : dst) EXPECT_EQ(byte, c.expected) << c.what;
    }
}

TEST_F(BlendTest, HardEdgedRuleAtNoProgressKeepsAndAtFullProgressCopies) {
    constexpr int pixels = 64;
    buildRuleTable(256, 0, 256);
    for (int mode = 0; mode < BLEND_MODE_COUNT; ++mode) {
        for (int kind : {JOB_BLEND_OPAQUE_RULE, JOB_BLEND_ALPHA_RULE}) {
            Rows rows = randomRows(rng, pixels);
            const std::vector<uint8_t> before = rows.dst;
            // A hard edge at progress 0 gives weight 0 for every mask, which is at most 1, so
            // every mode of both rule kinds must leave the row unchanged.
            scalarKernels().blendRoutines(kind)[mode * 2 + blendVariant(kind, 256)](rows.dst.data(), rows.src.data(),
                                                                                    rows.rule.data(), pixels, 0);
            EXPECT_EQ(rows.dst, before) << "kind " << kind << " mode " << mode;
        }
    }
    buildRuleTable(256, 256, 256);
    for (int variant : {0, 1}) {
        Rows rows = randomRows(rng, pixels);
        const std::vector<uint8_t> before = rows.dst;
        // Slots 0 and 1 are mode 0 in its two variants.
        scalarKernels().blendRoutines(JOB_BLEND_OPAQUE_RULE)[variant](rows.dst.data(), rows.src.data(),
                                                                      rows.rule.data(), pixels, 0);
        for (int i = 0; i < pixels * 4; ++i) {
            // Weight 256 turns each colour byte into the source byte, as d - ((256*(d - s)) >> 8)
            // = s; the alpha byte is kept because rule kinds write only three bytes.
            ASSERT_EQ(rows.dst[i], i % 4 == 3 ? before[i] : rows.src[i]) << "variant " << variant << " byte " << i;
        }
    }
}

TEST_F(BlendTest, DestinationAlphaByte) {
    const uint8_t src[4] = {50, 60, 70, 200};
    struct Case {
        int kind, mode, alpha, expectedAlpha;
    };
    const Case cases[] = {
        {JOB_BLEND_OPAQUE, 0, 128, 100},  // an opaque layer with opacity mixes it
        {JOB_BLEND_ALPHA, 0, 256, 157},   // mode 0 of an alpha-carrying layer mixes it: (200·201) >> 8
        {JOB_BLEND_ALPHA, 0, 128, 78},    // weight (128·200) >> 8 = 100: (200·101) >> 8
    };
    for (const Case& c : cases) {
        // The destination alpha byte starts at 0, so any write to it shows.
        uint8_t dst[4] = {10, 20, 30, 0};
        scalarKernels().blendRoutines(c.kind)[c.mode * 2 + blendVariant(c.kind, c.alpha)](dst, src, nullptr, 1,
                                                                                          c.alpha);
        EXPECT_EQ(dst[3], c.expectedAlpha) << "kind " << c.kind << " alpha " << c.alpha;
    }
    // Modes 1 and above of an alpha-carrying layer write only the colour bytes, at full and
    // partial opacity alike.
    for (int mode = 1; mode < BLEND_MODE_COUNT; ++mode) {
        for (int alpha : {256, 100}) {
            uint8_t dst[4] = {10, 20, 30, 0};
            scalarKernels().blendRoutines(JOB_BLEND_ALPHA)[mode * 2 + blendVariant(JOB_BLEND_ALPHA, alpha)](
                dst, src, nullptr, 1, alpha);
            EXPECT_EQ(dst[3], 0) << "mode " << mode << " of an alpha-carrying layer must leave the alpha byte";
        }
    }
}

TEST_F(BlendTest, StartUpTableEntries) {
    const BlendTables& t = blendTables();
    struct Entry {
        const char* what;
        int value, expected;
    };
    // The listed values fit entry[a][i] = a*(i - 255)/256 and a*(i - 255)/255 truncated towards
    // zero, e.g. scaledBy256[3][0] = 3*(-255)/256 = -2.99, giving -2. quotient[3][255] = 255*256/3
    // = 21760.
    const Entry entries[] = {
        {"A truncates a negative product towards zero", t.scaledBy256[3][0], -2},
        {"A of a tiny negative product", t.scaledBy256[1][0], 0},
        {"A at full opacity", t.scaledBy256[256][510], 255},
        {"B, mul(100, 0) from the negative side", t.scaledBy255[100][0], -100},
        {"B of a tiny negative product", t.scaledBy255[1][254], 0},
        {"B, mul(200, 100)", t.scaledBy255[200][355], 78},
        {"B at its largest", t.scaledBy255[256][511], 257},
        {"M", t.product[100][200], 78},
        {"M at the top", t.product[255][255], 255},
        {"D row 0", t.quotient[0][200], 0},
        {"D", t.quotient[3][255], 21760},
        {"D at its largest", t.quotient[1][255], 65280},
        {"mode 1 table", blendModeTable(1)[510], 255},
        {"mode 2 table", blendModeTable(2)[254], 0},
    };
    for (const Entry& e : entries) EXPECT_EQ(e.value, e.expected) << e.what;
}

TEST_F(BlendTest, NeutralToneAndSaturationKeepPixels) {
    // Random pixels, with alpha bytes often at 0 or 255, since these tests use the source row.
    const std::vector<uint8_t> pixels = randomRows(rng, 500).src;
    std::vector<uint8_t> out(pixels.size());
    // Tone 0x80 in every channel and saturation 128 are the neutral settings, so the output must
    // equal the input byte for byte.
    applyTone(out.data(), pixels.data(), 500, 0x808080);
    EXPECT_EQ(out, pixels);
    applySaturation(out.data(), pixels.data(), 500, 128);
    EXPECT_EQ(out, pixels);
}

TEST_F(BlendTest, SaturationZeroGivesGrey) {
    const std::vector<uint8_t> pixels = randomRows(rng, 500).src;
    std::vector<uint8_t> out(pixels.size());
    applySaturation(out.data(), pixels.data(), 500, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The grey is the truncated mean of B, G and R; the alpha byte is copied as it is.
        const int grey = (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
        ASSERT_EQ(out[i], grey);
        ASSERT_EQ(out[i + 1], grey);
        ASSERT_EQ(out[i + 2], grey);
        ASSERT_EQ(out[i + 3], pixels[i + 3]);
    }
}

TEST_F(BlendTest, ToneAndSaturationWorkedExamples) {
    enum Adjustment { TONE, SATURATION };
    struct Case {
        const char* what;
        Adjustment adjustment;
        int value;
        std::array<uint8_t, 4> in, out;  // B, G, R, A
    };
    // The tone value's low byte acts on blue and its high byte on red, as the first case shows:
    // blue at 0 goes to 0 and red at 0xFF goes from 10 to 253. For saturation, grey (30+60+90)/3 =
    // 60, and 64 moves each channel halfway towards it, 30 to 45.
    const Case cases[] = {
        {"tone: blue 0 blacks out, green 0x80 keeps, red 0xFF brightens",
         TONE,
         0xFF8000,
         {100, 50, 10, 77},
         {0, 50, 253, 77}},
        {"tone: blue 0xC0 halfway up, red 0x40 halfway down", TONE, 0x4080C0, {55, 77, 200, 9}, {155, 77, 100, 9}},
        {"saturation 64: halfway to grey 60", SATURATION, 64, {30, 60, 90, 1}, {45, 60, 75, 1}},
        {"saturation 192: half again away from grey 100", SATURATION, 192, {150, 100, 50, 2}, {175, 100, 25, 2}},
        {"saturation 256: a channel at 0 below grey pins the factor to 0",
         SATURATION,
         256,
         {200, 100, 0, 3},
         {200, 100, 0, 3}},
        {"saturation 256: blue limits the factor to 17", SATURATION, 256, {240, 100, 60, 4}, {254, 95, 50, 4}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> pixel = c.in;  // adjusted in place, as the adjusted copy is
        if (c.adjustment == TONE)
            applyTone(pixel.data(), pixel.data(), 1, c.value);
        else
            applySaturation(pixel.data(), pixel.data(), 1, c.value);
        EXPECT_EQ(pixel, c.out) << c.what;
    }
}

TEST_F(BlendTest, RowPrimitives) {
    std::vector<uint8_t> row(4 * 5, 0xEE);
    // fill32 stores the value little-endian, so the low byte 0x44 comes first in each pixel.
    scalarKernels().fill32(row.data(), 0x11223344u, 4);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 8),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}));
    // Byte 16 starts the fifth pixel, just past the 4-pixel row.
    EXPECT_EQ(row[16], 0xEE);  // nothing past the row
    const std::vector<uint8_t> source = randomRows(rng, 4).src;
    scalarKernels().copy(row.data(), source.data(), 4);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), row.begin()));
    scalarKernels().clear(row.data(), 4);
    // clear zeroes all 16 bytes of the row and, as the next line checks, nothing after it.
    EXPECT_EQ(std::count(row.begin(), row.begin() + 16, 0), 16);
    EXPECT_EQ(row[16], 0xEE);
}

}  // namespace
}  // namespace qn
