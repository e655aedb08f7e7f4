// The layer-movie plug-in's colour conversion: the documented arithmetic at fixed points, and
// every SIMD form against the scalar one on random planes.
#include "ycbcr_to_bgra.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace qn {
namespace {

struct Sample {
    uint8_t y, cb, cr;
    std::array<uint8_t, 4> bgra;
};

// Black, white, the clamps (blue's sum past 16 bits among them), and one colour worked out by
// hand from the formulas.
TEST(YCbCrConversion, FollowsTheDocumentedArithmetic) {
    const Sample samples[] = {
        {16, 128, 128, {0, 0, 0, 255}},        {235, 128, 128, {255, 255, 255, 255}}, {0, 128, 128, {0, 0, 0, 255}},
        {255, 255, 255, {255, 125, 255, 255}}, {100, 90, 200, {21, 54, 213, 255}},    {81, 90, 240, {0, 0, 254, 255}},
        {126, 128, 128, {128, 128, 128, 255}}, {255, 255, 0, {255, 255, 74, 255}},    {0, 0, 255, {0, 0, 184, 255}},
    };
    for (const Sample& s : samples) {
        std::array<uint8_t, 4> out{};
        convertRowScalar(&s.y, &s.cb, &s.cr, 0, 0, 1, out.data());
        EXPECT_EQ(out, s.bgra) << int(s.y) << " " << int(s.cb) << " " << int(s.cr);
    }
}

std::vector<uint8_t> randomPlane(std::mt19937& random, size_t size) {
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<uint8_t> plane(size);
    for (auto& v : plane) v = uint8_t(value(random));
    return plane;
}

// Rows of odd widths from odd and even starting columns, for both chroma widths: each form must
// give the scalar form's bytes and write nothing past the row.
void expectSameAsScalar(ConvertRowFn form) {
    std::mt19937 random(11);
    for (int shift : {0, 1}) {
        for (int width : {1, 2, 7, 15, 17, 31, 33, 63, 101, 1279}) {
            for (int x : {0, 1, 2, 5, 16}) {
                const int lumaWidth = x + width;
                const std::vector<uint8_t> luma = randomPlane(random, size_t(lumaWidth));
                const size_t chromaWidth = size_t(((lumaWidth - 1) >> shift) + 1);
                const std::vector<uint8_t> cb = randomPlane(random, chromaWidth);
                const std::vector<uint8_t> cr = randomPlane(random, chromaWidth);
                std::vector<uint8_t> expected(size_t(width) * 4 + 16, 0xEE), got(expected);
                convertRowScalar(luma.data(), cb.data(), cr.data(), shift, x, width, expected.data());
                form(luma.data(), cb.data(), cr.data(), shift, x, width, got.data());
                ASSERT_EQ(got, expected) << "shift " << shift << " width " << width << " x " << x;
            }
        }
    }
}

#if defined(__x86_64__)
TEST(YCbCrConversion, Sse2GivesTheScalarBytes) { expectSameAsScalar(convertRowSse2); }

TEST(YCbCrConversion, Avx2GivesTheScalarBytes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    expectSameAsScalar(convertRowAvx2);
}
#endif

TEST(YCbCrConversion, ChosenFormGivesTheScalarBytes) { expectSameAsScalar(bestConvertRow()); }

}  // namespace
}  // namespace qn
