/*
 * Checks the bilinear and nearest picture scalers against expectations the test computes itself.
 * referenceAxis builds, for each target column or row, a source index and an 8-bit blend fraction
 * in 24.8 fixed point, and referenceBilinear blends each of the four bytes of a pixel along two
 * rows and then between them, rounding each step. The main test compares scaleBilinear byte for
 * byte over many size pairs, with and without sharpening and with and without a worker pool,
 * reusing one BilinearTables throughout. Smaller tests pin end values, table contents and
 * nearest-neighbour choices, and the fixture stops any pool a test started.
 */
#include "display/scale_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/little_endian.h"
#include "graphics/worker_pool.h"

namespace qn {
namespace {

// A CG buffer that frees itself.
struct Picture {
    CgBuffer cg;
    Picture(int width, int height) { EXPECT_EQ(allocateCg(&cg, width, height), 0); }
    ~Picture() { releaseCg(&cg); }
    // readU32 and writeU32 use little-endian byte order, so pixel values compare alike on any
    // host.
    uint32_t at(int x, int y) const { return readU32(cg.pixels + 4 * (y * cg.width + x)); }
    void set(int x, int y, uint32_t pixel) { writeU32(cg.pixels + 4 * (y * cg.width + x), pixel); }
};

// Random bytes everywhere, the spare row and bytes included: the scalers must not let what lies
// past the picture leak into it.
void fillRandom(Picture& picture, std::mt19937& random) {
    // cgAllocationSize covers the whole allocation, beyond width × height × 4, so the spare row
    // and bytes get random values too.
    const size_t bytes = cgAllocationSize(picture.cg.width, picture.cg.height);
    for (size_t i = 0; i < bytes; ++i) picture.cg.pixels[i] = static_cast<uint8_t>(random());
}

struct Axis {
    std::vector<int> index;
    std::vector<int> fraction;
};

// Positions in hundredths of a pixel, 24.8; the sharpening curve written with doubles.
Axis referenceAxis(int source, int target, bool sharpen) {
    Axis axis;
    // Target i maps to i × (source - 1) / (target - 1) source pixels, so the first lands on 0 and
    // the last exactly on source - 1; for source 2 and target 5, i = 1 gives 256 × 100 / 400 = 64
    // (index 0, fraction 64) and i = 4 gives 256 (index 1, fraction 0). A target of 1 uses divisor
    // 100 with only i = 0, so position 0.
    const int64_t divisor = target == 1 ? 100 : int64_t(target - 1) * 100;
    for (int i = 0; i < target; ++i) {
        const int64_t position = int64_t(i) * 256 * (int64_t(source - 1) * 100) / divisor;
        int f = int(position % 256);
        // Sharpening moves a fraction away from 128 by a factor of 1.25: 64 becomes 48, 192
        // becomes 208 and 128 stays; the clamp turns 0 (giving -32) back into 0 and caps 255
        // (giving 286.75) at 255.
        if (sharpen) f = std::clamp(int(std::trunc((f - 128) * 1.25 + 128)), 0, 255);
        axis.index.push_back(int(position / 256));
        axis.fraction.push_back(f);
    }
    return axis;
}

std::vector<uint8_t> referenceBilinear(const CgBuffer& source, int width, int height, bool sharpen) {
    const Axis columns = referenceAxis(source.width, width, sharpen);
    const Axis rows = referenceAxis(source.height, height, sharpen);
    auto byte = [&](int x, int y, int c) { return int(source.pixels[4 * (y * source.width + x) + c]); };
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int left = columns.index[size_t(x)];
                // The neighbour is clamped to the last column, so the last target column (index
                // source - 1, fraction 0) never reads past the row; the rows do the same at the
                // bottom.
                const int right = std::min(left + 1, source.width - 1);
                const int fx = columns.fraction[size_t(x)];
                auto alongRow = [&](int row) {
                    // Adding 128 before the shift rounds to nearest; the scaler must blend in this
                    // order, rows first and then between the rounded row results, to match byte
                    // for byte.
                    return (byte(left, row, c) * (256 - fx) + byte(right, row, c) * fx + 128) >> 8;
                };
                const int top = rows.index[size_t(y)];
                const int fy = rows.fraction[size_t(y)];
                const int upper = alongRow(top);
                const int lower = alongRow(std::min(top + 1, source.height - 1));
                out.push_back(static_cast<uint8_t>((upper * (256 - fy) + lower * fy + 128) >> 8));
            }
        }
    }
    return out;
}

class ScalePictureTest : public ::testing::Test {
protected:
    // Runs after every test, including those that never start a pool.
    void TearDown() override { stopWorkers(); }
};

TEST_F(ScalePictureTest, BilinearMatchesTheReferenceFormula) {
    struct Case {
        int sourceWidth, sourceHeight, targetWidth, targetHeight;
    };
    // Consecutive cases change one size at a time as well as all of them.
    const Case cases[] = {
        {13, 7, 29, 17}, {29, 17, 13, 7},     {29, 17, 13, 9},     {29, 16, 13, 9}, {27, 16, 13, 9}, {27, 16, 14, 9},
        {37, 5, 11, 23}, {160, 90, 243, 137}, {243, 137, 160, 90}, {33, 20, 64, 3}, {7, 7, 7, 7},    {1, 1, 9, 5},
        {1, 9, 7, 3},    {9, 1, 4, 6},        {15, 11, 1, 1},      {15, 11, 1, 7},  {15, 11, 6, 1},  {2, 2, 1, 1},
    };
    // A fixed seed makes every random picture, and so every failure, repeatable.
    std::mt19937 random(11);
    // One set of tables for every call, as a presenting thread keeps it: each change of size or
    // of the sharpening must rebuild what it covers.
    BilinearTables tables;
    struct Mode {
        int workers;  // 0: no pool started
        bool useWorkers;
    };
    // No pool; pools of 1 and 2 in use; and a pool of 2 started but not asked for, which must give
    // the same bytes.
    for (const Mode mode : {Mode{0, false}, Mode{1, true}, Mode{2, true}, Mode{2, false}}) {
        if (mode.workers > 0) startWorkers(mode.workers);
        for (const bool sharpen : {false, true}) {
            for (const Case& c : cases) {
                Picture source(c.sourceWidth, c.sourceHeight);
                fillRandom(source, random);
                Picture target(c.targetWidth, c.targetHeight);
                scaleBilinear(source.cg, target.cg, tables, sharpen, mode.useWorkers);
                const std::vector<uint8_t> expected =
                    referenceBilinear(source.cg, c.targetWidth, c.targetHeight, sharpen);
                // Only width × height × 4 bytes of the target are compared; its spare bytes are
                // not checked.
                const auto mismatch = std::mismatch(expected.begin(), expected.end(), target.cg.pixels);
                EXPECT_EQ(mismatch.first, expected.end())
                    << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.targetWidth << "x" << c.targetHeight
                    << " sharpen " << sharpen << " workers " << mode.workers << " useWorkers " << mode.useWorkers
                    << ": first wrong byte " << (mismatch.first - expected.begin());
            }
        }
    }
}

TEST_F(ScalePictureTest, TwoColumnsToFiveLandExactlyOnBothEnds) {
    Picture source(2, 1);
    source.set(0, 0, 0x10203040);
    source.set(1, 0, 0x90A0B0C0);
    BilinearTables tables;
    for (const bool sharpen : {false, true}) {
        Picture target(5, 1);
        scaleBilinear(source.cg, target.cg, tables, sharpen, false);
        EXPECT_EQ(target.at(0, 0), 0x10203040u);
        EXPECT_EQ(target.at(4, 0), 0x90A0B0C0u);
        // Halfway (fraction 128, which the curve keeps): (a + b) / 2 rounded.
        EXPECT_EQ(target.at(2, 0), 0x50607080u);
        // The last column is index 1 with fraction 0, never index 0 with a full weight.
        EXPECT_EQ(tables.columnIndex, (std::vector<int32_t>{0, 0, 0, 0, 1}));
        const std::vector<uint8_t> fractions =
            sharpen ? std::vector<uint8_t>{0, 48, 128, 208, 0} : std::vector<uint8_t>{0, 64, 128, 192, 0};
        EXPECT_EQ(tables.columnFraction, fractions);
    }
}

TEST_F(ScalePictureTest, OnePixelWideTargetTakesTheFirstSourceColumn) {
    Picture source(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.set(x, y, 0x11111111u * uint32_t(1 + x + 3 * y));
    BilinearTables tables;
    Picture target(1, 2);
    // Width 1 gives column 0 with fraction 0, which sharpening clamps back to 0, and height 2 from
    // 2 gives rows 0 and 1 with fraction 0, so both pixels are exact copies.
    scaleBilinear(source.cg, target.cg, tables, true, false);
    EXPECT_EQ(target.at(0, 0), source.at(0, 0));
    EXPECT_EQ(target.at(0, 1), source.at(0, 1));
}

TEST_F(ScalePictureTest, NearestPicksColumnsAndRowsBySixteenSixteenSteps) {
    Picture source(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.set(x, y, 0x01010101u * uint32_t(1 + x + 3 * y));
    // Steps (3 << 16) / 7 and (2 << 16) / 4.
    const int columns[7] = {0, 0, 0, 1, 1, 2, 2};
    // The tables are x × step >> 16: step 196608 / 7 = 28086, so x = 5 gives 140430 >> 16 = 2, and
    // step 32768 puts y = 2 on row 1.
    const int rows[4] = {0, 0, 1, 1};
    for (const int workers : {1, 2}) {
        // scaleNearest takes no worker flag; the same expectations must hold with a pool of 1 and
        // of 2.
        startWorkers(workers);
        Picture target(7, 4);
        scaleNearest(source.cg, target.cg);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(target.at(x, y), source.at(columns[x], rows[y])) << x << "," << y << " workers " << workers;
    }
}

}  // namespace
}  // namespace qn
