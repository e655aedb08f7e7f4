/*
 * Turns a layer's base picture into a flat byte form for save data, and back. layerPicturePlain
 * writes a head holding the record image size and the pixel byte count, then the record image with
 * its size fields overwritten by the buffer's, then the raw pixels. restoreLayerPicture checks
 * that head against the bytes given and copies the pixels into a new CG. Only then does it replace
 * the named layer with a new plain layer holding them.
 */
#include "graphics/layer_save.h"

#include <cstring>

#include "base/little_endian.h"
#include "graphics/layer_edits.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr size_t kPlainHeadSize = 8 + kLayerRecordImageSize;

}  // namespace

bool layerPicturePlain(const NodeState& record, SaveBytes& plain) {
    // The picture stored is the base buffer as it is; the image names the buffer's own size.
    const CgBuffer& cg = record.baseBuffer;
    // Example: a 100×50 picture gives 20000 pixel bytes and 21688 bytes in all; a layer without
    // pixels gives 0 and the head alone.
    const uint64_t pixelBytes = cg.pixels ? uint64_t(cg.width) * 4 * uint64_t(cg.height) : 0;
    // The pixel count is stored in 32 bits, so the whole form must fit in a uint32_t.
    if (pixelBytes > UINT32_MAX - kPlainHeadSize) return false;
    plain.size = 0;
    if (!plain.reserve(kPlainHeadSize + size_t(pixelBytes))) return false;
    writeU32(plain.data, kLayerRecordImageSize);
    writeU32(plain.data + 4, static_cast<uint32_t>(pixelBytes));
    uint8_t* image = plain.data + 8;
    writeRecordImage(record, image);
    // The size fields are overwritten so they agree with the pixel count, and are 0 when the
    // buffer holds no pixels.
    writeU32(image + kRecordImageWidthOffset, static_cast<uint32_t>(pixelBytes ? cg.width : 0));
    writeU32(image + kRecordImageHeightOffset, static_cast<uint32_t>(pixelBytes ? cg.height : 0));
    if (pixelBytes) std::memcpy(plain.data + kPlainHeadSize, cg.pixels, size_t(pixelBytes));
    plain.size = kPlainHeadSize + size_t(pixelBytes);
    return true;
}

int restoreLayerPicture(const NamedLayer& layer, int64_t orderKey, const uint8_t* plain, size_t size) {
    if (size < kPlainHeadSize || readU32(plain) != kLayerRecordImageSize)
        return reportScriptErrorPlain(ErrorCode::SaveLayerMalformed, Severity::Stop);
    const uint8_t* image = plain + 8;
    const int32_t width = readI32(image + kRecordImageWidthOffset);
    const int32_t height = readI32(image + kRecordImageHeightOffset);
    const uint64_t pixelBytes = readU32(plain + 4);
    // Width and height are read signed so that negatives are rejected. The count must equal
    // width×4×height and fit in the bytes after the head.
    if (width < 0 || height < 0 || pixelBytes != uint64_t(width) * 4 * uint64_t(height) ||
        pixelBytes > size - kPlainHeadSize)
        return reportScriptErrorPlain(ErrorCode::SaveLayerMalformed, Severity::Stop);
    CgBuffer picture;
    if (allocateCg(&picture, width, height) != 0) return -1;
    if (pixelBytes) std::memcpy(picture.pixels, plain + kPlainHeadSize, size_t(pixelBytes));

    if (layer.node) {
        // When the layer exists, the new layer takes its order key instead of orderKey.
        orderKey = layer.node->order;
        invalidateLayer(layer.node);
        freeLayerNode(layer.node);
    }
    TaskNode* node = createPlainLayer(layer.path, orderKey);
    if (!node) {
        releaseCg(&picture);
        return -1;
    }
    NodeState& record = *layerState(node);
    readRecordImage(image, record);
    // replaceLayerCg then sets width and height again from the picture itself.
    replaceLayerCg(node, picture);
    return 0;
}

}  // namespace qn
