/*
 * Turns a CG (blue, green, red, alpha pixels, top row first) into BMP, JPEG or PNG file bytes. BMP
 * headers and rows are written by hand with little-endian helpers. JPEG goes through libjpeg into
 * a memory buffer, and a jumping error manager turns a libjpeg error into a false result. PNG is
 * handed to the PNG plug-in with an output buffer sized by encoderBufferSize. Each of the three
 * encoders returns a byte vector and leaves writing the file to its caller.
 */
#include "graphics/picture_encoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "graphics/jpeg_errors.h"
#include "resource/codec_libraries.h"

namespace qn {

namespace {

// The 14-byte file header plus the 40-byte information header; also the pixel data offset written
// at byte 10.
constexpr uint32_t kBmpHeaderSize = 54;

// Little-endian: the low byte goes first.
void putU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Between setjmp and the end only plain locals live, so a jump skips no destructor. The rows are
// turned into red, green, blue one at a time in `row`.
bool compressJpeg(jpeg_compress_struct& info, JumpingErrorManager& errors, const CgBuffer& picture, int quality,
                  uint8_t* row, unsigned char** out, unsigned long* outSize) {
    // setjmp returns nonzero when libjpeg's error exit jumps back through errors.resume, so it
    // must come before every libjpeg call; in both outcomes the caller destroys `info`.
    if (setjmp(errors.resume)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables baseline-compatible.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Each pixel's B, G, R, A bytes at x*4 become R, G, B at x*3 to match JCS_RGB; alpha is
    // dropped.
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* source = picture.pixels + size_t(y) * size_t(picture.stride());
        for (int x = 0; x < picture.width; ++x) {
            row[x * 3] = source[x * 4 + 2];
            row[x * 3 + 1] = source[x * 4 + 1];
            row[x * 3 + 2] = source[x * 4];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> encodeBmp(const CgBuffer& picture) {
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16.
    const size_t rowBytes = (size_t(picture.width) * 3 + 3) & ~size_t(3);
    const size_t dataSize = rowBytes * size_t(picture.height);
    // Zero-filled, so the padding and every header field not set below stay 0.
    std::vector<uint8_t> bytes(kBmpHeaderSize + dataSize, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    putU32(bytes, 10, kBmpHeaderSize);
    putU32(bytes, 14, 40);
    putU32(bytes, 18, static_cast<uint32_t>(picture.width));
    // A positive height marks the rows as stored bottom up.
    putU32(bytes, 22, static_cast<uint32_t>(picture.height));
    putU16(bytes, 26, 1);
    putU16(bytes, 28, 24);
    putU32(bytes, 34, static_cast<uint32_t>(dataSize));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* source = picture.pixels + size_t(y) * size_t(picture.stride());
        // Picture row y goes to file row height - 1 - y.
        uint8_t* target = bytes.data() + kBmpHeaderSize + size_t(picture.height - 1 - y) * rowBytes;
        // BMP stores blue, green, red in the CG's own order, so the first three bytes are copied
        // and alpha is skipped.
        for (int x = 0; x < picture.width; ++x) std::memcpy(target + x * 3, source + x * 4, 3);
    }
    return bytes;
}

std::vector<uint8_t> encodeJpeg(const CgBuffer& picture, int quality) {
    jpeg_compress_struct info{};
    JumpingErrorManager errors{};
    errors.install(info);
    // One reusable RGB row, owned here so it is freed even when libjpeg jumps out.
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool done = compressJpeg(info, errors, picture, quality, row.data(), &out, &outSize);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes;
    if (done && out) bytes.assign(out, out + outSize);
    // Frees the buffer jpeg_mem_dest allocated, including a partial one after a failure;
    // free(nullptr) does nothing.
    std::free(out);
    return bytes;
}

size_t encoderBufferSize(const CgBuffer& picture) {
    // For 1000 × 1000 this gives 4,800,000 bytes; for 300 × 200 only 288,000, so the 1 MiB floor
    // applies.
    const double scaled = 1.2 * double(picture.width) * double(picture.height) * 4.0;
    return std::max<size_t>(size_t(1) << 20, static_cast<size_t>(scaled));
}

std::vector<uint8_t> encodePng(const CgBuffer& picture, bool withAlpha, int level) {
    if (!codecs.png.save) return {};
    std::vector<uint8_t> bytes(encoderBufferSize(picture));
    const uint32_t written =
        codecs.png.save(picture.pixels, picture.width, picture.height, picture.stride(), withAlpha ? 1 : 0, level,
                        bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Shrinks to the size the plug-in reports; 0 leaves the vector empty, which callers treat as
    // failure.
    bytes.resize(written);
    return bytes;
}

}  // namespace qn
