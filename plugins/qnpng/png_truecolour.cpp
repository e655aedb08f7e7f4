#include "png_truecolour.h"

#include <zlib.h>

#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace qnpng {

#if defined(__x86_64__)

namespace {

constexpr size_t kSignatureSize = 8;
constexpr size_t kChunkOverhead = 12;  // length, type, CRC
constexpr uint8_t kColourTypeTruecolour = 2;
constexpr uint8_t kColourTypeTruecolourAlpha = 6;
enum RowFilter : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

uint32_t readBigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The image data: the deflate stream spread over consecutive IDAT chunks, and the chunks after
// it up to IEND.
class ImageData {
public:
    ImageData(const uint8_t* file, size_t size) : file_(file), size_(size) {}
    ~ImageData() {
        if (started_) inflateEnd(&stream_);
    }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // Finds the first IDAT chunk.
    bool open() {
        if (inflateInit(&stream_) != Z_OK) return false;
        started_ = true;
        for (position_ = kSignatureSize;;) {
            if (!readChunkHeader()) return false;
            if (std::memcmp(type_, "IDAT", 4) == 0) return enterImageChunk();
            if (std::memcmp(type_, "IEND", 4) == 0) return false;
            position_ += kChunkOverhead + length_;
        }
    }

    // Fills `out` with the next `length` bytes of the inflated data.
    bool read(uint8_t* out, size_t length) {
        stream_.next_out = out;
        stream_.avail_out = uInt(length);
        while (stream_.avail_out > 0) {
            if (ended_) return false;
            if (stream_.avail_in == 0 && !nextImageChunk()) return false;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
        }
        return true;
    }

    // Inflates to the end of the stream (checking its Adler-32; data beyond the picture are
    // dropped) and walks the remaining chunks to IEND.
    bool finish() {
        uint8_t scrap[256];
        while (!ended_) {
            if (stream_.avail_in == 0 && !nextImageChunk()) return false;
            stream_.next_out = scrap;
            stream_.avail_out = sizeof scrap;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
        }
        for (position_ += kChunkOverhead + length_;; position_ += kChunkOverhead + length_) {
            if (!readChunkHeader()) return false;
            if (std::memcmp(type_, "IEND", 4) == 0) return true;
        }
    }

private:
    // Reads the length and type of the chunk at `position_`; false when it does not fit.
    bool readChunkHeader() {
        if (position_ > size_ || size_ - position_ < kChunkOverhead) return false;
        length_ = readBigEndian(file_ + position_);
        if (length_ > size_ - position_ - kChunkOverhead) return false;
        type_ = file_ + position_ + 4;
        return true;
    }

    // Hands the current IDAT chunk's data to inflate once its CRC (over type and data) holds.
    bool enterImageChunk() {
        const uint8_t* data = type_ + 4;
        if (crc32(0, type_, uInt(length_ + 4)) != readBigEndian(data + length_)) return false;
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(length_);
        return true;
    }

    // The stream goes on in the next chunk, which must be an IDAT chunk too.
    bool nextImageChunk() {
        position_ += kChunkOverhead + length_;
        return readChunkHeader() && std::memcmp(type_, "IDAT", 4) == 0 && enterImageChunk();
    }

    const uint8_t* file_;
    size_t size_;
    size_t position_ = 0;
    uint32_t length_ = 0;
    const uint8_t* type_ = nullptr;
    z_stream stream_{};
    bool started_ = false;
    bool ended_ = false;
};

// --- Unfiltering. A row is unfiltered in place; `above` is the unfiltered row above it (zeros
// for the first row). Pixels are `Bytes` (3 or 4) wide; Sub, Average and Paeth depend on the
// pixel to the left, so they go a pixel at a time, with the channels side by side in 16-bit
// lanes. Row buffers carry spare bytes, since a 3-byte pixel is loaded as 4.

template <int Bytes>
__m128i loadPixel(const uint8_t* pixel) {
    int32_t value;
    std::memcpy(&value, pixel, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(value), _mm_setzero_si128());
}

// Adds the filtered bytes at `pixel` to the predictor and stores the result; returns it.
template <int Bytes>
__m128i storeSum(uint8_t* pixel, __m128i predictor) {
    const __m128i sum = _mm_and_si128(_mm_add_epi16(loadPixel<Bytes>(pixel), predictor), _mm_set1_epi16(0xFF));
    const int32_t value = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(pixel, &value, Bytes);
    return sum;
}

template <int Bytes>
void unfilterSub(uint8_t* row, const uint8_t*, size_t length) {
    __m128i left = _mm_setzero_si128();
    for (size_t x = 0; x < length; x += Bytes) left = storeSum<Bytes>(row + x, left);
}

void unfilterUp(uint8_t* row, const uint8_t* above, size_t length) {
    // Each byte depends only on the byte above: 16 at a time (the spare bytes take the overrun).
    for (size_t x = 0; x < length; x += 16) {
        const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), sum);
    }
}

template <int Bytes>
void unfilterAverage(uint8_t* row, const uint8_t* above, size_t length) {
    __m128i left = _mm_setzero_si128();
    for (size_t x = 0; x < length; x += Bytes) {
        const __m128i up = loadPixel<Bytes>(above + x);
        left = storeSum<Bytes>(row + x, _mm_srli_epi16(_mm_add_epi16(left, up), 1));
    }
}

__m128i absolute(__m128i value) { return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value)); }
__m128i select(__m128i mask, __m128i whenSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

// The Paeth predictor picks whichever of left (a), above (b) and above-left (c) lies nearest to
// a + b − c, preferring a, then b, on ties. Its distances are |b − c|, |a − c| and
// |a + b − 2c|; taking b over a only when b is strictly nearer, then c over the winner only
// when c is strictly nearer, gives the same preference.
template <int Bytes>
void unfilterPaeth(uint8_t* row, const uint8_t* above, size_t length) {
    __m128i left = _mm_setzero_si128();
    __m128i aboveLeft = _mm_setzero_si128();
    for (size_t x = 0; x < length; x += Bytes) {
        const __m128i up = loadPixel<Bytes>(above + x);
        const __m128i towardsUp = _mm_sub_epi16(up, aboveLeft);
        const __m128i towardsLeft = _mm_sub_epi16(left, aboveLeft);
        __m128i distanceLeft = absolute(towardsUp);
        const __m128i distanceUp = absolute(towardsLeft);
        const __m128i distanceCorner = absolute(_mm_add_epi16(towardsUp, towardsLeft));
        const __m128i upNearer = _mm_cmpgt_epi16(distanceLeft, distanceUp);
        __m128i predictor = select(upNearer, up, left);
        distanceLeft = _mm_min_epi16(distanceLeft, distanceUp);
        predictor = select(_mm_cmpgt_epi16(distanceLeft, distanceCorner), aboveLeft, predictor);
        left = storeSum<Bytes>(row + x, predictor);
        aboveLeft = up;
    }
}

using Unfilter = void (*)(uint8_t* row, const uint8_t* above, size_t length);
template <int Bytes>
constexpr Unfilter kUnfilters[] = {nullptr, unfilterSub<Bytes>, unfilterUp, unfilterAverage<Bytes>,
                                   unfilterPaeth<Bytes>};

// --- Into CG pixels: blue, green, red, alpha.

void storeRgba(const uint8_t* row, uint8_t* target, uint32_t width) {
    // Red and blue change places inside each 32-bit pixel; green and alpha stay.
    const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i outer = _mm_and_si128(source, redBlue);
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(outer, 16), _mm_srli_epi32(outer, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * x),
                         _mm_or_si128(_mm_andnot_si128(redBlue, source), swapped));
    }
    for (; x < width; ++x) {
        const uint8_t* pixel = row + 4 * x;
        uint8_t* out = target + 4 * x;
        out[0] = pixel[2], out[1] = pixel[1], out[2] = pixel[0], out[3] = pixel[3];
    }
}

void storeRgb(const uint8_t* row, uint8_t* target, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* pixel = row + 3 * x;
        uint8_t* out = target + 4 * x;
        out[0] = pixel[2], out[1] = pixel[1], out[2] = pixel[0], out[3] = 0xFF;
    }
}

template <int Bytes>
bool decodeRows(ImageData& data, uint32_t width, uint32_t height, uint8_t* pixels, size_t stride) {
    constexpr size_t kSpare = 16;
    const size_t length = size_t(width) * Bytes;
    // Each buffer holds a row's filter byte, then the row, then the spare bytes.
    std::vector<uint8_t> current(1 + length + kSpare), above(1 + length + kSpare);
    for (uint32_t y = 0; y < height; ++y) {
        if (!data.read(current.data(), 1 + length)) return false;
        const uint8_t filter = current[0];
        if (filter > kFilterPaeth) return false;
        if (filter != kFilterNone) kUnfilters<Bytes>[filter](current.data() + 1, above.data() + 1, length);
        (Bytes == 4 ? storeRgba : storeRgb)(current.data() + 1, pixels + y * stride, width);
        std::swap(current, above);
    }
    return data.finish();
}

}  // namespace

bool isPlainTruecolour(uint8_t bitDepth, uint8_t colourType, uint8_t interlaceMethod, bool hasTransparentColour) {
    return bitDepth == 8 && interlaceMethod == 0 &&
           (colourType == kColourTypeTruecolourAlpha || (colourType == kColourTypeTruecolour && !hasTransparentColour));
}

bool decodeTruecolour(const uint8_t* file, size_t size, uint32_t width, uint32_t height, bool withAlpha,
                      uint8_t* pixels, size_t stride) {
    ImageData data(file, size);
    if (!data.open()) return false;
    return withAlpha ? decodeRows<4>(data, width, height, pixels, stride)
                     : decodeRows<3>(data, width, height, pixels, stride);
}

#else

bool isPlainTruecolour(uint8_t, uint8_t, uint8_t, bool) { return false; }
bool decodeTruecolour(const uint8_t*, size_t, uint32_t, uint32_t, bool, uint8_t*, size_t) { return false; }

#endif

}  // namespace qnpng
