/*
 * Checks, reads and unscrambles picture table files. readPictureTableHeader is the one validating
 * step: pictureTableEntry and unscramblePictureTable read offsets and lengths from the tables
 * without checking them, so they rely on a file that readPictureTableHeader accepted.
 */
#include "graphics/picture_table.h"

#include "base/little_endian.h"

namespace qn {

namespace {

// Header field offsets; bytes 0..7 and 28..31 are never read.
constexpr size_t kCountOffset = 8;
constexpr size_t kSecondPartsOffset = 12;
constexpr size_t kValueAOffset = 16;
constexpr size_t kValueBOffset = 20;
constexpr size_t kValueCOffset = 24;

// Three uint32 tables of `count` entries follow the header: 0 offsets, 1 first-part lengths, 2
// second-part lengths. Count 3, table 2, index 1 reads at 32 + (2 × 3 + 1) × 4 = 60.
uint32_t tableField(std::span<const uint8_t> file, uint32_t count, int table, uint32_t index) {
    return readU32(file.data() + kPictureTableHeaderSize + (size_t(table) * count + index) * 4);
}

void scramblePart(std::span<uint8_t> part) {
    // Plain XOR with a mask that depends only on the position, so applying it twice restores the
    // bytes.
    for (size_t i = 0; i < part.size(); ++i) part[i] ^= pictureTableMask(i);
}

}  // namespace

bool readPictureTableHeader(std::span<const uint8_t> file, PictureTableHeader& header) {
    if (file.size() < kPictureTableHeaderSize) return false;
    header.count = readU32(file.data() + kCountOffset);
    header.hasSecondParts = readU32(file.data() + kSecondPartsOffset) == 1;
    header.valueA = static_cast<int32_t>(readU32(file.data() + kValueAOffset));
    header.valueB = static_cast<int32_t>(readU32(file.data() + kValueBOffset));
    header.valueC = static_cast<int32_t>(readU32(file.data() + kValueCOffset));
    // Dividing rather than multiplying keeps a huge count from overflowing; 12 is three 4-byte
    // fields per entry.
    if ((file.size() - kPictureTableHeaderSize) / 12 < header.count) return false;
    // Entries lie behind the tables: unscrambling one must never change the tables themselves.
    const uint64_t tablesEnd = kPictureTableHeaderSize + uint64_t{header.count} * 12;
    for (uint32_t i = 0; i < header.count; ++i) {
        const uint64_t offset = tableField(file, header.count, 0, i);
        if (offset < tablesEnd) return false;
        // Summed in 64 bits so an offset plus two 32-bit lengths cannot wrap.
        const uint64_t end = offset + tableField(file, header.count, 1, i) + tableField(file, header.count, 2, i);
        if (end > file.size()) return false;
    }
    return true;
}

PictureTableEntry pictureTableEntry(std::span<const uint8_t> file, uint32_t index) {
    const uint32_t count = readU32(file.data() + kCountOffset);
    const size_t offset = tableField(file, count, 0, index);
    const size_t firstSize = tableField(file, count, 1, index);
    const size_t secondSize = tableField(file, count, 2, index);
    // subspan would go out of range on an unchecked file; the accepted header guarantees both
    // parts fit.
    return {file.subspan(offset, firstSize), file.subspan(offset + firstSize, secondSize)};
}

void unscramblePictureTable(std::span<uint8_t> bytes) {
    const std::span<const uint8_t> file = bytes;
    const uint32_t count = readU32(file.data() + kCountOffset);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t offset = tableField(file, count, 0, i);
        const size_t firstSize = tableField(file, count, 1, i);
        // Each part restarts its mask at position 0.
        scramblePart(bytes.subspan(offset, firstSize));
        scramblePart(bytes.subspan(offset + firstSize, tableField(file, count, 2, i)));
    }
}

}  // namespace qn
