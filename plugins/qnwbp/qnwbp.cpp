// QNWBP: WebP decoding into CG pixels and encoding from them, with libwebp.
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "codec_exports.h"

namespace {

// The effort of a lossless encode (libwebp's own default for its lossless helpers); lossless
// output is exact whatever the value.
constexpr float kLosslessEffort = 70.0f;

// Encoded bytes go straight into the caller's buffer; running out of room ends the encode.
struct OutputBuffer {
    uint8_t* data;
    size_t capacity;
    size_t used;
};

int writeToBuffer(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* buffer = static_cast<OutputBuffer*>(picture->custom_ptr);
    if (size > buffer->capacity - buffer->used) return 0;
    std::memcpy(buffer->data + buffer->used, data, size);
    buffer->used += size;
    return 1;
}

bool configure(WebPConfig* config, int32_t method, int32_t quality) {
    const bool lossless = quality == qn::kQnwbpLossless;
    const float factor = lossless ? kLosslessEffort : float(quality);
    if (!WebPConfigPreset(config, WEBP_PRESET_DEFAULT, factor)) return false;
    config->method = method;
    config->lossless = lossless;
    // Keep the colour under fully transparent pixels: a lossless picture must load back as it
    // was saved, transparent pixels included.
    config->exact = lossless;
    return WebPValidateConfig(config) != 0;
}

}  // namespace

QN_CODEC_EXPORT int32_t QNWBP_Version() { return WebPGetDecoderVersion(); }

QN_CODEC_EXPORT int32_t QNWBP_GetInfo(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    int w = 0;
    int h = 0;
    if (!WebPGetInfo(data, size, &w, &h)) {
        *width = 0;
        *height = 0;
        return -1;
    }
    *width = w;
    *height = h;
    return 0;
}

QN_CODEC_EXPORT int32_t QNWBP_Decode(const uint8_t* data, uint8_t* pixels, uint32_t size, int32_t width,
                                     int32_t height) {
    int w = 0;
    int h = 0;
    if (!WebPGetInfo(data, size, &w, &h) || w != width || h != height) return -1;
    const int stride = width * 4;
    const size_t pixelBytes = size_t(stride) * size_t(height);
    return WebPDecodeBGRAInto(data, size, pixels, pixelBytes, stride) ? 0 : -1;
}

QN_CODEC_EXPORT uint32_t QNWBP_Encode(const uint8_t* pixels, uint8_t* out, uint32_t outCapacity, int32_t width,
                                      int32_t height, int32_t method, int32_t quality) {
    WebPConfig config;
    WebPPicture picture;
    if (width <= 0 || height <= 0 || !configure(&config, method, quality) || !WebPPictureInit(&picture)) {
        return 0;
    }
    OutputBuffer buffer{out, outCapacity, 0};
    picture.width = width;
    picture.height = height;
    // Lossless encoding works on ARGB; lossy converts to YUV on import.
    picture.use_argb = config.lossless;
    picture.writer = writeToBuffer;
    picture.custom_ptr = &buffer;
    bool encoded = WebPPictureImportBGRA(&picture, pixels, width * 4) && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    return encoded ? uint32_t(buffer.used) : 0;
}

static_assert(std::is_same_v<decltype(&QNWBP_Version), qn::QnwbpVersionFn>);
static_assert(std::is_same_v<decltype(&QNWBP_GetInfo), qn::QnwbpGetInfoFn>);
static_assert(std::is_same_v<decltype(&QNWBP_Decode), qn::QnwbpDecodeFn>);
static_assert(std::is_same_v<decltype(&QNWBP_Encode), qn::QnwbpEncodeFn>);
