#include "graphics/decode_gif.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr int kMaxSide = 8192;
constexpr size_t kScreenDescriptorEnd = 13;  // signature (6) and logical screen descriptor (7)
constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kColourBits = 0x00FFFFFF;

constexpr uint8_t kImageIntroducer = ',';
constexpr uint8_t kExtensionIntroducer = '!';
constexpr uint8_t kTrailer = ';';
constexpr uint8_t kGraphicControlLabel = 0xF9;

constexpr uint8_t kColourTableFlag = 0x80;
constexpr uint8_t kInterlaceFlag = 0x40;
constexpr uint8_t kTransparencyFlag = 0x01;

// Interlaced images store every 8th row from row 0, every 8th from row 4, every 4th from row 2,
// then every 2nd from row 1.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

// Sequential reading that fails, rather than reads on, at the end of the file.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    bool has(size_t count) const { return size - position >= count; }
    bool byte(uint8_t& value) {
        if (!has(1)) return false;
        value = data[position++];
        return true;
    }
    const uint8_t* take(size_t count) {
        if (!has(count)) return nullptr;
        position += count;
        return data + position - count;
    }
};

// A colour table of 2^(bits+1) RGB entries as opaque CG pixels; indices the table does not
// reach (and every index when a picture has no table at all) stay opaque black.
bool readColourTable(ByteReader& reader, uint8_t packed, uint32_t palette[256]) {
    const size_t count = size_t(2) << (packed & 7);
    const uint8_t* entries = reader.take(count * 3);
    if (!entries) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rgb = entries + i * 3;
        palette[i] = kOpaqueBlack | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return true;
}

// The data sub-blocks that follow a block, up to the empty one that ends them; appended to
// `data` when it is given, else skipped.
bool readSubBlocks(ByteReader& reader, std::vector<uint8_t>* data) {
    for (;;) {
        uint8_t length = 0;
        if (!reader.byte(length)) return false;
        if (length == 0) return true;
        const uint8_t* block = reader.take(length);
        if (!block) return false;
        if (data) data->insert(data->end(), block, block + length);
    }
}

// One image as it is decoded: pixels arrive in file order and are gathered a row at a time;
// each full row goes to its place in the picture (interlaced or not) and, for the image that
// is drawn, into the CG, clipped to it.
struct ImageRows {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    CgBuffer* target = nullptr;  // none: decoded only
    uint32_t palette[256];
    int transparentIndex = -1;

    std::vector<uint8_t> row;
    int filled = 0;  // pixels of the current row
    int rowsDone = 0;
    int pass = 0;
    int y = 0;  // the image row the current file row lands on

    bool complete() const { return rowsDone >= height || width == 0; }

    void put(const uint8_t* indices, size_t count) {
        while (count > 0 && !complete()) {
            const size_t taken = std::min(count, size_t(width - filled));
            std::memcpy(row.data() + filled, indices, taken);
            filled += int(taken);
            indices += taken;
            count -= taken;
            if (filled == width) finishRow();
        }
    }

    void finishRow() {
        if (target) drawRow();
        filled = 0;
        ++rowsDone;
        if (!interlaced) {
            ++y;
            return;
        }
        y += kPassStep[pass];
        while (y >= height && pass < 3) y = kPassStart[++pass];
    }

    void drawRow() {
        const int cgY = top + y;
        if (cgY >= target->height) return;
        const int count = std::min(width, target->width - left);
        uint8_t* out = target->pixels + (size_t(cgY) * size_t(target->width) + size_t(left)) * 4;
        for (int x = 0; x < count; ++x) {
            const uint32_t colour = palette[row[size_t(x)]];
            writeU32(out + size_t(x) * 4, row[size_t(x)] == transparentIndex ? colour & kColourBits : colour);
        }
    }
};

// GIF's LZW: codes of codeBits bits, least significant bit first. The code size grows when
// the next free code no longer fits; at 12 bits the table stays full (no new entries) until
// the encoder sends a clear code. Succeeds when the image received all its pixels; the end
// code, or the end of the data, before that is a failure.
bool decodeLzw(const std::vector<uint8_t>& stream, int minCodeSize, ImageRows& image) {
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t stack[kMaxCodes + 1];
    for (int code = 0; code < clearCode; ++code) suffix[code] = uint8_t(code);

    int codeBits = minCodeSize + 1;
    int nextCode = endCode + 1;
    int previous = -1;
    uint8_t firstByte = 0;
    const size_t totalBits = stream.size() * 8;
    size_t bitPosition = 0;
    while (!image.complete()) {
        if (totalBits - bitPosition < size_t(codeBits)) return false;
        // A code spans at most three bytes; bytes past the end read as 0 and are masked away.
        const size_t at = bitPosition / 8;
        uint32_t bits = stream[at];
        if (at + 1 < stream.size()) bits |= uint32_t(stream[at + 1]) << 8;
        if (at + 2 < stream.size()) bits |= uint32_t(stream[at + 2]) << 16;
        const int code = int(bits >> (bitPosition % 8)) & ((1 << codeBits) - 1);
        bitPosition += size_t(codeBits);

        if (code == clearCode) {
            codeBits = minCodeSize + 1;
            nextCode = endCode + 1;
            previous = -1;
            continue;
        }
        if (code == endCode) return false;
        // Only codes already in the table may come, and the one about to be made, which
        // stands for the previous string followed by its own first byte.
        if (code > nextCode || (previous < 0 && code >= clearCode)) return false;

        int depth = 0;
        int string = code;
        if (code == nextCode) {
            stack[depth++] = firstByte;
            string = previous;
        }
        while (string >= clearCode) {
            stack[depth++] = suffix[string];
            string = prefix[string];
        }
        firstByte = uint8_t(string);
        stack[depth++] = firstByte;
        std::reverse(stack, stack + depth);
        image.put(stack, size_t(depth));

        if (previous >= 0 && nextCode < kMaxCodes) {
            prefix[nextCode] = uint16_t(previous);
            suffix[nextCode] = firstByte;
            ++nextCode;
            if (nextCode == 1 << codeBits && codeBits < kMaxCodeBits) ++codeBits;
        }
        previous = code;
    }
    return true;
}

struct GifState {
    ByteReader reader;
    DecodedImage& out;
    uint32_t globalPalette[256];
    bool imageDrawn = false;
    int transparentIndex = -1;  // from the last graphic control extension
};

bool readImage(GifState& gif) {
    const uint8_t* descriptor = gif.reader.take(9);
    if (!descriptor) return false;
    ImageRows image;
    image.left = readU16(descriptor);
    image.top = readU16(descriptor + 2);
    image.width = readU16(descriptor + 4);
    image.height = readU16(descriptor + 6);
    const uint8_t packed = descriptor[8];
    image.interlaced = (packed & kInterlaceFlag) != 0;
    std::copy(gif.globalPalette, gif.globalPalette + 256, image.palette);
    if (packed & kColourTableFlag) {
        std::fill(image.palette, image.palette + 256, kOpaqueBlack);
        if (!readColourTable(gif.reader, packed, image.palette)) return false;
    }
    uint8_t minCodeSize = 0;
    if (!gif.reader.byte(minCodeSize) || minCodeSize < 2 || minCodeSize > 8) return false;
    std::vector<uint8_t> stream;
    if (!readSubBlocks(gif.reader, &stream)) return false;

    if (!gif.imageDrawn) {
        gif.imageDrawn = true;
        // The CG was cleared when it was made, so the area around the image is already 0.
        // An image lying wholly outside the screen is decoded but leaves no pixel.
        if (image.left < gif.out.cg.width && image.top < gif.out.cg.height) image.target = &gif.out.cg;
        image.transparentIndex = gif.transparentIndex;
        gif.out.hasAlpha = gif.transparentIndex >= 0;
    }
    image.row.resize(size_t(image.width));
    return decodeLzw(stream, minCodeSize, image);
}

bool readExtension(GifState& gif) {
    uint8_t label = 0;
    if (!gif.reader.byte(label)) return false;
    std::vector<uint8_t> body;
    if (!readSubBlocks(gif.reader, label == kGraphicControlLabel ? &body : nullptr)) return false;
    if (label != kGraphicControlLabel) return true;
    // packed fields, delay (2 bytes), transparent index
    if (body.size() < 4) return false;
    gif.transparentIndex = (body[0] & kTransparencyFlag) ? body[3] : -1;
    return true;
}

bool readBlocks(GifState& gif) {
    for (;;) {
        uint8_t introducer = 0;
        if (!gif.reader.byte(introducer)) return false;
        if (introducer == kTrailer) return true;
        bool read = false;
        if (introducer == kImageIntroducer) read = readImage(gif);
        if (introducer == kExtensionIntroducer) read = readExtension(gif);
        if (!read) return false;
    }
}

}  // namespace

int decodeGif(const uint8_t* data, size_t size, DecodedImage& out) {
    if (size < kScreenDescriptorEnd || std::memcmp(data, "GIF8", 4) != 0 || (data[4] != '7' && data[4] != '9') ||
        data[5] != 'a')
        return reportError(ErrorCode::GifUnreadable, Severity::Stop, out.fileName);
    const int width = readU16(data + 6);
    const int height = readU16(data + 8);
    if (width > kMaxSide || height > kMaxSide)
        return reportError(ErrorCode::PictureTooLarge, Severity::Stop, out.fileName);
    if (allocateCg(&out.cg, width, height, true) != 0) return -1;
    out.hasAlpha = false;

    GifState gif{ByteReader{data, size, kScreenDescriptorEnd}, out, {}};
    std::fill(gif.globalPalette, gif.globalPalette + 256, kOpaqueBlack);
    const uint8_t packed = data[10];
    if ((packed & kColourTableFlag) && !readColourTable(gif.reader, packed, gif.globalPalette))
        return reportError(ErrorCode::GifUnreadable, Severity::Stop, out.fileName);
    if (!readBlocks(gif)) return reportError(ErrorCode::GifUnreadable, Severity::Stop, out.fileName);
    return 0;
}

}  // namespace qn
