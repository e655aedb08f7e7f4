// Picture table files: numbered pictures, each a colour JPEG and optionally a greyscale JPEG of
// its alpha, in one file that a layer keeps attached.
//
// Layout, little-endian: 8 bytes not read; entry count N (4); 1 when every entry has a second
// part (4); values A, B and C (4 each); 4 bytes not read; then N entry offsets from the file
// start, N first-part lengths and N second-part lengths (4 bytes each). An entry's first part
// starts at its offset and its second part follows it. Each part is scrambled: the byte at
// position i of the part is XORed with pictureTableMask(i).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qn {

constexpr size_t kPictureTableHeaderSize = 32;

// The scrambling mask of the byte at `position` within its part.
constexpr uint8_t pictureTableMask(size_t position) { return static_cast<uint8_t>(position * 0x9E + 0x5A); }

struct PictureTableEntry {
    std::span<const uint8_t> first;
    std::span<const uint8_t> second;
};

struct PictureTableHeader {
    uint32_t count = 0;
    bool hasSecondParts = false;
    int32_t valueA = 0;
    int32_t valueB = 0;
    int32_t valueC = 0;
};

// The header of a table whose every entry lies inside the file; false when the file is too
// short for its header, its entry tables or any entry.
bool readPictureTableHeader(std::span<const uint8_t> file, PictureTableHeader& header);
// Entry `index` (< count) of a table that readPictureTableHeader accepted.
PictureTableEntry pictureTableEntry(std::span<const uint8_t> file, uint32_t index);
// Scrambles or unscrambles (the same operation) every entry of an accepted table in place.
void unscramblePictureTable(std::span<uint8_t> file);

}  // namespace qn
