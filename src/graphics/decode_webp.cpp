#include "graphics/decode_webp.h"

#include <cstring>
#include <string>

#include "base/text_encoding.h"
#include "interp/errors.h"
#include "resource/codec_libraries.h"

namespace qn {

namespace {

constexpr int32_t kMaxSide = 8192;
// A WebP file is a RIFF container: "RIFF", the chunk length, then the form type "WEBP".
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kFormTypeOffset = 8;

int refuseFile() {
    showMessage(errors.caption.c_str(), "%s", "File Check Error.");
    return -1;
}

bool isWebpContainer(const uint8_t* data, size_t size) {
    return size >= kRiffHeaderSize && std::memcmp(data, "RIFF", 4) == 0 &&
           std::memcmp(data + kFormTypeOffset, "WEBP", 4) == 0;
}

}  // namespace

int decodeWebp(const uint8_t* data, size_t size, DecodedImage& out) {
    const CodecLibraries::Webp& webp = codecs.webp;
    if (!webp.loaded) {
        static const std::string unsupported = utf8ToSjis("WebP の読込に対応していません。");
        showMessage(errors.caption.c_str(), "%s", unsupported.c_str());
        return -1;
    }
    if (!isWebpContainer(data, size)) return refuseFile();
    out.hasAlpha = true;

    // A container whose picture the plug-in cannot read counts as a failed file check.
    int32_t width = 0;
    int32_t height = 0;
    if (webp.getInfo(data, uint32_t(size), &width, &height) != 0) return refuseFile();
    if (width > kMaxSide || height > kMaxSide)
        return reportError(ErrorCode::PictureTooLarge, Severity::Stop, out.fileName);
    if (allocateCg(&out.cg, width, height, true) != 0) return -1;
    if (webp.decode(data, out.cg.pixels, uint32_t(size), width, height) != 0) return refuseFile();
    return 0;
}

}  // namespace qn
