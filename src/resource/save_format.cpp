/*
 * Writes and reads the fixed parts of a save image: the 12-byte block header, the 16-byte save
 * header with an emptied directory, and the lookup that turns a DNO into a view of its block once
 * each offset and length is checked against the image size.
 */
#include "resource/save_format.h"

#include <cstring>

#include "base/little_endian.h"

namespace qn {

void writeBlockHeader(uint8_t* at, const BlockHeader& header) {
    at[0] = header.kind;
    // Byte 1 is always written as 1 and is skipped by readBlockHeader.
    at[1] = 1;
    writeU16(at + 2, header.variable);
    writeU32(at + 4, header.payloadLength);
    writeU32(at + 8, header.plainSize);
}

BlockHeader readBlockHeader(const uint8_t* at) {
    BlockHeader header;
    header.kind = at[0];
    header.variable = readU16(at + 2);
    header.payloadLength = readU32(at + 4);
    header.plainSize = readU32(at + 8);
    return header;
}

void writeSaveHeader(uint8_t* image, uint32_t count) {
    std::memcpy(image, kSaveMagic, 4);
    writeU32(image + 4, kSaveVersion);
    writeU32(image + kCountOffset, count);
    writeU32(image + kDirectorySizeOffset, kDnoCount);
    // Zeroes the directory bytes from 16 to 4112, so each DNO reads as having no block until its
    // entry is written.
    std::memset(image + kSaveHeaderSize, 0, kSaveBlocksStart - kSaveHeaderSize);
}

LookupResult findBlock(const SaveImage& image, int dno, BlockView& block) {
    if (image.size < kSaveBlocksStart || std::memcmp(image.bytes, kSaveMagic, 4) != 0) return LookupResult::kMalformed;
    if (readU32(image.bytes + 4) != kSaveVersion) return LookupResult::kWrongVersion;
    // DNO 3, for example, has its entry at 16 + 2 * 4 = 24; `dno` must lie in 1..1024.
    const uint32_t offset = readU32(image.bytes + directoryOffset(dno));
    if (offset == 0) return LookupResult::kNoBlock;
    // Sizes are compared by subtraction from the image size, which no field can overflow.
    if (offset > image.size || image.size - offset < kBlockHeadSize) return LookupResult::kMalformed;
    block.header = readBlockHeader(image.bytes + offset + 4);
    // The payload starts 16 bytes after the offset (DNO word and header), so its length must fit
    // in what is left after those 16.
    if (block.header.payloadLength > image.size - offset - kBlockHeadSize) return LookupResult::kMalformed;
    block.payload = image.bytes + offset + kBlockHeadSize;
    return LookupResult::kFound;
}

}  // namespace qn
