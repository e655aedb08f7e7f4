#include "graphics/resize_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/layer_edits.h"
#include "graphics/worker_pool.h"

namespace qn {

namespace {

// Area coordinates are limited to this many hundredths either way: far beyond any picture, and
// small enough that the fixed-point products below stay inside 64 bits.
constexpr int64_t kCoordinateLimit = int64_t(1) << 32;

// What every method reads: the source picture, the area in hundredths, the target size in
// hundredths and in pixels, and the target buffer (stride width × 4).
struct ResizeJob {
    const CgBuffer* source;
    LayerRect area;  // hundredths
    int64_t targetWidthHundredths;
    int64_t targetHeightHundredths;
    bool sharpen;
    CgBuffer target;
};

inline const uint8_t* sourcePixel(const CgBuffer& cg, int64_t x, int64_t y) {
    return cg.pixels + (size_t(y) * size_t(cg.width) + size_t(x)) * 4;
}
inline uint8_t* targetRow(const CgBuffer& cg, int y) { return cg.pixels + size_t(y) * size_t(cg.width) * 4; }

// ---- Method 10: nearest pixel ---------------------------------------------------------------

// The source pixel of each target index along one direction: from + ((i · ((span << 16) / count))
// >> 16), or -1 where it lies outside the picture's `size` pixels.
std::vector<int32_t> nearestIndices(int64_t from, int64_t span, int count, int size) {
    const int64_t step = (span << 16) / count;
    std::vector<int32_t> indices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int64_t index = from + ((i * step) >> 16);
        indices[size_t(i)] = index >= 0 && index < size ? static_cast<int32_t>(index) : -1;
    }
    return indices;
}

struct NearestJob {
    const ResizeJob* job;
    std::vector<int32_t> columns;
    std::vector<int32_t> rows;
};

void nearestBand(int worker, void* context) {
    const NearestJob& nearest = *static_cast<const NearestJob*>(context);
    const CgBuffer& source = *nearest.job->source;
    const CgBuffer& target = nearest.job->target;
    const RowBand band = rowBand(worker, workerCount(), target.height);
    for (int y = band.first; y < band.end; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(targetRow(target, y));
        const int32_t row = nearest.rows[size_t(y)];
        if (row < 0) {
            std::memset(out, 0, size_t(target.width) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(sourcePixel(source, 0, row));
        for (int x = 0; x < target.width; ++x) {
            const int32_t column = nearest.columns[size_t(x)];
            out[x] = column >= 0 ? in[column] : 0;
        }
    }
}

void resizeNearest(ResizeJob& job) {
    const int64_t left = job.area.left / 100, top = job.area.top / 100;
    const int64_t right = job.area.right / 100, bottom = job.area.bottom / 100;
    NearestJob nearest{&job, nearestIndices(left, right - left + 1, job.target.width, job.source->width),
                       nearestIndices(top, bottom - top + 1, job.target.height, job.source->height)};
    runOnWorkers(nearestBand, &nearest);
}

// ---- Methods 21 and 41: bilinear ------------------------------------------------------------

// A source position in 1/256 pixel, split into the pixel, its right (lower) neighbour taken at
// the picture's edge, and the 8-bit fraction.
struct Tap {
    int32_t index = 0;
    int32_t next = 0;
    int32_t fraction = 0;
    bool inside = false;
};

Tap tapAt(int64_t position, int size) {
    Tap tap;
    const int64_t index = position >> 8;
    tap.inside = index >= 0 && index < size;
    if (!tap.inside) return tap;
    tap.index = static_cast<int32_t>(index);
    tap.next = std::min(tap.index + 1, size - 1);
    tap.fraction = static_cast<int32_t>(position & 255);
    return tap;
}

// The divisor of both bilinear methods: the target size in hundredths less one pixel, or one
// pixel for a one-pixel target, so that the last target pixel lands on the area's last edge.
int64_t bilinearDivisor(int64_t targetHundredths) { return targetHundredths <= 100 ? 100 : targetHundredths - 100; }

// Method 21's positions along one direction, in 1/256 pixel: trunc(first/100) pixels plus
// ((k·256 + r)·span)/t when the target is smaller than the span, else (k·256·span)/t + r,
// with r the first edge's fraction in 1/256.
std::vector<Tap> bilinearTaps(int64_t first, int64_t last, int64_t targetHundredths, int count, int size,
                              bool sharpen) {
    const int64_t span = last - first;
    const int64_t t = bilinearDivisor(targetHundredths);
    const int64_t r = ((first % 100) * 256) / 100;
    const int64_t base = (first / 100) * 256;
    std::vector<Tap> taps(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int64_t offset = targetHundredths < span ? ((k * 256 + r) * span) / t : (int64_t(k) * 256 * span) / t + r;
        Tap& tap = taps[size_t(k)];
        tap = tapAt(base + offset, size);
        // At the last pixel the neighbour is the pixel itself, whatever the weight: a zero
        // fraction gives the same bytes and lets the row code read the pixel pair blindly.
        if (tap.next == tap.index) tap.fraction = 0;
        if (sharpen) tap.fraction = sharpenedFraction(tap.fraction);
    }
    return taps;
}

// One bilinear sample per byte: the two rows mixed along x, each truncated, then mixed along y.
inline int bilinearSample(const uint8_t* topLeft, const uint8_t* topRight, const uint8_t* bottomLeft,
                          const uint8_t* bottomRight, int c, int fx, int fy) {
    const int upper = ((256 - fx) * topLeft[c] + fx * topRight[c]) >> 8;
    const int lower = ((256 - fx) * bottomLeft[c] + fx * bottomRight[c]) >> 8;
    return (upper * (256 - fy) + lower * fy) >> 8;
}

// Method 21 keeps, per target column, the byte offset of its left source pixel and twice its
// fraction f over four 16-bit lanes. Positions grow (or shrink) steadily along a row, so the
// columns whose pixel lies inside the picture are one run; the others are 0. The horizontal
// pass gives 16-bit rows of bytes 0..255, kept per worker for the next target row; the
// vertical pass mixes two of them.
struct BilinearJob {
    const ResizeJob* job;
    std::vector<int32_t> columnOffsets;
    std::vector<int16_t> columnWeights;  // per column: 2f four times
    int firstColumn = 0;                 // the run of columns inside the picture
    int endColumn = 0;
    std::vector<Tap> rows;
    std::vector<uint16_t> scratch;  // two mixed rows per worker
};

// Mixes each target column's pixel pair p, q of one source row. ((256 − f)·p + f·q) >> 8 is
// p + ((f·(q − p)) >> 8) exactly (256·p is a multiple of 256), and with d = q − p the product
// f·d >> 8 is the high half of (d << 7)·(2f), which 16-bit lanes hold.
void mixColumns(const uint8_t* row, const int32_t* offsets, const int16_t* weights, int count, uint16_t* out) {
    int i = 0;
#if defined(__SSE2__)
    // Four target pixels at a time. The pair p, q of a column is one 8-byte load (q lies past the
    // row end only at the last pixel, where f is 0; every CG has a spare row behind it).
    const __m128i zero = _mm_setzero_si128();
    auto pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[k])); };
    for (; i + 4 <= count; i += 4) {
        const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(i), pair(i + 1)));       // p0 q0 p1 q1
        const __m128 second = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(i + 2), pair(i + 3)));  // p2 q2 p3 q3
        const __m128i p = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i q = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        for (int half = 0; half < 2; ++half) {
            const __m128i left = half ? _mm_unpackhi_epi8(p, zero) : _mm_unpacklo_epi8(p, zero);
            const __m128i right = half ? _mm_unpackhi_epi8(q, zero) : _mm_unpacklo_epi8(q, zero);
            const __m128i step =
                _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(right, left), 7),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + size_t(i) * 4 + half * 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4 + half * 8), _mm_add_epi16(left, step));
        }
    }
#endif
    for (; i < count; ++i) {
        const uint8_t* p = row + offsets[i];
        const int f = weights[size_t(i) * 4] / 2;
        for (int c = 0; c < 4; ++c) out[i * 4 + c] = static_cast<uint16_t>(p[c] + ((f * (p[4 + c] - p[c])) >> 8));
    }
}

// Mixes two column-mixed rows: (upper·(256 − f) + lower·f) >> 8 per byte.
void mixRows(const uint16_t* upper, const uint16_t* lower, int fraction, int count, uint8_t* out) {
    const int bytes = count * 4;
    int i = 0;
#if defined(__SSE2__)
    const __m128i upperWeight = _mm_set1_epi16(static_cast<int16_t>(256 - fraction));
    const __m128i lowerWeight = _mm_set1_epi16(static_cast<int16_t>(fraction));
    auto mix = [&](int at) {
        const __m128i a = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + at)), upperWeight);
        const __m128i b = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + at)), lowerWeight);
        return _mm_srli_epi16(_mm_add_epi16(a, b), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(mix(i), mix(i + 8)));
    }
#endif
    for (; i < bytes; ++i) out[i] = static_cast<uint8_t>((upper[i] * (256 - fraction) + lower[i] * fraction) >> 8);
}

void narrowRow(const uint16_t* row, int count, uint8_t* out) {
    const int bytes = count * 4;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= bytes; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < bytes; ++i) out[i] = static_cast<uint8_t>(row[i]);
}

void bilinearBand(int worker, void* context) {
    BilinearJob& bilinear = *static_cast<BilinearJob*>(context);
    const CgBuffer& source = *bilinear.job->source;
    const CgBuffer& target = bilinear.job->target;
    const int width = target.width;
    const size_t rowValues = size_t(width) * 4;
    uint16_t* slots[2] = {bilinear.scratch.data() + size_t(worker) * 2 * rowValues, nullptr};
    slots[1] = slots[0] + rowValues;
    int32_t slotRows[2] = {-1, -1};
    // The column-mixed source row `row`, computed into the slot that does not hold `keep`.
    auto mixedRow = [&](int32_t row, int32_t keep) -> const uint16_t* {
        for (int s = 0; s < 2; ++s) {
            if (slotRows[s] == row) return slots[s];
        }
        const int s = slotRows[0] == keep ? 1 : 0;
        uint16_t* mixed = slots[s];
        const int first = bilinear.firstColumn, end = bilinear.endColumn;
        std::fill(mixed, mixed + size_t(first) * 4, 0);
        mixColumns(sourcePixel(source, 0, row), bilinear.columnOffsets.data() + first,
                   bilinear.columnWeights.data() + size_t(first) * 4, end - first, mixed + size_t(first) * 4);
        std::fill(mixed + size_t(end) * 4, mixed + rowValues, 0);
        slotRows[s] = row;
        return mixed;
    };
    const RowBand band = rowBand(worker, workerCount(), target.height);
    for (int y = band.first; y < band.end; ++y) {
        uint8_t* out = targetRow(target, y);
        const Tap& tap = bilinear.rows[size_t(y)];
        if (!tap.inside) {
            std::memset(out, 0, rowValues);
            continue;
        }
        if (tap.fraction == 0) {
            narrowRow(mixedRow(tap.index, -1), width, out);
            continue;
        }
        const uint16_t* upper = mixedRow(tap.index, tap.next);
        const uint16_t* lower = mixedRow(tap.next, tap.index);
        mixRows(upper, lower, tap.fraction, width, out);
    }
}

void resizeBilinear(ResizeJob& job) {
    const CgBuffer& source = *job.source;
    const int width = job.target.width;
    BilinearJob bilinear{&job,
                         std::vector<int32_t>(size_t(width)),
                         std::vector<int16_t>(size_t(width) * 4),
                         0,
                         0,
                         bilinearTaps(job.area.top, job.area.bottom, job.targetHeightHundredths, job.target.height,
                                      source.height, job.sharpen),
                         std::vector<uint16_t>(size_t(workerCount()) * 2 * size_t(width) * 4)};
    const std::vector<Tap> columns =
        bilinearTaps(job.area.left, job.area.right, job.targetWidthHundredths, width, source.width, job.sharpen);
    const auto firstInside = std::find_if(columns.begin(), columns.end(), [](const Tap& tap) { return tap.inside; });
    const auto endInside = std::find_if(firstInside, columns.end(), [](const Tap& tap) { return !tap.inside; });
    bilinear.firstColumn = static_cast<int>(firstInside - columns.begin());
    bilinear.endColumn = static_cast<int>(endInside - columns.begin());
    for (int x = 0; x < width; ++x) {
        bilinear.columnOffsets[size_t(x)] = columns[size_t(x)].index * 4;
        std::fill_n(&bilinear.columnWeights[size_t(x) * 4], 4, static_cast<int16_t>(2 * columns[size_t(x)].fraction));
    }
    runOnWorkers(bilinearBand, &bilinear);
}

// Method 41 samples each target pixel at (x, y), (x + ½, y), (x, y + ½) and (x + ½, y + ½); along
// each direction the main and the half position of every target index are kept.
struct SampleTaps {
    std::vector<Tap> main;
    std::vector<Tap> half;
};

// Positions trunc(first/100) pixels plus trunc(k·256·span/t) in 1/256. A half position that
// falls outside the picture (past the last row or column) takes the main position's pixel and
// fraction.
SampleTaps supersampleTaps(int64_t first, int64_t last, int64_t targetHundredths, int count, int size) {
    const int64_t span = last - first;
    const int64_t t = bilinearDivisor(targetHundredths);
    const int64_t base = (first / 100) * 256;
    SampleTaps taps{std::vector<Tap>(static_cast<size_t>(count)), std::vector<Tap>(static_cast<size_t>(count))};
    for (int k = 0; k < count; ++k) {
        taps.main[size_t(k)] = tapAt(base + (int64_t(k) * 256 * span) / t, size);
        const Tap half = tapAt(base + (int64_t(k) * 256 + 128) * span / t, size);
        taps.half[size_t(k)] = half.inside ? half : taps.main[size_t(k)];
    }
    return taps;
}

struct SupersampleJob {
    const ResizeJob* job;
    SampleTaps columns;
    SampleTaps rows;
};

inline int average(int p, int q) { return (p + q + 1) >> 1; }

void supersampleBand(int worker, void* context) {
    const SupersampleJob& supersample = *static_cast<const SupersampleJob*>(context);
    const CgBuffer& source = *supersample.job->source;
    const CgBuffer& target = supersample.job->target;
    const RowBand band = rowBand(worker, workerCount(), target.height);
    for (int y = band.first; y < band.end; ++y) {
        uint8_t* out = targetRow(target, y);
        const Tap& row = supersample.rows.main[size_t(y)];
        const Tap& halfRow = supersample.rows.half[size_t(y)];
        for (int x = 0; x < target.width; ++x, out += 4) {
            const Tap& column = supersample.columns.main[size_t(x)];
            const Tap& halfColumn = supersample.columns.half[size_t(x)];
            if (!row.inside || !column.inside) {
                std::memset(out, 0, 4);
                continue;
            }
            auto sample = [&source](const Tap& across, const Tap& down, int c) {
                return bilinearSample(sourcePixel(source, across.index, down.index),
                                      sourcePixel(source, across.next, down.index),
                                      sourcePixel(source, across.index, down.next),
                                      sourcePixel(source, across.next, down.next), c, across.fraction, down.fraction);
            };
            for (int c = 0; c < 4; ++c) {
                const int left = average(sample(column, row, c), sample(column, halfRow, c));
                const int right = average(sample(halfColumn, row, c), sample(halfColumn, halfRow, c));
                out[c] = static_cast<uint8_t>(average(left, right));
            }
        }
    }
}

void resizeSupersampled(ResizeJob& job) {
    const CgBuffer& source = *job.source;
    SupersampleJob supersample{
        &job, supersampleTaps(job.area.left, job.area.right, job.targetWidthHundredths, job.target.width, source.width),
        supersampleTaps(job.area.top, job.area.bottom, job.targetHeightHundredths, job.target.height, source.height)};
    runOnWorkers(supersampleBand, &supersample);
}

// ---- Method 31: bicubic ---------------------------------------------------------------------

// w(t) = 1 − 2t² + t³ for t ≤ 1 and 4 − 8t + 5t² − t³ for 1 < t ≤ 2, as trunc(256·w(l/256)) for
// l = 0..512.
const std::array<int32_t, 513>& bicubicWeights() {
    static const std::array<int32_t, 513> table = [] {
        std::array<int32_t, 513> weights{};
        for (int l = 0; l <= 512; ++l) {
            const double t = l / 256.0;
            const double w = t <= 1.0 ? 1.0 - 2.0 * t * t + t * t * t : 4.0 - 8.0 * t + 5.0 * t * t - t * t * t;
            weights[size_t(l)] = static_cast<int32_t>(256.0 * w);
        }
        return weights;
    }();
    return table;
}

// The four taps of a target index: source pixels index − 1 .. index + 2 (held inside the
// picture) and their weights at distances 1 + f, f, 1 − f and 2 − f.
struct CubicTaps {
    bool inside = false;
    int32_t index[4] = {};
    int32_t weight[4] = {};
};

// The source position of target index i is (from << 8) + ((((i·65536)/count)·span) >> 8) in
// 1/256 pixel: the area's first pixel plus i/count of its span.
std::vector<CubicTaps> cubicTaps(int64_t from, int64_t span, int count, int size) {
    const std::array<int32_t, 513>& weights = bicubicWeights();
    std::vector<CubicTaps> taps(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int64_t position = (from << 8) + ((((int64_t(i) * 65536) / count) * span) >> 8);
        const int64_t index = position >> 8;
        CubicTaps& tap = taps[size_t(i)];
        tap.inside = index >= 0 && index < size;
        if (!tap.inside) continue;
        const auto f = static_cast<int32_t>(position & 255);
        const int32_t distances[4] = {256 + f, f, 256 - f, 512 - f};
        for (int k = 0; k < 4; ++k) {
            tap.index[k] = static_cast<int32_t>(std::clamp<int64_t>(index - 1 + k, 0, size - 1));
            tap.weight[k] = weights[size_t(distances[k])];
        }
    }
    return taps;
}

// Each byte is Σ wy·(Σ wx·p) over the 4 × 4 taps, shifted down by 16 (the two 8-bit weight
// scales) and limited to 0..255.
void resizeBicubic(ResizeJob& job) {
    const CgBuffer& source = *job.source;
    const int64_t left = job.area.left / 100, top = job.area.top / 100;
    const int64_t right = job.area.right / 100, bottom = job.area.bottom / 100;
    const std::vector<CubicTaps> columns = cubicTaps(left, right - left + 1, job.target.width, source.width);
    const std::vector<CubicTaps> rows = cubicTaps(top, bottom - top + 1, job.target.height, source.height);
    for (int y = 0; y < job.target.height; ++y) {
        uint8_t* out = targetRow(job.target, y);
        const CubicTaps& row = rows[size_t(y)];
        for (int x = 0; x < job.target.width; ++x, out += 4) {
            const CubicTaps& column = columns[size_t(x)];
            if (!row.inside || !column.inside) {
                std::memset(out, 0, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                int64_t sum = 0;
                for (int ky = 0; ky < 4; ++ky) {
                    int64_t across = 0;
                    for (int kx = 0; kx < 4; ++kx)
                        across += column.weight[kx] * sourcePixel(source, column.index[kx], row.index[ky])[c];
                    sum += row.weight[ky] * across;
                }
                out[c] = static_cast<uint8_t>(std::clamp<int64_t>(sum >> 16, 0, 255));
            }
        }
    }
}

// ---- Method 51: windowed sinc ---------------------------------------------------------------

// π as a single-precision float holds it; the weights are computed with it.
constexpr double kSincPi = 3.1415927410125732;

double sinc(double t) { return t == 0.0 ? 1.0 : std::sin(kSincPi * t) / (kSincPi * t); }
double lanczos2(double t) { return std::abs(t) < 2.0 ? sinc(t) * sinc(t / 2.0) : 0.0; }

// A tap outside the line reads its mirror image: j < 0 reads −j, j ≥ n reads 2n − j − 1, again
// until the tap lies inside (windows wider than the picture reach past the first mirror image).
int32_t mirroredTap(int64_t j, int64_t n) {
    while (j < 0 || j >= n) j = j < 0 ? -j : 2 * n - j - 1;
    return static_cast<int32_t>(j);
}

// The taps of every target index along one direction of n source and m target pixels.
struct SincTaps {
    std::vector<int32_t> start;  // per target index, into `index` and `weight`; one more at the end
    std::vector<int32_t> index;
    std::vector<int32_t> weight;
    std::vector<int64_t> divisor;  // per target index
};

// With scale k = (m − 1)/(n − 1) (m when n = 1) target index i is centred on c = i/k, and tap j
// from floor(c − 2/k) to ceil(c + 2/k) weighs trunc(65536·k·L((c − j)·k)); a sum is divided by
// 1 + the sum of the weights. A one-pixel target from a longer line (k would be 0, and the
// centre 0/0) takes the plain mean of the whole line instead: weight 1 for every pixel, divided
// by n.
SincTaps sincTaps(int n, int m) {
    SincTaps taps;
    taps.start.reserve(size_t(m) + 1);
    if (m == 1 && n > 1) {
        taps.start = {0, n};
        for (int j = 0; j < n; ++j) {
            taps.index.push_back(j);
            taps.weight.push_back(1);
        }
        taps.divisor.push_back(n);
        return taps;
    }
    const double k = n == 1 ? double(m) : double(m - 1) / double(n - 1);
    for (int i = 0; i < m; ++i) {
        taps.start.push_back(static_cast<int32_t>(taps.index.size()));
        const double centre = i / k;
        const auto first = static_cast<int64_t>(std::floor(centre - 2.0 / k));
        const auto last = static_cast<int64_t>(std::ceil(centre + 2.0 / k));
        int64_t total = 0;
        for (int64_t j = first; j <= last; ++j) {
            const auto weight = static_cast<int32_t>(65536.0 * k * lanczos2((centre - double(j)) * k));
            taps.index.push_back(mirroredTap(j, n));
            taps.weight.push_back(weight);
            total += weight;
        }
        taps.divisor.push_back(1 + total);
    }
    taps.start.push_back(static_cast<int32_t>(taps.index.size()));
    return taps;
}

// One direction of the windowed sinc: `lines` lines, each read at `inStep` bytes between pixels
// and written at `outStep`, consecutive lines `inLine` and `outLine` bytes apart. An alpha above
// 252 becomes 255, so that opaque pictures stay opaque.
void sincPass(const uint8_t* in, ptrdiff_t inStep, ptrdiff_t inLine, uint8_t* out, ptrdiff_t outStep, ptrdiff_t outLine,
              int lines, const SincTaps& taps) {
    const int count = static_cast<int>(taps.divisor.size());
    for (int line = 0; line < lines; ++line) {
        const uint8_t* from = in + line * inLine;
        uint8_t* to = out + line * outLine;
        for (int i = 0; i < count; ++i) {
            int64_t sums[4] = {};
            for (int32_t t = taps.start[size_t(i)]; t < taps.start[size_t(i) + 1]; ++t) {
                const uint8_t* pixel = from + taps.index[size_t(t)] * inStep;
                for (int c = 0; c < 4; ++c) sums[c] += int64_t(taps.weight[size_t(t)]) * pixel[c];
            }
            const int64_t divisor = taps.divisor[size_t(i)];
            uint8_t* pixel = to + i * outStep;
            for (int c = 0; c < 4; ++c)
                pixel[c] = static_cast<uint8_t>(divisor ? std::clamp<int64_t>(sums[c] / divisor, 0, 255) : 0);
            if (pixel[3] > 252) pixel[3] = 255;
        }
    }
}

// Along the rows into a picture of target width × source height, then along its columns.
void resizeWindowedSinc(ResizeJob& job) {
    const CgBuffer& source = *job.source;
    const int width = job.target.width, height = job.target.height;
    std::vector<uint8_t> across(size_t(width) * size_t(source.height) * 4);
    sincPass(source.pixels, 4, ptrdiff_t(source.width) * 4, across.data(), 4, ptrdiff_t(width) * 4, source.height,
             sincTaps(source.width, width));
    sincPass(across.data(), ptrdiff_t(width) * 4, 4, job.target.pixels, ptrdiff_t(width) * 4, 4, width,
             sincTaps(source.height, height));
}

struct ResizeRoutine {
    int method;
    void (*run)(ResizeJob& job);
};

constexpr std::array<ResizeRoutine, 5> kResizeRoutines = {{
    {kResizeNearest, resizeNearest},
    {kResizeBilinear, resizeBilinear},
    {kResizeBicubic, resizeBicubic},
    {kResizeSupersampled, resizeSupersampled},
    {kResizeWindowedSinc, resizeWindowedSinc},
}};

// Whether the result goes into the destination's existing buffer (see the header).
bool writesIntoDestination(const NodeState& destination, const NodeState& source, int width, int height) {
    if (&destination == &source || !destination.baseBuffer.pixels) return false;
    if (destination.baseBuffer.width < width || destination.baseBuffer.height < height) return false;
    const bool sameSize = destination.loadedWidth == width && destination.loadedHeight == height;
    const bool reusedLarger =
        destination.reuseBuffer && destination.loadedWidth > width && destination.loadedHeight > height;
    return sameSize || reusedLarger;
}

}  // namespace

uint8_t sharpenedFraction(int fraction) {
    const auto sharpened = static_cast<int>((fraction - 128) * 1.25 + 128);
    return static_cast<uint8_t>(std::clamp(sharpened, 0, 255));
}

int resizeLayer(int method, TaskNode* source, TaskNode* destination, const LayerRect& areaHundredths,
                int64_t targetWidthHundredths, int64_t targetHeightHundredths, bool sharpenFractions) {
    const ResizeRoutine* routine = nullptr;
    for (const ResizeRoutine& entry : kResizeRoutines) {
        if (entry.method == method) routine = &entry;
    }
    const int64_t width = targetWidthHundredths / 100;
    const int64_t height = targetHeightHundredths / 100;
    if (!routine || width < 1 || height < 1) return 0;
    NodeState* from = source ? layerState(source) : nullptr;
    NodeState* to = destination ? layerState(destination) : nullptr;
    if (!from || !from->baseBuffer.pixels || (destination && !to)) return 0;

    auto limited = [](int64_t value) { return std::clamp(value, -kCoordinateLimit, kCoordinateLimit); };
    ResizeJob job{&from->baseBuffer,
                  {limited(areaHundredths.left), limited(areaHundredths.top), limited(areaHundredths.right),
                   limited(areaHundredths.bottom)},
                  targetWidthHundredths,
                  targetHeightHundredths,
                  sharpenFractions,
                  {}};
    const bool inPlace = to && writesIntoDestination(*to, *from, static_cast<int>(width), static_cast<int>(height));
    CgBuffer fresh;
    if (inPlace) {
        job.target = CgBuffer{to->baseBuffer.pixels, static_cast<int>(width), static_cast<int>(height)};
    } else {
        if (allocateCg(&fresh, static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
                       static_cast<int>(std::min<int64_t>(height, INT32_MAX))) != 0) {
            return -1;
        }
        job.target = fresh;
    }
    routine->run(job);

    const uint8_t hasAlpha = from->hasAlpha;
    TaskNode* result = resultLayer(source, destination);
    if (inPlace) {
        invalidateLayer(destination);
        to->baseBuffer.width = to->width = to->loadedWidth = job.target.width;
        to->baseBuffer.height = to->height = to->loadedHeight = job.target.height;
        markLayerPixelsChanged(destination);
    } else {
        replaceLayerCg(result, fresh);
    }
    layerState(result)->hasAlpha = hasAlpha;
    return 0;
}

}  // namespace qn
