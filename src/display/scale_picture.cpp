#include "display/scale_picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "graphics/worker_pool.h"

namespace qn {

namespace {

struct ScaleJob {
    const CgBuffer* source;
    CgBuffer* target;
    BilinearTables* tables;  // bilinear only
    int bands;
};

// 16.16 steps. Since i < W, i × step < W × ((w << 16) / W) ≤ w << 16: every destination pixel
// takes a pixel inside the source.
void nearestBand(int worker, void* context) {
    const ScaleJob& job = *static_cast<const ScaleJob*>(context);
    const CgBuffer& source = *job.source;
    CgBuffer& target = *job.target;
    const int64_t stepX = (int64_t(source.width) << 16) / target.width;
    const int64_t stepY = (int64_t(source.height) << 16) / target.height;
    const RowBand band = rowBand(worker, job.bands, target.height);
    for (int32_t y = band.first; y < band.end; ++y) {
        const uint8_t* from = source.pixels + size_t((y * stepY) >> 16) * size_t(source.stride());
        uint8_t* to = target.pixels + size_t(y) * size_t(target.stride());
        int64_t position = 0;
        for (int32_t x = 0; x < target.width; ++x, position += stepX)
            std::memcpy(to + 4 * x, from + 4 * (position >> 16), 4);
    }
}

// clamp(trunc((f − 128) × 1.25 + 128), 0, 255) kept in integers: four times the unclamped value
// is (f − 128) × 5 + 512, and integer division truncates toward zero as trunc does (f = 27
// gives 7 / 4 = 1, not trunc(−126.25) + 128 = 2).
constexpr std::array<uint8_t, 256> kSharpenCurve = [] {
    std::array<uint8_t, 256> curve{};
    for (int f = 0; f < 256; ++f)
        curve[size_t(f)] = static_cast<uint8_t>(std::clamp(((f - 128) * 5 + 512) / 4, 0, 255));
    return curve;
}();

// Positions are measured in hundredths of a pixel: destination pixel i of `target` sits at
// i × 256 × ((w − 1) × 100) / ((W − 1) × 100) in 24.8 (a single destination pixel divides by
// 100 and takes source pixel 0). The last destination pixel lands exactly on the last source
// pixel and every other one before it, so wherever the right or lower neighbour had to be
// clamped to the edge, the fraction is 0 (sharpened too: the curve keeps 0 at 0).
void fillAxis(std::vector<int32_t>& index, std::vector<uint8_t>& fraction, int source, int target, bool sharpen) {
    index.resize(size_t(target));
    fraction.resize(size_t(target));
    const int64_t span = int64_t(source - 1) * 100;
    const int64_t divisor = target > 1 ? int64_t(target - 1) * 100 : 100;
    for (int i = 0; i < target; ++i) {
        const int64_t position = int64_t(i) * 256 * span / divisor;
        index[size_t(i)] = static_cast<int32_t>(position >> 8);
        const uint8_t f = static_cast<uint8_t>(position & 255);
        fraction[size_t(i)] = sharpen ? kSharpenCurve[f] : f;
    }
}

void buildTables(BilinearTables& tables, const CgBuffer& source, const CgBuffer& target, bool sharpen) {
    tables.sourceWidth = source.width;
    tables.sourceHeight = source.height;
    tables.targetWidth = target.width;
    tables.targetHeight = target.height;
    tables.sharpened = sharpen;
    fillAxis(tables.columnIndex, tables.columnFraction, source.width, target.width, sharpen);
    fillAxis(tables.rowIndex, tables.rowFraction, source.height, target.height, sharpen);
    tables.columnWeights.resize(tables.columnFraction.size());
    for (size_t i = 0; i < tables.columnFraction.size(); ++i)
        tables.columnWeights[i] = uint32_t(256 - tables.columnFraction[i]) | uint32_t(tables.columnFraction[i]) << 16;
}

// One source row blended along x into `out`, destination columns [from, W).
void blendAlongRowPortable(uint8_t* out, const uint8_t* row, const BilinearTables& tables, int from) {
    const int32_t lastColumn = tables.sourceWidth - 1;
    for (int i = from; i < tables.targetWidth; ++i) {
        const int32_t column = tables.columnIndex[size_t(i)];
        const uint8_t* left = row + 4 * column;
        const uint8_t* right = row + 4 * std::min(column + 1, lastColumn);
        const int f = tables.columnFraction[size_t(i)];
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = static_cast<uint8_t>((left[c] * (256 - f) + right[c] * f + 128) >> 8);
    }
}

// Bytes [from, count) of two blended rows blended into a destination row.
void blendBetweenRowsPortable(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int f, int from, int count) {
    for (int k = from; k < count; ++k) out[k] = static_cast<uint8_t>((upper[k] * (256 - f) + lower[k] * f + 128) >> 8);
}

// The vector passes keep every channel in a 16-bit lane without widening further: a blend
// a × (256 − f) + b × f of bytes is at most 255 × 256, and with the 128 of rounding it is still
// below 65536, so the products (mullo, low halves) and their sum never wrap.
#if defined(__x86_64__)

void blendAlongRow(uint8_t* out, const uint8_t* row, const BilinearTables& tables) {
    const int32_t* index = tables.columnIndex.data();
    const uint32_t* weights = tables.columnWeights.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    // Destination pixels i and i + 1 as eight 16-bit lanes. The pair L, R is the 8 bytes at L:
    // where L is the source's last pixel, R's weight is 0 and the 4 bytes after it are the next
    // row's first pixel or the spare bytes every CG buffer carries.
    auto twoPixels = [&](int i) {
        const __m128i pair0 =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * index[i])), zero);
        const __m128i pair1 =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * index[i + 1])), zero);
        // (256 − f0, f0, 256 − f1, f1) spread to (256 − f0) × 4, f0 × 4 and the same for f1.
        const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + i));
        const __m128i spread = _mm_unpacklo_epi16(packed, packed);
        const __m128i product0 = _mm_mullo_epi16(pair0, _mm_unpacklo_epi32(spread, spread));
        const __m128i product1 = _mm_mullo_epi16(pair1, _mm_unpackhi_epi32(spread, spread));
        const __m128i sum =
            _mm_add_epi16(_mm_unpacklo_epi64(product0, product1), _mm_unpackhi_epi64(product0, product1));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    int i = 0;
    for (; i + 4 <= tables.targetWidth; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(twoPixels(i), twoPixels(i + 2)));
    blendAlongRowPortable(out, row, tables, i);
}

void blendBetweenRows(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int f, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i upperWeight = _mm_set1_epi16(static_cast<int16_t>(256 - f));
    const __m128i lowerWeight = _mm_set1_epi16(static_cast<int16_t>(f));
    auto blendHalf = [&](__m128i a, __m128i b) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, upperWeight), _mm_mullo_epi16(b, lowerWeight));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + k));
        const __m128i low = blendHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = blendHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
    blendBetweenRowsPortable(out, upper, lower, f, k, count);
}

#else

void blendAlongRow(uint8_t* out, const uint8_t* row, const BilinearTables& tables) {
    blendAlongRowPortable(out, row, tables, 0);
}

void blendBetweenRows(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int f, int count) {
    blendBetweenRowsPortable(out, upper, lower, f, 0, count);
}

#endif

void bilinearBand(int worker, void* context) {
    const ScaleJob& job = *static_cast<const ScaleJob*>(context);
    const CgBuffer& source = *job.source;
    CgBuffer& target = *job.target;
    const BilinearTables& tables = *job.tables;
    const size_t rowBytes = size_t(target.width) * 4;
    // The worker's two blended rows and the source rows they hold. Destination rows between the
    // same two source rows (most of them when enlarging) blend none again; moving down one
    // source row blends only the new lower one.
    uint8_t* slot[2] = {job.tables->scratch.data() + size_t(worker) * 2 * rowBytes,
                        job.tables->scratch.data() + (size_t(worker) * 2 + 1) * rowBytes};
    int32_t held[2] = {-1, -1};
    auto blended = [&](int32_t sourceRow, int32_t keep) -> const uint8_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sourceRow) return slot[k];
        const int k = held[0] == keep ? 1 : 0;
        blendAlongRow(slot[k], source.pixels + size_t(sourceRow) * size_t(source.stride()), tables);
        held[k] = sourceRow;
        return slot[k];
    };
    const int32_t lastRow = source.height - 1;
    const RowBand band = rowBand(worker, job.bands, target.height);
    for (int32_t y = band.first; y < band.end; ++y) {
        const int32_t top = tables.rowIndex[size_t(y)];
        const int32_t bottom = std::min(top + 1, lastRow);
        const uint8_t* upper = blended(top, bottom);
        const uint8_t* lower = blended(bottom, top);
        blendBetweenRows(target.pixels + size_t(y) * rowBytes, upper, lower, tables.rowFraction[size_t(y)],
                         int(rowBytes));
    }
}

}  // namespace

void scaleNearest(const CgBuffer& source, CgBuffer& target) {
    if (target.width <= 0 || target.height <= 0) return;
    ScaleJob job{&source, &target, nullptr, workerCount()};
    runOnWorkers(nearestBand, &job);
}

void scaleBilinear(const CgBuffer& source, CgBuffer& target, BilinearTables& tables, bool sharpen, bool useWorkers) {
    if (target.width <= 0 || target.height <= 0) return;
    if (tables.sourceWidth != source.width || tables.sourceHeight != source.height ||
        tables.targetWidth != target.width || tables.targetHeight != target.height || tables.sharpened != sharpen)
        buildTables(tables, source, target, sharpen);
    ScaleJob job{&source, &target, &tables, useWorkers ? workerCount() : 1};
    // Two blended rows per band; the buffer only grows when the pool does.
    const size_t scratchBytes = size_t(job.bands) * 2 * size_t(target.width) * 4;
    if (tables.scratch.size() < scratchBytes) tables.scratch.resize(scratchBytes);
    if (useWorkers)
        runOnWorkers(bilinearBand, &job);
    else
        bilinearBand(0, &job);
}

}  // namespace qn
