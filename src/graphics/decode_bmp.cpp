#include "graphics/decode_bmp.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr size_t kFileHeaderSize = 14;
// Every field read here lies in the first 40 bytes of the info header; the longer headers of
// later Windows versions only add fields after them. The palette follows the info header at
// whatever size that header gives itself.
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kLowestPixelOffset = 11;
constexpr int32_t kMaxSide = 8192;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct BmpHeader {
    uint32_t pixelOffset;
    uint32_t infoSize;
    uint32_t width;  // unsigned: a negative width counts as too large
    int32_t height;  // negative: rows stored top first
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t paletteSize;
};

BmpHeader readHeader(const uint8_t* data) {
    const uint8_t* info = data + kFileHeaderSize;
    return BmpHeader{readU32(data + 10), readU32(info),      readU32(info + 4), readI32(info + 8),
                     readU16(info + 14), readU32(info + 16), readU32(info + 32)};
}

// A row routine turns the first `count` pixels of a file row into CG pixels.
using RowRoutine = void (*)(const uint8_t* source, int count, int bits, const uint32_t* palette, uint8_t* target);

// 1, 4 and 8 bits: indices packed from the high bits of each byte down.
void paletteRow(const uint8_t* source, int count, int bits, const uint32_t* palette, uint8_t* target) {
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < count; ++x) {
        const unsigned bit = unsigned(x) * unsigned(bits);
        const unsigned index = (source[bit / 8] >> (8 - bits - bit % 8)) & mask;
        writeU32(target + size_t(x) * 4, palette[index]);
    }
}

void bgrRow(const uint8_t* source, int count, int, const uint32_t*, uint8_t* target) {
    for (int x = 0; x < count; ++x, source += 3, target += 4) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        target[3] = 255;
    }
}

void bgraRow(const uint8_t* source, int count, int, const uint32_t*, uint8_t* target) {
    std::memcpy(target, source, size_t(count) * 4);
}

struct RowFormat {
    uint16_t bitsPerPixel;
    RowRoutine routine;
};

constexpr RowFormat kRowFormats[] = {
    {1, paletteRow}, {4, paletteRow}, {8, paletteRow}, {24, bgrRow}, {32, bgraRow},
};

// The palette as CG pixels, each made opaque. A header size of 0 means the full 2^bits entries;
// entries the header does not give, or the file does not hold, are opaque black.
void readPalette(const uint8_t* data, size_t size, const BmpHeader& header, uint32_t palette[256]) {
    std::fill(palette, palette + 256, kOpaqueBlack);
    if (header.bitsPerPixel > 8) return;
    const uint32_t fullSize = 1u << header.bitsPerPixel;
    const uint32_t count = header.paletteSize == 0 ? fullSize : std::min(header.paletteSize, fullSize);
    const size_t start = kFileHeaderSize + size_t(header.infoSize);
    for (uint32_t i = 0; i < count && start + size_t(i) * 4 + 4 <= size; ++i)
        palette[i] = readU32(data + start + size_t(i) * 4) | kOpaqueBlack;
}

}  // namespace

int decodeBmp(const uint8_t* data, size_t size, DecodedImage& out) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return reportError(ErrorCode::BitmapWithoutSignature, Severity::Stop, out.fileName);
    // A file too short to hold its own headers cannot place its pixels anywhere.
    if (size < kFileHeaderSize + kInfoHeaderSize)
        return reportError(ErrorCode::BitmapPixelOffset, Severity::Stop, out.fileName);
    const BmpHeader header = readHeader(data);
    if (header.pixelOffset < kLowestPixelOffset)
        return reportError(ErrorCode::BitmapPixelOffset, Severity::Stop, out.fileName);
    if (header.width > uint32_t(kMaxSide) || header.height > kMaxSide)
        return reportError(ErrorCode::PictureTooLarge, Severity::Stop, out.fileName);
    if (header.height < 0) return reportError(ErrorCode::BitmapTopDown, Severity::Stop, out.fileName);

    const int width = int(header.width);
    const int height = header.height;
    if (allocateCg(&out.cg, width, height, true) != 0) return -1;
    const int bits = header.bitsPerPixel;
    if ((bits == 4 || bits == 8) && header.compression != 0)
        return reportError(ErrorCode::BitmapCompressed, Severity::Stop, out.fileName);
    out.hasAlpha = bits == 32;

    const RowFormat* format = std::find_if(std::begin(kRowFormats), std::end(kRowFormats),
                                           [bits](const RowFormat& f) { return f.bitsPerPixel == bits; });
    // Other depths have no decoder: the picture stays cleared.
    if (format == std::end(kRowFormats)) return 0;
    uint32_t palette[256];
    readPalette(data, size, header, palette);

    // File rows are padded to a multiple of 4 bytes and stored bottom row first. A row cut off
    // by the end of the file gives the pixels whose bits it still holds.
    const size_t rowBytes = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    for (int row = 0; row < height; ++row) {
        const size_t start = size_t(header.pixelOffset) + size_t(row) * rowBytes;
        if (start >= size) break;
        const size_t available = std::min(rowBytes, size - start);
        const int count = int(std::min(size_t(width), available * 8 / size_t(bits)));
        uint8_t* target = out.cg.pixels + size_t(height - 1 - row) * size_t(width) * 4;
        format->routine(data + start, count, bits, palette, target);
    }
    return 0;
}

}  // namespace qn
