// The layout of a .qpf pack archive, shared by the run time's reader and the qnpack tool.
//
//   header (32 bytes): "QPF\0", int32 version, uint32 entry count, uint32 entry table size,
//                      16 bytes the engine does not read
//   entry table:       one variable-length entry per file (27 + name length bytes)
//   data:              each entry's stored bytes, directly followed by its repair block
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/format_version.h"

namespace qn::archive {

inline constexpr char kMagic[4] = {'Q', 'P', 'F', '\0'};
inline constexpr int32_t kOldestVersion = 234;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kEntryFixedSize = 27;
inline constexpr size_t kRepairBlockBytes = 1024;
inline constexpr uint8_t kStored = 0;
inline constexpr uint8_t kCompressed = 1;

struct Header {
    int32_t version = kFormatVersion;
    uint32_t entryCount = 0;
    uint32_t tableSize = 0;
};

// One entry of the table, with its name in plain text (Shift-JIS, '\\' separators).
struct Entry {
    uint32_t hash = 0;  // MurmurHash2 of the plain name
    std::string name;
    uint8_t type = 0;  // ResourceType code
    uint8_t storage = kStored;
    uint32_t plainSize = 0;
    uint32_t storedSize = 0;
    uint64_t dataOffset = 0;
    uint32_t checksum = 0;  // MurmurHash2 of the stored bytes
};

// The 256-entry length table: a stored length code c stands for the plain length
// lengthTable()[255 - c]. A permutation of 0..255, so every length has one code.
const std::array<uint8_t, 256>& lengthTable();
uint8_t lengthCode(size_t plainLength);  // plainLength <= 255
size_t plainLength(uint8_t code);        // the inverse of lengthCode
// Name bytes are stored as NOT(plain XOR key): plain = NOT(stored) XOR key.
inline constexpr uint8_t kNameKey = 0xA7;
void scrambleName(std::span<uint8_t> name);    // plain → stored, in place
void unscrambleName(std::span<uint8_t> name);  // stored → plain, in place

void writeHeader(const Header& header, uint8_t out[kHeaderSize]);
// False when the magic is not "QPF\0" (the version is checked by the caller).
bool readHeader(const uint8_t bytes[kHeaderSize], Header& header);
// Whether the entry table lies inside an archive of `archiveSize` bytes and is large enough to
// hold the announced entries (each at least kEntryFixedSize bytes).
bool tableFits(const Header& header, uint64_t archiveSize);

// Appends one encoded entry (27 + name length bytes) with the hash as given; false (nothing
// appended) when the name is longer than 255 bytes.
bool appendEntry(const Entry& entry, std::vector<uint8_t>& table);
// Decodes the entry at `offset` of a table and advances past it; false when it does not fit.
bool readEntry(std::span<const uint8_t> table, size_t& offset, Entry& entry);

// The repair block written after an entry's stored bytes: parity length (1024), block count,
// the low 16 bits of each 1024-byte block's CRC-32, and the XOR of all blocks. Empty data
// gets a parity length of 0 alone.
std::vector<uint8_t> makeRepairBlock(std::span<const uint8_t> stored);

}  // namespace qn::archive
