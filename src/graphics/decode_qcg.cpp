/*
 * Checks a .qcg header and copies a stored picture straight into the CG; for a packed method it
 * returns QCG_PACKED before allocating anything, so the caller does the unpacking. A wrong magic
 * only shows a message, while a short header, an oversized side or a short stored picture ends the
 * decode.
 */
#include "graphics/decode_qcg.h"

#include <cstring>

#include "base/little_endian.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'C', 'G', 0};
constexpr uint32_t kMaxSide = 8192;

void showPlainMessage(const char* text) { showMessage(errors.caption.c_str(), "%s", text); }

}  // namespace

QcgHeader readQcgHeader(const uint8_t* data) {
    return QcgHeader{readU32(data + 4),  readU32(data + 8),  readU32(data + 16), readU32(data + 32),
                     readU32(data + 36), readU32(data + 48), readU32(data + 52)};
}

int decodeQcgStored(const uint8_t* data, size_t size, DecodedImage& out) {
    // A file too short for its header gets the same message and cannot go on.
    const bool magicMatches = size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
    if (!magicMatches || size < QCG_HEADER_SIZE) showPlainMessage("File Check Error.");
    if (size < QCG_HEADER_SIZE) return -1;
    const QcgHeader header = readQcgHeader(data);
    if (header.width > kMaxSide || header.height > kMaxSide)
        return reportError(ErrorCode::PictureTooLarge, Severity::Stop, out.fileName);
    if (header.method != QCG_METHOD_STORED) return QCG_PACKED;

    const size_t pictureBytes = size_t(header.width) * size_t(header.height) * 4;
    // Size is at least QCG_HEADER_SIZE here, so the subtraction cannot wrap; a 2×3 picture, for
    // example, needs 24 bytes after the header.
    if (size - QCG_HEADER_SIZE < pictureBytes) {
        showPlainMessage("Uncompress Status Error 1.");
        return -1;
    }
    if (allocateCg(&out.cg, int(header.width), int(header.height), true) != 0) return -1;
    std::memcpy(out.cg.pixels, data + QCG_HEADER_SIZE, pictureBytes);
    out.hasAlpha = true;
    return 0;
}

}  // namespace qn
