// The layout of save data, shared by save files and memory slots (all integers little-endian):
//
//   0     "QNSD"
//   4     version 480
//   8     number of blocks stored
//   12    1024, the directory's size in entries
//   16    directory: for DNO d (1..1024) the offset of its block at 16 + (d - 1) * 4; 0 = none
//   4112  blocks, each its 4-byte DNO, then the block record
//
// A block record is a 12-byte header (kind, 1, variable number, payload length, plain size)
// followed by its payload. Kind 0 holds one variable compressed as a Snappy block, kind 1 a
// layer's picture as a zlib stream, kind 2 a group of variables: a run of kind-0 records. The
// memory-slot bundle (DNO 1024) has a kind-0 header over the 500 slots' zlib streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

constexpr char kSaveMagic[4] = {'Q', 'N', 'S', 'D'};
constexpr uint32_t kSaveVersion = 480;
constexpr int kDnoCount = 1024;
constexpr size_t kSaveHeaderSize = 16;
constexpr size_t kSaveBlocksStart = kSaveHeaderSize + 4 * kDnoCount;  // 4112
constexpr size_t kBlockHeaderSize = 12;
// A block in the file: its DNO word and the header of its record.
constexpr size_t kBlockHeadSize = 4 + kBlockHeaderSize;

constexpr int kBundleDno = 1024;          // the memory slots, carried in a save file
constexpr int kLastMemorySlotDno = 1022;  // memory slots keep 1023 and 1024 out
constexpr int kMemorySlotCount = 500;
constexpr int64_t kBundleSlotArgument = 99999;  // the save command's slot number for the bundle

enum BlockKind : uint8_t { kBlockVariable = 0, kBlockPicture = 1, kBlockGroup = 2 };

struct BlockHeader {
    uint8_t kind = kBlockVariable;
    uint16_t variable = 0;  // kind 0: the variable's number
    uint32_t payloadLength = 0;
    uint32_t plainSize = 0;
};

void writeBlockHeader(uint8_t* at, const BlockHeader& header);
BlockHeader readBlockHeader(const uint8_t* at);

// Offsets of the header fields.
constexpr size_t kCountOffset = 8;
constexpr size_t kDirectorySizeOffset = 12;
constexpr size_t directoryOffset(int dno) { return kSaveHeaderSize + size_t(dno - 1) * 4; }

// Writes "QNSD", the version, `count`, 1024 and an empty directory at `image`.
void writeSaveHeader(uint8_t* image, uint32_t count);

// A save image in memory: a whole file, or the used bytes of a memory slot.
struct SaveImage {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Where a block stands in an image.
struct BlockView {
    BlockHeader header;
    const uint8_t* payload = nullptr;
};

// The outcome of looking a block up; each failure has its error code.
enum class LookupResult : uint8_t {
    kFound,
    kMalformed,     // SaveFileMalformed: not a save image, or the block does not lie inside it
    kWrongVersion,  // SaveVersionMismatch
    kNoBlock,       // SaveBlockMissing: the directory has no block for the DNO
};
// Finds the block of `dno` (1..1024) after checking the magic, the version, the directory and
// that the block's head and payload lie inside the image.
LookupResult findBlock(const SaveImage& image, int dno, BlockView& block);

}  // namespace qn
