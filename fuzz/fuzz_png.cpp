// libFuzzer target: the PNG plug-in's own decoder of 8-bit truecolour pictures. The input is a
// whole PNG file; its header gives the size (at most 512 × 512 here, to keep runs fast) and
// whether the picture has alpha, as the plug-in's preload would, and the image data are decoded
// into a CG of exactly that size, so AddressSanitizer sees any write past it. The chunks' CRCs
// are set right first (as far as the chunks fit the file), so that mutations reach the inflating
// and unfiltering rather than stopping at the checksum.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qnpng/png_truecolour.h"

namespace {

constexpr uint32_t kLargestSide = 512;
constexpr size_t kHeaderEnd = 33;  // signature, IHDR length, type, 13 data bytes, CRC

uint32_t readBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(value >> shift);
}

void appendChunk(std::string& out, const char* type, const std::string& body) {
    appendBigEndian(out, uint32_t(body.size()));
    const std::string typed = type + body;
    out += typed;
    appendBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A 3 × 2 RGBA picture whose rows use the Sub and Paeth filters.
std::string seedPicture() {
    std::string raw;
    for (char filter : {1, 4}) {
        raw += filter;
        for (int i = 0; i < 12; ++i) raw += char(i * 21 + filter);
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf packedSize = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(packedSize);
    std::string header;
    appendBigEndian(header, 3);
    appendBigEndian(header, 2);
    header += std::string("\x08\x06\0\0\0", 5);
    std::string file = "\x89PNG\r\n\x1a\n";
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", packed);
    appendChunk(file, "IEND", "");
    return file;
}

}  // namespace

// Each corpus folder named on the command line gets the seed picture when it lacks it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* argument = (*argv)[i];
        if (argument[0] == '-' || !std::filesystem::is_directory(argument)) continue;
        const std::filesystem::path seed = std::filesystem::path(argument) / "rgba.png";
        if (!std::filesystem::exists(seed)) std::ofstream(seed, std::ios::binary) << seedPicture();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderEnd || std::memcmp(data + 12, "IHDR", 4) != 0) return 0;
    const uint32_t width = readBigEndian(data + 16);
    const uint32_t height = readBigEndian(data + 20);
    const uint8_t bitDepth = data[24];
    const uint8_t colourType = data[25];
    const uint8_t interlace = data[28];
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return 0;
    if (!qnpng::isPlainTruecolour(bitDepth, colourType, interlace, false)) return 0;
    std::vector<uint8_t> file(data, data + size);
    for (size_t at = 8; file.size() - at >= 12;) {
        const uint32_t length = readBigEndian(&file[at]);
        if (length > file.size() - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, &file[at + 4], length + 4));
        for (int k = 0; k < 4; ++k) file[at + 8 + length + k] = uint8_t(crc >> (24 - 8 * k));
        at += 12 + size_t(length);
    }
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> pixels(stride * height);
    // The checked copy lies in a heap block of exactly the input's size as well.
    qnpng::decodeTruecolour(file.data(), file.size(), width, height, colourType == 6, pixels.data(), stride);
    return 0;
}
