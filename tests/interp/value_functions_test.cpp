#include "interp/value_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "interp/random.h"

namespace qn {
namespace {

TEST(Random, MersenneTwisterReferenceOutputs) {
    // The published outputs of init_genrand(5489), which is also the unseeded state.
    const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    MersenneTwister unseeded;
    MersenneTwister seeded;
    seeded.seed(5489);
    for (uint32_t expected : first) {
        EXPECT_EQ(unseeded.next(), expected);
        EXPECT_EQ(seeded.next(), expected);
    }
    for (int n = 6; n < 10000; ++n) seeded.next();
    EXPECT_EQ(seeded.next(), 4123659995u);

    // Seeding again in the middle of a block (past the first regeneration) starts over.
    seeded.seed(1);
    EXPECT_EQ(seeded.next(), 1791095845u);
    seedRandom(1);
    EXPECT_EQ(nextRandom(), 1791095845u);
}

TEST(Random, BetweenRanges) {
    struct Range {
        int64_t a, b;
        int64_t base;      // the expected result is base + (output mod modulus)
        uint64_t modulus;  // 0: the output itself
    };
    const Range cases[] = {
        {1, 10, 1, 10},
        {10, 1, 1, 10},  // ends in either order
        {7, 7, 7, 1},
        {-5, 5, -5, 11},
        {INT64_MAX - 2, INT64_MAX, INT64_MAX - 2, 3},
        {0, int64_t{1} << 33, 0, 0},           // wider than any output
        {INT64_MAX, -1, -1, 0},                // width 2^63 + 1 does not fit in int64
        {INT64_MIN, INT64_MAX, INT64_MIN, 0},  // width 2^64 wraps to 0
    };
    MersenneTwister reference;
    reference.seed(20240611);
    seedRandom(20240611);
    for (const Range& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " .. " << c.b);
        for (int draw = 0; draw < 50; ++draw) {
            const uint64_t output = reference.next();
            const uint64_t offset = c.modulus ? output % c.modulus : output;
            EXPECT_EQ(randomBetween(c.a, c.b), static_cast<int64_t>(static_cast<uint64_t>(c.base) + offset));
        }
    }
}

TEST(Formula, Cases) {
    struct Case {
        std::string text;
        int64_t value;
    };
    const Case cases[] = {
        {"2 * (3 + 4", 14},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" \t 8 /\t2 ", 4},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"10-4-3", 3},
        {"100/7%4", 2},
        {"((2)", 2},
        {"2)+3", 2},
        {"12 34", 12},
        // The sign applies to the first term only.
        {"-2*3+1", -5},
        {"-2+3", 1},
        {"+7", 7},
        {"-", 0},
        {"-7/2", -3},
        // A zero divisor leaves the left value; a missing factor is 0.
        {"7/0", 7},
        {"7%0", 7},
        {"7/0*2", 14},
        {"6*", 0},
        {"6+", 6},
        // 64-bit wrap-around, also in numbers and in INT64_MIN / -1.
        {"9223372036854775807+1", INT64_MIN},
        {"18446744073709551617", 1},
        {"9223372036854775808/(0-1)", INT64_MIN},
        {"9223372036854775808%(0-1)", 0},
        {"0-9223372036854775807-2", INT64_MAX},
        // A line feed ends the input.
        {"3\n+4", 3},
        {"\n5", 0},
        // Only the first 1023 bytes are read.
        {std::string(1021, ' ') + "12", 12},
        {std::string(1022, ' ') + "12", 1},
        {std::string(1023, ' ') + "12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size() > 40 ? std::to_string(c.text.size()) + " bytes" : c.text);
        EXPECT_EQ(readIntegerFormula(c.text.data(), c.text.size()), c.value);
    }
}

TEST(Depth, Placement) {
    // Values chosen so that z + B27 = 100: the scale factors are 2 (s1), 0.5 (s2) and 0.25 (s3)
    // and every result is exact. Elements the placement does not read hold junk.
    int64_t ints[kDepthIntInputs];
    double reals[kDepthRealInputs];
    for (int64_t& value : ints) value = 12345;
    for (double& value : reals) value = 999;
    ints[5] = 640;
    ints[6] = 480;
    const struct {
        int index;
        double value;
    } realInputs[] = {
        {3, 8},    {4, 5},    {5, 60},   {6, 30},  {7, 40},  {8, 0},   {9, 4},   {10, 6},  {11, 10},  {12, 20},
        {13, 100}, {14, 30},  {15, 200}, {16, 80}, {17, 60}, {18, 10}, {19, 20}, {20, 50}, {21, 200}, {22, 20},
        {23, 10},  {24, 300}, {25, 2},   {26, 4},  {27, 15}, {28, 2},  {29, 1},  {30, 25},
    };
    for (const auto& input : realInputs) reals[input.index] = input.value;

    struct Case {
        const char* name;
        int64_t a1, a2, a4, a7;
        double expected[kDepthOutputs];
    };
    // X before the A1/A2 step: 320 + 5 + 21 * 2 = 367; Y: 240 + 40 + 22 * 2 = 324.
    const Case cases[] = {
        // B31 = 100 - 10 * 80 / 100, B32 = 30 - 20 * 60 / 100.
        {"flat", 1, 0, 1, 1, {92, 18, 80, 60}},
        // k = 0.5: 367 + 20 * 10 * 0.5 / 100, 324 + 40 * 20 * 0.5 / 100.
        {"same planes", 3, 3, 1, 0, {368, 328, 40, 30}},
        // X = 367 + 8 + (50 - 10) * 0.5 = 395, Y = 324 + 12 + (60 - 20) * 0.5 = 356.
        {"second plane", 1, 0, 0, 0, {396, 360, 40, 30}},
        // k = 0.25: X = 375 + (60 - 12) * 0.25 = 387, Y = 336 + (80 - 24) * 0.25 = 350.
        {"third plane", 1, 0, 1, 0, {387.5, 352, 20, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ints[1] = c.a1;
        ints[2] = c.a2;
        ints[4] = c.a4;
        ints[7] = c.a7;
        double out[kDepthOutputs] = {};
        placeByDepth(ints, reals, out);
        for (int i = 0; i < kDepthOutputs; ++i)
            EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << "element " << kDepthFirstOutput + i;
    }
}

}  // namespace
}  // namespace qn
