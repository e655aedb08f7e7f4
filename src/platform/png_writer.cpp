/*
 * Converts a BGRA picture into a tightly packed RGBA buffer, then encodes that buffer with libspng
 * directly into the file at `path`. Every failure goes through one helper that returns false and
 * fills `why` when it is given. A file that was opened but not fully written is removed before
 * returning.
 */
#include "platform/png_writer.h"

#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qn {

bool writePng(const std::string& path, const PictureView& picture, bool opaque, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return fail("the picture is empty");
    std::vector<uint8_t> rgba;
    try {
        rgba.resize(size_t(picture.width) * picture.height * 4);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* source = picture.pixels + size_t(y) * picture.stride;
        // Source rows advance by `stride`, which may be wider than the pixels; target rows are
        // packed, so the buffer is exactly width * height * 4 bytes, the size handed to the
        // encoder.
        uint8_t* target = rgba.data() + size_t(y) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x) {
            // Bytes 0 and 2 swap places: source blue becomes target byte 2, and source red becomes
            // target byte 0.
            target[4 * x + 0] = source[4 * x + 2];
            target[4 * x + 1] = source[4 * x + 1];
            target[4 * x + 2] = source[4 * x + 0];
            target[4 * x + 3] = opaque ? 255 : source[4 * x + 3];
        }
    }
    // Cleared so that a failing fopen reports its own errno rather than a stale one.
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(std::strerror(errno));
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(context, file);
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(picture.width);
    header.height = static_cast<uint32_t>(picture.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(context, &header);
    int result = spng_encode_image(context, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(context);
    // A full disk shows only when the buffered rest is written out.
    const bool closed = std::fclose(file) == 0;
    if (result == 0 && closed) return true;
    // A clean encode followed by a failed close, or an I/O error from libspng, leaves its cause in
    // errno; any other result code gets libspng's own message.
    const bool systemError = result == 0 || result == SPNG_IO_ERROR;
    const std::string reason = systemError ? std::strerror(errno) : spng_strerror(result);
    std::remove(path.c_str());
    return fail(reason);
}

}  // namespace qn
