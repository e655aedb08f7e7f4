// The engine's own picture format, .qcg: a 56-byte header and the picture in CG order (blue,
// green, red, alpha, top row first), stored as it is (method 0) or packed in two parts by one
// of the codec plug-ins (methods 1 to 3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

constexpr size_t QCG_HEADER_SIZE = 56;
constexpr uint32_t QCG_METHOD_STORED = 0;
// decodeQcgStored's answer for a picture packed by a codec plug-in: the header is sound but the
// picture was not unpacked and `out` is untouched.
constexpr int QCG_PACKED = 1;

struct QcgHeader {
    uint32_t width;
    uint32_t height;
    uint32_t method;  // 0 stored, 1 QNZLB, 2 QNSNP, 3 QNWBP
    uint32_t unpackedSize1;
    uint32_t packedSize1;
    uint32_t unpackedSize2;
    uint32_t packedSize2;
};

// Reads the header of a file at least QCG_HEADER_SIZE bytes long.
QcgHeader readQcgHeader(const uint8_t* data);

// Checks the header and, for a stored picture, copies it into `out.cg` (allocated at the
// header's size); a .qcg picture always uses its alpha channel. Returns 0, QCG_PACKED, or -1
// after reporting the failure. A wrong magic is shown as "File Check Error." and decoding goes
// on; a file too short for its header, or for its stored picture, fails after its message.
int decodeQcgStored(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn
