// QNPNG: PNG decoding into CG pixels and encoding from them, with libspng; plain 8-bit
// truecolour pictures, the common case, go through the faster decoder of png_truecolour.h.
#include <spng.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec_exports.h"
#include "png_truecolour.h"

namespace {

// Ancillary chunks are kept in memory while reading; a picture's own chunks never need more.
constexpr size_t kChunkCacheLimit = 64u << 20;

// The decode that lives from PRELOAD to END. Each thread has its own, so decodes on different
// threads never meet; the record is trivially destructible, so a thread ending without END
// only leaks its context.
struct PngDecode {
    spng_ctx* context = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Decoded by the truecolour decoder rather than by libspng; with or without alpha.
    bool plainTruecolour = false;
    bool withAlpha = false;
};
thread_local PngDecode decode;

void endDecode() {
    spng_ctx_free(decode.context);
    decode = PngDecode{};
}

int32_t refuse() {
    endDecode();
    return qn::kQnpngRefused;
}

// libspng gives red, green, blue, alpha; CG pixels are blue, green, red, alpha.
void swapRedBlue(uint8_t* row, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
}

// Encoded bytes go straight into the caller's buffer; running out of room ends the encode.
struct OutputBuffer {
    uint8_t* data;
    size_t capacity;
    size_t used;
};

int writeToBuffer(spng_ctx*, void* user, void* source, size_t length) {
    auto* buffer = static_cast<OutputBuffer*>(user);
    if (length > buffer->capacity - buffer->used) return SPNG_IO_ERROR;
    std::memcpy(buffer->data + buffer->used, source, length);
    buffer->used += length;
    return 0;
}

// Encodes rows converted from CG pixels; returns SPNG_EOI once the last row is written.
int encodeRows(spng_ctx* context, const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
               bool withAlpha) {
    int result = spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    if (result != 0) return result;
    const size_t channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> row(width * channels);
    for (uint32_t y = 0; y < height && result == 0; ++y) {
        const uint8_t* source = pixels + y * stride;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* target = row.data() + x * channels;
            target[0] = source[4 * x + 2];
            target[1] = source[4 * x + 1];
            target[2] = source[4 * x + 0];
            if (withAlpha) target[3] = source[4 * x + 3];
        }
        result = spng_encode_row(context, row.data(), row.size());
    }
    return result;
}

}  // namespace

QN_CODEC_EXPORT int32_t QNPNG_PRELOAD(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                                      int32_t* noAlpha) {
    endDecode();
    *width = 0;
    *height = 0;
    *noAlpha = 0;
    decode.context = spng_ctx_new(0);
    if (!decode.context) return qn::kQnpngRefused;
    // No chunk can be longer than the file that holds it.
    spng_set_chunk_limits(decode.context, size, kChunkCacheLimit);
    spng_ihdr header{};
    if (spng_set_png_buffer(decode.context, data, size) != 0 || spng_get_ihdr(decode.context, &header) != 0) {
        return refuse();
    }
    if (header.width > uint32_t(qn::kQnpngMaxSide) || header.height > uint32_t(qn::kQnpngMaxSide)) {
        endDecode();
        return qn::kQnpngTooLarge;
    }
    // A tRNS chunk gives grey, truecolour and palette pictures their transparency.
    spng_trns transparency{};
    int trnsResult = spng_get_trns(decode.context, &transparency);
    if (trnsResult != 0 && trnsResult != SPNG_ECHUNKAVAIL) return refuse();
    bool alphaChannel =
        header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    decode.data = data;
    decode.size = size;
    decode.width = header.width;
    decode.height = header.height;
    decode.plainTruecolour =
        qnpng::isPlainTruecolour(header.bit_depth, header.color_type, header.interlace_method, trnsResult == 0);
    decode.withAlpha = alphaChannel;
    *width = int32_t(header.width);
    *height = int32_t(header.height);
    *noAlpha = !alphaChannel && trnsResult != 0;
    return 0;
}

// The flag from PRELOAD needs no use here: pictures without alpha decode with alpha 255.
QN_CODEC_EXPORT int32_t QNPNG_LOAD(int32_t, uint8_t* pixels, int32_t height, int32_t stride) {
    const size_t rowBytes = size_t(decode.width) * 4;
    if (!decode.context || height < 0 || uint32_t(height) != decode.height || stride < 0 || size_t(stride) < rowBytes) {
        return qn::kQnpngRefused;
    }
    if (decode.plainTruecolour) {
        return qnpng::decodeTruecolour(decode.data, decode.size, decode.width, decode.height, decode.withAlpha, pixels,
                                       size_t(stride))
                   ? 0
                   : qn::kQnpngRefused;
    }
    int result =
        spng_decode_image(decode.context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    // Interlaced pictures deliver each row several times, a pass at a time, so every call is
    // given the whole output row its pixels belong to.
    while (result == 0) {
        spng_row_info info{};
        result = spng_get_row_info(decode.context, &info);
        if (result == 0) {
            result = spng_decode_row(decode.context, pixels + size_t(info.row_num) * size_t(stride), rowBytes);
        }
    }
    if (result != SPNG_EOI) return qn::kQnpngRefused;
    for (uint32_t y = 0; y < decode.height; ++y) {
        swapRedBlue(pixels + size_t(y) * size_t(stride), decode.width);
    }
    return 0;
}

QN_CODEC_EXPORT void QNPNG_END() { endDecode(); }

QN_CODEC_EXPORT uint32_t QNPNG_SAVE(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                    int32_t withAlpha, int32_t level, uint8_t* out, uint32_t outCapacity) {
    if (width <= 0 || height <= 0 || width > qn::kQnpngMaxSide || height > qn::kQnpngMaxSide || stride < width * 4 ||
        level < 0 || level > 9) {
        return 0;
    }
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!context) return 0;
    OutputBuffer buffer{out, outCapacity, 0};
    spng_ihdr header{};
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.bit_depth = 8;
    header.color_type = withAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    int result = spng_set_png_stream(context, writeToBuffer, &buffer);
    if (result == 0) result = spng_set_ihdr(context, &header);
    if (result == 0) result = spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, level);
    if (result == 0) {
        result = encodeRows(context, pixels, header.width, header.height, size_t(stride), withAlpha != 0);
    }
    spng_ctx_free(context);
    return result == SPNG_EOI ? uint32_t(buffer.used) : 0;
}

static_assert(std::is_same_v<decltype(&QNPNG_PRELOAD), qn::QnpngPreloadFn>);
static_assert(std::is_same_v<decltype(&QNPNG_LOAD), qn::QnpngLoadFn>);
static_assert(std::is_same_v<decltype(&QNPNG_END), qn::QnpngEndFn>);
static_assert(std::is_same_v<decltype(&QNPNG_SAVE), qn::QnpngSaveFn>);
