#include "graphics/pixel_operations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/little_endian.h"
#include "graphics/blend_tables.h"
#include "graphics/layer_edits.h"

namespace qn {

namespace {

// What an operation reads and writes: the rectangle of the source picture and the result.
// For the operations that change pixels where they lie, `in` and `out` are the same.
struct PixelArea {
    const uint8_t* in;  // the rectangle's top-left pixel
    int inStride;
    uint8_t* out;  // the result's pixel for it
    int outStride;
    int width;  // of the rectangle
    int height;
    int left;  // the rectangle's place in the source picture
    int top;
    bool hasAlpha;  // the source's
    int64_t value1;
    int64_t value2;
    int variant;

    const uint8_t* inRow(int y) const { return in + ptrdiff_t(y) * inStride; }
    uint8_t* outRow(int y) const { return out + ptrdiff_t(y) * outStride; }
};

using PixelRoutine = void (*)(const PixelArea& area);

// Where an operation writes.
enum class Placement : uint8_t {
    kNewPicture,        // a new picture of the rectangle's size, read from the source
    kInPlaceWholeCopy,  // the source's pixels where they lie; with a destination, a copy of the whole source
    kInPlaceRectCopy,   // the same, but with a destination a copy of the rectangle only
};

struct PixelOperation {
    int code;
    PixelRoutine routine;
    Placement placement;
};

template <typename PixelRule>
void forEachPixel(const PixelArea& area, PixelRule rule) {
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* in = area.inRow(y);
        uint8_t* out = area.outRow(y);
        for (int x = 0; x < area.width; ++x, in += 4, out += 4) rule(in, out);
    }
}

void brightness(const PixelArea& area) {
    const int delta = static_cast<int>(std::clamp<int64_t>(area.value1, -128, 384)) - 128;
    forEachPixel(area, [delta](const uint8_t* in, uint8_t* out) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(in[c] + delta, 0, 255));
        out[3] = in[3];
    });
}

void copyPixels(const PixelArea& area) {
    for (int y = 0; y < area.height; ++y) std::memmove(area.outRow(y), area.inRow(y), size_t(area.width) * 4);
}

// The 24 orders of the shuffle: for the top-left, top-right, bottom-left and bottom-right pixel
// of a 2 × 2 block, which of the block's pixels A (top-left), B, C, D (bottom-right) it takes.
constexpr std::array<const char*, 24> kShuffleOrders = {
    "DCBA", "CDBA", "DBCA", "BDCA", "CBDA", "BCDA", "DCAB", "CDAB", "DACB", "ADCB", "CADB", "ACDB",
    "DBAC", "BDAC", "DABC", "ADBC", "BADC", "ABDC", "CBAD", "BCAD", "CABD", "ACBD", "BACD", "ABCD",
};

// Rearranges the colours of every 2 × 2 block (an odd last column or row is left out), value1/2
// times, each block by an order the C library's generator picks. The alpha bytes stay in place.
void shuffle(const PixelArea& area) {
    copyPixels(area);
    const int64_t rounds = area.value1 / 2;
    for (int64_t round = 0; round < rounds; ++round) {
        for (int y = 0; y + 1 < area.height; y += 2) {
            for (int x = 0; x + 1 < area.width; x += 2) {
                uint8_t* block[4] = {area.outRow(y) + x * 4, area.outRow(y) + x * 4 + 4, area.outRow(y + 1) + x * 4,
                                     area.outRow(y + 1) + x * 4 + 4};
                uint8_t colours[4][3];
                for (int p = 0; p < 4; ++p) std::memcpy(colours[p], block[p], 3);
                const char* order = kShuffleOrders[static_cast<size_t>(std::rand() % 24)];
                for (int p = 0; p < 4; ++p) std::memcpy(block[p], colours[order[p] - 'A'], 3);
            }
        }
    }
}

void mirror(const PixelArea& area) {
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* in = area.inRow(y);
        uint8_t* out = area.outRow(y);
        for (int x = 0; x < area.width; ++x) std::memcpy(out + x * 4, in + (area.width - 1 - x) * 4, 4);
    }
}

void tone(const PixelArea& area) {
    const auto colour = static_cast<int32_t>(area.value1 & 0xFFFFFF);
    for (int y = 0; y < area.height; ++y) applyTone(area.outRow(y), area.inRow(y), area.width, colour);
}

void saturation(const PixelArea& area) {
    const int amount = static_cast<int>(std::clamp<int64_t>(area.value1, 0, 256));
    for (int y = 0; y < area.height; ++y) applySaturation(area.outRow(y), area.inRow(y), area.width, amount);
}

void threshold(const PixelArea& area) {
    const int64_t limit = 3 * std::clamp<int64_t>(area.value1, -1024, 1024);
    forEachPixel(area, [limit](const uint8_t* in, uint8_t* out) {
        const uint8_t level = in[0] + in[1] + in[2] >= limit ? 255 : 0;
        out[0] = out[1] = out[2] = level;
        out[3] = in[3];
    });
}

void fill(const PixelArea& area) {
    const auto value = static_cast<uint32_t>(area.value1);
    switch (area.variant) {
        case kFillOpaque:
            forEachPixel(area,
                         [value](const uint8_t*, uint8_t* out) { writeU32(out, 0xFF000000u | (value & 0xFFFFFF)); });
            break;
        case kFillAlphaOnly:
            forEachPixel(area, [value](const uint8_t*, uint8_t* out) { out[3] = static_cast<uint8_t>(value); });
            break;
        case kFillWithAlpha: forEachPixel(area, [value](const uint8_t*, uint8_t* out) { writeU32(out, value); }); break;
        default: break;
    }
}

// The alpha ramp between the picture columns value1 (weight 0) and value2 (weight 255): the
// alpha is multiplied by (column − value1)·255 / (value2 − value1), then divided by 255, both
// truncating. The columns on value1's side away from the ramp become transparent; those beyond
// value2 keep their alpha. When both columns are the same the ramp has no width, and the alpha
// steps from 0 to unchanged there.
void alphaRamp(const PixelArea& area) {
    // Far beyond any column a picture has; keeps the products below in 64 bits.
    constexpr int64_t kColumnLimit = int64_t(1) << 31;
    const int64_t from = std::clamp(area.value1, -kColumnLimit, kColumnLimit);
    const int64_t to = std::clamp(area.value2, -kColumnLimit, kColumnLimit);
    const int64_t direction = to >= from ? 1 : -1;
    const int64_t length = (to - from) * direction;
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* in = area.inRow(y);
        uint8_t* out = area.outRow(y);
        for (int x = 0; x < area.width; ++x) {
            const int64_t along = (area.left + x - from) * direction;
            std::memcpy(out + x * 4, in + x * 4, 4);
            if (along < 0) {
                out[x * 4 + 3] = 0;
            } else if (along < length) {
                const int64_t weight = along * 255 / length;
                out[x * 4 + 3] = static_cast<uint8_t>(in[x * 4 + 3] * weight / 255);
            }
        }
    }
}

void invert(const PixelArea& area) {
    forEachPixel(area, [](const uint8_t* in, uint8_t* out) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(255 - in[c]);
        out[3] = in[3];
    });
}

void flip(const PixelArea& area) {
    for (int y = 0; y < area.height; ++y)
        std::memcpy(area.outRow(y), area.inRow(area.height - 1 - y), size_t(area.width) * 4);
}

// Sepia from the grey level 117·B + 601·G + 306·R (weights summing to 1024) in 20-bit fixed
// point; the offsets tint blue and green down and red up. The shifts round towards zero, as a
// division does.
void sepia(const PixelArea& area) {
    constexpr int64_t kOne = int64_t(1) << 20;
    forEachPixel(area, [](const uint8_t* in, uint8_t* out) {
        const int64_t grey = (117 * int64_t(in[0]) + 601 * int64_t(in[1]) + 306 * int64_t(in[2])) << 10;
        out[0] = static_cast<uint8_t>(std::max<int64_t>(0, (grey - 46347025) / kOne));
        out[1] = static_cast<uint8_t>(std::max<int64_t>(0, (grey - 287585) / kOne));
        out[2] = static_cast<uint8_t>(std::min<int64_t>(255, (grey + 18748416) / kOne));
        out[3] = in[3];
    });
}

// The blurs and shadows: separable filters, first along the rows, then along the columns, each
// pass into whole bytes. A pass reads a line completely before it writes it, so it runs where
// the pixels lie.

// The radius is at most what the command lets through; larger values change nothing reachable
// and would only make the line buffers grow.
constexpr int kMaxRadius = 256;
constexpr int kSoftCoreWeight = 512;
constexpr int kSoftSideTaps = 9;  // 512 halved nine times is 1; the tenth halving gives 0

// The soft blur's weights over the 2r + 1 pixels around a pixel: 512 on the core, the offsets
// −r/4 .. r/4, then halved (truncating) at each step outwards.
struct SoftKernel {
    int core = 0;                             // r/4
    int sideCount = 0;                        // offsets core + 1 .. core + sideCount have a weight
    int sideWeights[kSoftSideTaps + 1] = {};  // [d]: the weight at core + d
    int64_t total = 0;                        // the sum of all weights
};

struct LineFilter {
    bool soft;
    int radius;
    SoftKernel kernel;
};

LineFilter softFilter(int64_t value) {
    LineFilter filter{true, static_cast<int>(std::clamp<int64_t>(value, 1, kMaxRadius)), {}};
    SoftKernel& kernel = filter.kernel;
    kernel.core = filter.radius / 4;
    kernel.sideCount = std::min(kSoftSideTaps, filter.radius - kernel.core);
    kernel.total = int64_t(kSoftCoreWeight) * (2 * kernel.core + 1);
    for (int d = 1; d <= kernel.sideCount; ++d) {
        kernel.sideWeights[d] = kSoftCoreWeight >> d;
        kernel.total += 2 * kernel.sideWeights[d];
    }
    return filter;
}

// The box filter: the mean of the pixels from i − r to i + r that lie on the line.
LineFilter boxFilter(int64_t value) { return {false, static_cast<int>(std::clamp<int64_t>(value, 1, kMaxRadius)), {}}; }

// Filters `lines` lines of `length` pixels each, the bytes whose bit is set in `channels`.
// Consecutive lines start `lineStep` bytes apart, consecutive pixels of a line `pixelStep`.
// Sums come from running totals: the soft filter's core is one run of equal weights, and the
// few side taps are added one by one; its line is extended by r copies of each end pixel.
void filterLines(uint8_t* data, ptrdiff_t lineStep, ptrdiff_t pixelStep, int lines, int length,
                 const LineFilter& filter, unsigned channels) {
    const int r = filter.radius;
    const int margin = filter.soft ? r : 0;
    std::vector<int64_t> totals(size_t(length) + 2 * size_t(margin) + 1);
    for (int line = 0; line < lines; ++line) {
        for (int c = 0; c < 4; ++c) {
            if (!(channels & (1u << c))) continue;
            uint8_t* const pixels = data + line * lineStep + c;
            totals[0] = 0;
            for (int t = 0; t < length + 2 * margin; ++t) {
                const int k = std::clamp(t - margin, 0, length - 1);
                totals[size_t(t) + 1] = totals[size_t(t)] + pixels[k * pixelStep];
            }
            // The extended line's value at t.
            auto at = [&totals](int t) { return totals[size_t(t) + 1] - totals[size_t(t)]; };
            for (int i = 0; i < length; ++i) {
                int64_t value;
                if (filter.soft) {
                    const SoftKernel& kernel = filter.kernel;
                    const int centre = i + r;
                    int64_t sum = kSoftCoreWeight *
                                  (totals[size_t(centre + kernel.core) + 1] - totals[size_t(centre - kernel.core)]);
                    for (int d = 1; d <= kernel.sideCount; ++d) {
                        sum += kernel.sideWeights[d] * (at(centre - kernel.core - d) + at(centre + kernel.core + d));
                    }
                    value = sum / kernel.total;
                } else {
                    const int low = std::max(0, i - r);
                    const int high = std::min(length - 1, i + r);
                    value = (totals[size_t(high) + 1] - totals[size_t(low)]) / (high - low + 1);
                }
                pixels[i * pixelStep] = static_cast<uint8_t>(value);
            }
        }
    }
}

constexpr unsigned kColourChannels = 0x7;
constexpr unsigned kAlphaChannel = 0x8;

// Copies the rectangle into the result and filters it there, along the rows and/or the columns.
void copyAndFilter(const PixelArea& area, const LineFilter& filter, unsigned channels, bool alongRows,
                   bool alongColumns) {
    copyPixels(area);
    if (alongRows) filterLines(area.out, area.outStride, 4, area.height, area.width, filter, channels);
    if (alongColumns) filterLines(area.out, 4, area.outStride, area.width, area.height, filter, channels);
}

unsigned blurChannels(const PixelArea& area) {
    return area.hasAlpha ? kColourChannels | kAlphaChannel : kColourChannels;
}

void clearColours(const PixelArea& area) {
    forEachPixel(area, [](const uint8_t*, uint8_t* out) { out[0] = out[1] = out[2] = 0; });
}

void softBlur(const PixelArea& area) { copyAndFilter(area, softFilter(area.value1), blurChannels(area), true, true); }
void horizontalBlur(const PixelArea& area) {
    copyAndFilter(area, boxFilter(area.value1), blurChannels(area), true, false);
}
void verticalBlur(const PixelArea& area) {
    copyAndFilter(area, boxFilter(area.value1), blurChannels(area), false, true);
}
void boxBlur(const PixelArea& area) { copyAndFilter(area, boxFilter(area.value1), blurChannels(area), true, true); }

void softShadow(const PixelArea& area) {
    copyAndFilter(area, softFilter(area.value1), kAlphaChannel, true, true);
    clearColours(area);
}

// With an alpha channel the shadow of the shape; without one there is no shape, and the colours
// are blurred instead.
void boxShadow(const PixelArea& area) {
    if (!area.hasAlpha) {
        copyAndFilter(area, boxFilter(area.value1), kColourChannels, true, true);
        return;
    }
    copyAndFilter(area, boxFilter(area.value1), kAlphaChannel, true, true);
    clearColours(area);
}

// The start of the first mosaic block along a side of `length` pixels: blocks of `size` laid so
// that one of them is centred on the middle pixel (length/2); the first may be cut by the edge
// (a start below 0).
int64_t firstBlockStart(int length, int64_t size) {
    const int64_t phase = ((length / 2 - size / 2) % size + size) % size;
    return phase == 0 ? 0 : phase - size;
}

void mosaic(const PixelArea& area) {
    const int64_t size = std::clamp<int64_t>(area.value1, 1, int64_t(1) << 20);
    for (int64_t blockTop = firstBlockStart(area.height, size); blockTop < area.height; blockTop += size) {
        const int top = static_cast<int>(std::max<int64_t>(blockTop, 0));
        const int bottom = static_cast<int>(std::min<int64_t>(blockTop + size, area.height));
        for (int64_t blockLeft = firstBlockStart(area.width, size); blockLeft < area.width; blockLeft += size) {
            const int left = static_cast<int>(std::max<int64_t>(blockLeft, 0));
            const int right = static_cast<int>(std::min<int64_t>(blockLeft + size, area.width));
            int64_t sums[3] = {};
            for (int y = top; y < bottom; ++y) {
                const uint8_t* in = area.inRow(y) + left * 4;
                for (int x = left; x < right; ++x, in += 4) {
                    for (int c = 0; c < 3; ++c) sums[c] += in[c];
                }
            }
            const int64_t count = int64_t(bottom - top) * (right - left);
            for (int y = top; y < bottom; ++y) {
                const uint8_t* in = area.inRow(y) + left * 4;
                uint8_t* out = area.outRow(y) + left * 4;
                for (int x = left; x < right; ++x, in += 4, out += 4) {
                    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sums[c] / count);
                    out[3] = in[3];
                }
            }
        }
    }
}

// trunc(amplitude · sin or cos of `degrees`), limited far beyond any picture so that it fits.
int64_t waveShift(int64_t amplitude, int64_t degrees, bool sine) {
    const double radians = double(degrees) * std::numbers::pi / 180.0;
    const double shift = double(amplitude) * (sine ? std::sin(radians) : std::cos(radians));
    return static_cast<int64_t>(std::clamp(shift, -1e12, 1e12));
}

// Each row (picture row y) moves sideways by trunc(value1 · sin((y + value2)°)) and/or each
// column (picture column x) down by trunc(value1 · cos((x + value2)°)); positions that leave the
// rectangle take its edge pixel.
void shiftWave(const PixelArea& area, bool rows, bool columns) {
    // A phase this far out has no whole degrees left in a double anyway; the limit keeps the sum
    // inside 64 bits.
    const int64_t phase = std::clamp<int64_t>(area.value2, -(int64_t(1) << 52), int64_t(1) << 52);
    std::vector<int64_t> rowShift(size_t(area.height), 0);
    std::vector<int64_t> columnShift(size_t(area.width), 0);
    for (int y = 0; rows && y < area.height; ++y)
        rowShift[size_t(y)] = waveShift(area.value1, area.top + y + phase, true);
    for (int x = 0; columns && x < area.width; ++x) {
        columnShift[size_t(x)] = waveShift(area.value1, area.left + x + phase, false);
    }
    for (int y = 0; y < area.height; ++y) {
        uint8_t* out = area.outRow(y);
        for (int x = 0; x < area.width; ++x, out += 4) {
            const auto from = static_cast<int>(std::clamp<int64_t>(x - rowShift[size_t(y)], 0, area.width - 1));
            const auto row = static_cast<int>(std::clamp<int64_t>(y - columnShift[size_t(x)], 0, area.height - 1));
            std::memcpy(out, area.inRow(row) + from * 4, 4);
        }
    }
}

void horizontalWave(const PixelArea& area) { shiftWave(area, true, false); }
void verticalWave(const PixelArea& area) { shiftWave(area, false, true); }
void wave(const PixelArea& area) { shiftWave(area, true, true); }

// The swirl turns ring d (the pixels at whole distance d from the centre) by
// (value1/10)·(1 − d/N) degrees, N rings reaching past the corners, with the turn in 8-bit
// fixed point: c = trunc(256·cos), s = trunc(256·sin), and arithmetic shifts.
void swirl(const PixelArea& area) {
    const int64_t cx = area.width / 2;
    const int64_t cy = area.height / 2;
    const auto diagonal =
        static_cast<int64_t>(std::sqrt(double(area.width) * area.width + double(area.height) * area.height));
    const int64_t rings = (diagonal + 1) / 2 + 1;
    std::vector<int64_t> cosines(static_cast<size_t>(rings)), sines(static_cast<size_t>(rings));
    for (int64_t ring = 0; ring < rings; ++ring) {
        const double degrees = (double(area.value1) / 10.0) * (1.0 - double(ring) / double(rings));
        const double radians = degrees * std::numbers::pi / 180.0;
        cosines[size_t(ring)] = static_cast<int64_t>(256.0 * std::cos(radians));
        sines[size_t(ring)] = static_cast<int64_t>(256.0 * std::sin(radians));
    }
    for (int y = 0; y < area.height; ++y) {
        uint8_t* out = area.outRow(y);
        const int64_t dy = y - cy;
        for (int x = 0; x < area.width; ++x, out += 4) {
            const int64_t dx = x - cx;
            const auto distance = static_cast<int64_t>(std::sqrt(double(dx * dx + dy * dy)));
            const size_t ring = size_t(std::min(distance, rings - 1));
            const int64_t c = cosines[ring];
            const int64_t s = sines[ring];
            const int64_t fromX = std::clamp<int64_t>(cx + ((-dy * s + dx * c) >> 8), 0, area.width - 1);
            const int64_t fromY = std::clamp<int64_t>(cy + ((dx * s + dy * c) >> 8), 0, area.height - 1);
            std::memcpy(out, area.inRow(static_cast<int>(fromY)) + fromX * 4, 4);
        }
    }
}

// The codes that are not listed are no operation.
constexpr std::array<PixelOperation, 24> kPixelOperations = {{
    {kPixelBrightness, brightness, Placement::kNewPicture},
    {kPixelSoftBlur, softBlur, Placement::kNewPicture},
    {kPixelHorizontalBlur, horizontalBlur, Placement::kNewPicture},
    {kPixelVerticalBlur, verticalBlur, Placement::kNewPicture},
    {kPixelBoxBlur, boxBlur, Placement::kNewPicture},
    {kPixelSoftShadow, softShadow, Placement::kNewPicture},
    {kPixelBoxShadow, boxShadow, Placement::kNewPicture},
    {kPixelCopyWithSettings, copyPixels, Placement::kNewPicture},
    {kPixelCopy, copyPixels, Placement::kNewPicture},
    {kPixelShuffle, shuffle, Placement::kNewPicture},
    {kPixelMirror, mirror, Placement::kNewPicture},
    {kPixelTone, tone, Placement::kNewPicture},
    {kPixelThreshold, threshold, Placement::kInPlaceWholeCopy},
    {kPixelMosaic, mosaic, Placement::kNewPicture},
    {kPixelHorizontalWave, horizontalWave, Placement::kNewPicture},
    {kPixelVerticalWave, verticalWave, Placement::kNewPicture},
    {kPixelWave, wave, Placement::kNewPicture},
    {kPixelFill, fill, Placement::kInPlaceWholeCopy},
    {kPixelAlphaRamp, alphaRamp, Placement::kInPlaceRectCopy},
    {kPixelInvert, invert, Placement::kNewPicture},
    {kPixelSaturation, saturation, Placement::kNewPicture},
    {kPixelFlip, flip, Placement::kNewPicture},
    {kPixelSepia, sepia, Placement::kNewPicture},
    {kPixelSwirl, swirl, Placement::kNewPicture},
}};

const PixelOperation* findOperation(int code) {
    for (const PixelOperation& operation : kPixelOperations) {
        if (operation.code == code) return &operation;
    }
    return nullptr;
}

// The source's hasAlpha after the operation: the fills that touch the alpha and the ramp set it;
// an alpha set to 255, or a fill with an opaque colour, over the whole layer clears it.
uint8_t hasAlphaAfter(int code, int variant, int64_t value1, bool wholeLayer, uint8_t hasAlpha) {
    if (code == kPixelAlphaRamp) return 1;
    if (code != kPixelFill) return hasAlpha;
    const int alpha =
        variant == kFillAlphaOnly ? static_cast<int>(value1 & 255) : static_cast<int>((value1 >> 24) & 255);
    switch (variant) {
        case kFillAlphaOnly: return !(alpha == 255 && wholeLayer);
        case kFillWithAlpha: return alpha < 255 || !wholeLayer;
        default: return hasAlpha;
    }
}

uint8_t* pixelAt(const CgBuffer& cg, int x, int y) {
    return cg.pixels + (size_t(y) * size_t(cg.width) + size_t(x)) * 4;
}

}  // namespace

int runPixelOperation(int code, TaskNode* source, TaskNode* destination, const LayerRect& rect, int64_t value1,
                      int64_t value2, int variant) {
    const PixelOperation* operation = findOperation(code);
    if (!operation) return 0;
    NodeState* from = source ? layerState(source) : nullptr;
    NodeState* to = destination ? layerState(destination) : nullptr;
    if (!from || !from->baseBuffer.pixels || (destination && !to)) return 0;
    const CgBuffer& picture = from->baseBuffer;

    const int left = static_cast<int>(std::clamp<int64_t>(rect.left, 0, picture.width));
    const int top = static_cast<int>(std::clamp<int64_t>(rect.top, 0, picture.height));
    const int right = static_cast<int>(std::clamp<int64_t>(rect.right, -1, picture.width - 1));
    const int bottom = static_cast<int>(std::clamp<int64_t>(rect.bottom, -1, picture.height - 1));
    if (right < left || bottom < top) return 0;

    PixelArea area{};
    area.width = right - left + 1;
    area.height = bottom - top + 1;
    area.left = left;
    area.top = top;
    area.hasAlpha = from->hasAlpha != 0;
    area.value1 = value1;
    area.value2 = value2;
    area.variant = variant;

    const bool inPlace = operation->placement != Placement::kNewPicture;
    CgBuffer result;
    if (inPlace && !destination) {
        area.in = area.out = pixelAt(picture, left, top);
        area.inStride = area.outStride = picture.stride();
    } else {
        const bool wholeCopy = operation->placement == Placement::kInPlaceWholeCopy;
        if (allocateCg(&result, wholeCopy ? picture.width : area.width, wholeCopy ? picture.height : area.height) !=
            0) {
            return -1;
        }
        area.in = pixelAt(picture, left, top);
        area.inStride = picture.stride();
        area.out = wholeCopy ? pixelAt(result, left, top) : result.pixels;
        area.outStride = result.stride();
        if (inPlace) {
            // Copy what the operation reads, then change it where it lies.
            const int copyTop = wholeCopy ? 0 : top;
            for (int y = 0; y < result.height; ++y) {
                std::memcpy(pixelAt(result, 0, y), pixelAt(picture, wholeCopy ? 0 : left, copyTop + y),
                            size_t(result.width) * 4);
            }
            area.in = area.out;
            area.inStride = area.outStride;
        }
    }
    operation->routine(area);

    const bool wholeLayer = left == 0 && top == 0 && right == picture.width - 1 && bottom == picture.height - 1;
    from->hasAlpha = hasAlphaAfter(code, variant, value1, wholeLayer, from->hasAlpha);
    if (!result.pixels) {
        markLayerPixelsChanged(source);
        return 0;
    }
    TaskNode* target = resultLayer(source, destination);
    replaceLayerCg(target, result);
    NodeState* written = layerState(target);
    written->hasAlpha = from->hasAlpha;
    if (code == kPixelCopyWithSettings && destination) {
        copyLayerSettings(*from, *written);
        invalidateLayer(destination);
    }
    return 0;
}

}  // namespace qn
