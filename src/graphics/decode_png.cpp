/*
 * Decodes a PNG through the codec plug-in in three calls: preload reads the size and whether the
 * picture lacks alpha, load writes the pixels into a newly allocated CG, and end follows preload
 * on every path, whether a step failed or not.
 */
#include "graphics/decode_png.h"

#include "interp/errors.h"
#include "resource/codec_libraries.h"

namespace qn {

int decodePng(const uint8_t* data, size_t size, DecodedImage& out) {
    const CodecLibraries::Png& png = codecs.png;
    // Without the plug-in, or with one that lacks an entry point, the file cannot be read.
    if (!png.preload || !png.load || !png.end)
        return reportError(ErrorCode::PngUnreadable, Severity::Stop, out.fileName);

    int32_t width = 0;
    int32_t height = 0;
    int32_t noAlpha = 0;
    const int32_t preloaded = png.preload(data, uint32_t(size), &width, &height, &noAlpha);
    if (preloaded != 0) {
        png.end();
        return reportError(preloaded == kQnpngTooLarge ? ErrorCode::PictureTooLarge : ErrorCode::PngUnreadable,
                           Severity::Stop, out.fileName);
    }
    if (allocateCg(&out.cg, width, height, true) != 0) {
        png.end();
        return -1;
    }
    // The last argument is the row stride in bytes: width times 4 for BGRA pixels.
    const int32_t loaded = png.load(noAlpha, out.cg.pixels, height, width * 4);
    png.end();
    if (loaded != 0) return reportError(ErrorCode::PngUnreadable, Severity::Stop, out.fileName);
    out.hasAlpha = noAlpha == 0;
    return 0;
}

}  // namespace qn
