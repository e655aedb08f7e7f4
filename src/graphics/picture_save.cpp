/*
 * Saves the base CG of a named layer as a BMP, JPEG, PNG or WebP file for the file command's
 * picture step. saveLayerPicture finds the layer, picks an encoder by format and writes the bytes
 * with writeFile, which removes a partly written file. Every failure after the layer is found ends
 * in a report or message box and -1. installPictureSaving hooks saveLayerPicture into the file
 * command.
 */
#include "graphics/picture_save.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "graphics/layer_command.h"
#include "graphics/picture_encoders.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "resource/codec_libraries.h"

namespace qn {

namespace {

constexpr char kCreateError[] = "File Create Error.";
constexpr char kPngCreateError[] = "[SavePNG] File Create Error.\r\n\r\n%s";
constexpr char kWebpCreateError[] = "[SaveWEBP] File Create Error.\r\n\r\n%s";
constexpr int kWebpMethod = 6;
constexpr int kWebpLosslessSetting = 101;

// A short write or a failed close removes the file, so no truncated picture stays behind.
bool writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Shows the writer's message box (`format` takes one text, UTF-8); the command fails.
int failWith(const char* format, const std::string& detail) {
    // The detail is converted with utf8ToSjis before it fills the format's one %s.
    showMessage("", format, utf8ToSjis(detail).c_str());
    return -1;
}

// WebP is encoded by the plug-in into a malloc'ed buffer of encoderBufferSize bytes and written
// from there.
int saveWebp(const CgBuffer& picture, const std::string& path, int setting) {
    const size_t capacity = encoderBufferSize(picture);
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (!buffer) {
        // Static, so the message is converted once, on first use.
        static const std::string encodeError = utf8ToSjis("エンコードエラー.");
        showMessage("", "%s", encodeError.c_str());
        return -1;
    }
    // Setting 101 selects kQnwbpLossless; any other setting passes through as the quality.
    const int quality = setting == kWebpLosslessSetting ? kQnwbpLossless : setting;
    const uint32_t size = codecs.webp.encode
                              ? codecs.webp.encode(picture.pixels, buffer, static_cast<uint32_t>(capacity),
                                                   picture.width, picture.height, kWebpMethod, quality)
                              : 0;
    // A size of 0 covers both a missing encode function and a failed encode; the buffer is freed
    // on every path after allocation.
    const bool written = size > 0 && writeFile(path, buffer, size);
    std::free(buffer);
    return written ? 0 : failWith(kWebpCreateError, path);
}

}  // namespace

int saveLayerPicture(int pathArgument, int numberArgument, const std::string& file, PictureFormat format, int setting) {
    const NamedLayer layer = findNamedLayer(pathArgument, numberArgument);
    if (!layer.ok) return -1;
    // A node without a record, or a record without base pixels, reports NoSuchItem under the file
    // command's name.
    const NodeState* record = layer.node ? layerState(layer.node) : nullptr;
    if (!record || !record->baseBuffer.pixels)
        return reportScriptError(ErrorCode::NoSuchItem, Severity::Stop, commandDefinitions.commandName(command::kFile),
                                 layer.path.c_str());
    const CgBuffer& picture = record->baseBuffer;
    std::vector<uint8_t> bytes;
    switch (format) {
        case PictureFormat::Bmp:
            bytes = encodeBmp(picture);
            // The BMP encoder has no failure result, so only the write is checked.
            return writeFile(file, bytes.data(), bytes.size()) ? 0 : failWith("%s", kCreateError);
        case PictureFormat::Jpeg:
            bytes = encodeJpeg(picture, setting);
            return !bytes.empty() && writeFile(file, bytes.data(), bytes.size()) ? 0 : failWith("%s", kCreateError);
        case PictureFormat::Png:
            // PNG keeps alpha only when the record blends with its alpha channel; `setting` is the
            // zlib level.
            bytes = encodePng(picture, record->hasAlpha != 0, setting);
            return !bytes.empty() && writeFile(file, bytes.data(), bytes.size()) ? 0 : failWith(kPngCreateError, file);
        case PictureFormat::Webp: return saveWebp(picture, file, setting);
    }
    // Reached only for a format value outside the four cases.
    return 0;
}

void installPictureSaving() { fileCommandHooks.saveNodePicture = saveLayerPicture; }

}  // namespace qn
