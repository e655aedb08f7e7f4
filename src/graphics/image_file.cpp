#include "graphics/image_file.h"

#include <utility>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "graphics/decode_bmp.h"
#include "graphics/decode_gif.h"
#include "graphics/decode_jpeg.h"
#include "graphics/decode_png.h"
#include "graphics/decode_psd.h"
#include "graphics/decode_qcg_packed.h"
#include "graphics/decode_webp.h"
#include "graphics/layer_state.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/missing_files.h"
#include "resource/file_pipeline.h"
#include "resource/pack_archives.h"

namespace qn {

namespace {

constexpr int kProbeImage = 0;
// The side of the square CG an animated model's layer gets.
constexpr int kModelPlaceholderSide = 2;

using ImageDecoder = int (*)(const uint8_t* data, size_t size, DecodedImage& out);
// By ResourceType code; null for codes that are no picture (sounds, none). Models (.psb) are
// not decoded from bytes and are handled before the file is read.
constexpr ImageDecoder kDecoders[] = {
    nullptr,   decodeBmp, decodePng,          decodeJpeg, decodeGif, nullptr /* .wav */, nullptr /* .ogg */,
    refusePsd, decodeQcg, nullptr /* .psb */, decodeWebp,
};
constexpr uint8_t kDecoderCount = sizeof kDecoders / sizeof kDecoders[0];

// Models are drawn by a model player, which this run time does not have: the layer keeps the
// 2 × 2 CG (cleared to 0), the file is not read, and the layer stays a CPU layer.
int makeModelPlaceholder(DecodedImage& image) {
    return allocateCg(&image.cg, kModelPlaceholderSide, kModelPlaceholderSide, true);
}

// The record takes the decoded CG over; its previous CG goes.
void takeOver(NodeState& record, DecodedImage& image) {
    std::swap(record.baseBuffer, image.cg);
    releaseCg(&image.cg);
    record.pixels = record.baseBuffer.pixels;
    record.width = record.baseBuffer.width;
    record.height = record.baseBuffer.height;
    record.hasAlpha = image.hasAlpha ? 1 : 0;
}

}  // namespace

int findImageFile(const char* name, ImageFileMatch& match) {
    return findMediaFile(name, kProbeImage, match.name, match.type);
}

int decodeImage(NodeState& record, const char* fileName, uint8_t type) {
    DecodedImage image;
    image.fileName = fileName;
    int result = -1;
    if (type == kTypePsb) {
        result = makeModelPlaceholder(image);
    } else if (type >= kDecoderCount || !kDecoders[type]) {
        // Pictures are loaded for the layer command, which the type error names.
        return reportError(ErrorCode::UnsupportedFileType, Severity::Stop,
                           commandDefinitions.commandName(command::kLayer), fileName);
    } else {
        FileBuffer file;
        if (readResource(fileName, file) < 0) return -1;
        result = kDecoders[type](file.data, size_t(file.size), image);
    }
    if (result != 0) {
        releaseCg(&image.cg);
        return -1;
    }
    takeOver(record, image);
    return 0;
}

int loadCg(NodeState& record, const char* fileName) {
    if (!fileName || !*fileName) return makeBlankCg(record);
    ImageFileMatch match;
    const int found = findImageFile(fileName, match);
    if (found < 0) return -1;
    if (found != 0) {
        warnMissingFile("picture", fileName);
        return makeBlankCg(record);
    }

    record.hasAlpha = 0;
    if (decodeImage(record, match.name.c_str(), match.type) != 0) return -1;
    record.loadedWidth = record.width;
    record.loadedHeight = record.height;
    fillTransparent(record.baseBuffer);
    // The tone-adjusted copy belonged to the previous picture.
    releaseCg(&record.adjustedBuffer);
    record.pixels = record.baseBuffer.pixels;
    return 0;
}

}  // namespace qn
