// qnpack qcg: converts a PNG picture into the engine's own .qcg format. The picture is stored
// as CG pixels (blue, green, red, alpha, top row first) in two parts, the first rows and the
// rest, so that the run time can unpack both at once on two workers.
//
//   0  "QCG\0"         16  method        32  part 1 unpacked size   48  part 2 unpacked size
//   4  width           20  12 reserved   36  part 1 packed size     52  part 2 packed size
//   8  height                            40  8 reserved             56  part 1, then part 2
//  12  reserved
#include <snappy-c.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../plugins/codec_exports.h"
#include "base/little_endian.h"
#include "commands.h"
#include "console.h"
#include "file_io.h"

namespace qn::qnpack {

namespace {

constexpr size_t kQcgHeaderSize = 56;
enum QcgMethod : int { kMethodStored = 0, kMethodZlib = 1, kMethodSnappy = 2 };

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // CG order
};

// Hands the decoder the PNG's own chunks as it asks for them and skips the others: ancillary
// chunks (texts, profiles, dates) other than the transparency that the picture needs. The decoder
// holds each chunk it is given whole, so a file with a gigabyte of text would otherwise cost a
// gigabyte; the run time reads such chunks in place in the file's bytes and ignores them too.
struct PictureChunks {
    std::FILE* file = nullptr;
    uint64_t passLeft = 8;  // bytes still to be passed on as they are: first the signature
    uint8_t header[8] = {};
    size_t headerLeft = 0;  // bytes of a passed chunk's header not yet handed over

    static int read(spng_ctx*, void* user, void* into, size_t length) {
        auto& self = *static_cast<PictureChunks*>(user);
        auto* out = static_cast<uint8_t*>(into);
        while (length > 0) {
            if (self.headerLeft > 0) {
                const size_t count = std::min(self.headerLeft, length);
                std::memcpy(out, self.header + sizeof self.header - self.headerLeft, count);
                self.headerLeft -= count, out += count, length -= count;
            } else if (self.passLeft > 0) {
                const size_t count = static_cast<size_t>(std::min<uint64_t>(self.passLeft, length));
                if (std::fread(out, 1, count, self.file) != count) return SPNG_IO_EOF;
                self.passLeft -= count, out += count, length -= count;
            } else {
                if (std::fread(self.header, 1, sizeof self.header, self.file) != sizeof self.header) return SPNG_IO_EOF;
                const uint64_t dataAndCrc = uint64_t{readU32BigEndian(self.header)} + 4;
                const bool ancillary = (self.header[4] & 0x20) != 0;
                if (ancillary && std::memcmp(self.header + 4, "tRNS", 4) != 0) {
                    if (fseeko(self.file, static_cast<off_t>(dataAndCrc), SEEK_CUR) != 0) return SPNG_IO_ERROR;
                    continue;
                }
                self.headerLeft = sizeof self.header;
                self.passLeft = dataAndCrc;
            }
        }
        return 0;
    }

    static uint32_t readU32BigEndian(const uint8_t* p) {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
};

bool decodePng(const std::string& path, Picture& picture) {
    PictureChunks chunks;
    chunks.file = std::fopen(path.c_str(), "rb");
    if (!chunks.file) {
        complain("cannot open '%s': %s", path.c_str(), std::strerror(errno));
        return false;
    }
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_stream(context, PictureChunks::read, &chunks);
    spng_ihdr header{};
    size_t size = 0;
    int result = spng_get_ihdr(context, &header);
    const auto maxSide = static_cast<uint32_t>(kQnpngMaxSide);
    bool tooLarge = result == 0 && (header.width > maxSide || header.height > maxSide);
    if (result == 0 && !tooLarge) result = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    if (result == 0 && !tooLarge) {
        picture.pixels.resize(size);
        result = spng_decode_image(context, picture.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    spng_ctx_free(context);
    std::fclose(chunks.file);
    if (tooLarge) {
        complain("'%s' is %u x %u pixels; a CG is at most %u on each side", path.c_str(), header.width, header.height,
                 maxSide);
        return false;
    }
    if (result != 0) {
        complain("cannot decode '%s': %s", path.c_str(), spng_strerror(result));
        return false;
    }
    picture.width = header.width;
    picture.height = header.height;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) std::swap(picture.pixels[i], picture.pixels[i + 2]);
    return true;
}

// Packs one part with the method's codec; false when the codec fails.
bool packPart(int method, const uint8_t* part, size_t size, std::vector<uint8_t>& packed) {
    switch (method) {
        case kMethodStored: packed.assign(part, part + size); return true;
        case kMethodZlib: {
            uLongf length = compressBound(size);
            packed.resize(length);
            if (compress2(packed.data(), &length, part, size, 9) != Z_OK) return false;
            packed.resize(length);
            return true;
        }
        case kMethodSnappy: {
            size_t length = snappy_max_compressed_length(size);
            packed.resize(length);
            if (snappy_compress(reinterpret_cast<const char*>(part), size, reinterpret_cast<char*>(packed.data()),
                                &length) != SNAPPY_OK)
                return false;
            packed.resize(length);
            return true;
        }
    }
    return false;
}

}  // namespace

int convertToQcg(const std::string& png, const std::string& output, int method) {
    Picture picture;
    if (!decodePng(png, picture)) return kExitFailure;

    // The first half of the rows (rounded up) is part 1, the rest part 2.
    size_t rowBytes = size_t{picture.width} * 4;
    size_t firstSize = (picture.height + 1) / 2 * rowBytes;
    size_t secondSize = picture.pixels.size() - firstSize;
    std::vector<uint8_t> first, second;
    if (!packPart(method, picture.pixels.data(), firstSize, first) ||
        !packPart(method, picture.pixels.data() + firstSize, secondSize, second)) {
        complain("cannot compress '%s'", png.c_str());
        return kExitFailure;
    }

    uint8_t header[kQcgHeaderSize] = {'Q', 'C', 'G', '\0'};
    writeU32(header + 4, picture.width);
    writeU32(header + 8, picture.height);
    writeU32(header + 16, static_cast<uint32_t>(method));
    writeU32(header + 32, static_cast<uint32_t>(firstSize));
    writeU32(header + 36, static_cast<uint32_t>(first.size()));
    writeU32(header + 48, static_cast<uint32_t>(secondSize));
    writeU32(header + 52, static_cast<uint32_t>(second.size()));
    PendingOutput out(output);
    if (!out.isOpen()) return kExitFailure;
    out.write(header);
    out.write(first);
    out.write(second);
    if (!out.commit()) return kExitFailure;
    std::printf("%s: %u x %u, %zu bytes of pixels in %zu\n", output.c_str(), picture.width, picture.height,
                picture.pixels.size(), first.size() + second.size());
    return 0;
}

}  // namespace qn::qnpack
