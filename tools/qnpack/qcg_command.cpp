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

#include <cstdio>

#include "base/little_endian.h"
#include "commands.h"
#include "console.h"
#include "file_io.h"

namespace qn::qnpack {

namespace {

constexpr size_t kQcgHeaderSize = 56;
constexpr uint32_t kMaxSide = 8192;
enum QcgMethod : int { kMethodStored = 0, kMethodZlib = 1, kMethodSnappy = 2 };

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // CG order
};

bool decodePng(const std::string& path, const std::vector<uint8_t>& file, Picture& picture) {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, file.data(), file.size());
    spng_ihdr header{};
    size_t size = 0;
    int result = spng_get_ihdr(context, &header);
    bool tooLarge = result == 0 && (header.width > kMaxSide || header.height > kMaxSide);
    if (result == 0 && !tooLarge) result = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    if (result == 0 && !tooLarge) {
        picture.pixels.resize(size);
        result = spng_decode_image(context, picture.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    spng_ctx_free(context);
    if (tooLarge) {
        complain("'%s' is %u x %u pixels; a CG is at most 8192 on each side", path.c_str(), header.width,
                 header.height);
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
        case kMethodStored:
            packed.assign(part, part + size);
            return true;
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
    std::vector<uint8_t> file;
    Picture picture;
    if (!readWholeFile(png, file) || !decodePng(png, file, picture)) return kExitFailure;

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
