#include "resource/archive_format.h"

#include <algorithm>
#include <cstring>

#include "base/crc32.h"
#include "base/little_endian.h"

namespace qn::archive {

namespace {

// An affine map i -> 167 i + 89 (mod 256): 167 is odd, so the map is a bijection of 0..255.
// The inverse is filled from the forward table so that the two can never disagree.
struct LengthTables {
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> inverse{};
    constexpr LengthTables() {
        for (int i = 0; i < 256; ++i) {
            forward[i] = static_cast<uint8_t>((i * 167 + 89) & 0xFF);
            inverse[forward[i]] = static_cast<uint8_t>(i);
        }
    }
};

constexpr LengthTables kLengthTables;

// NOT(p XOR k) equals p XOR NOT(k), so scrambling and unscrambling are the same XOR.
void flipName(std::span<uint8_t> name) {
    constexpr uint8_t mask = static_cast<uint8_t>(~kNameKey);
    for (uint8_t& b : name) b ^= mask;
}

}  // namespace

const std::array<uint8_t, 256>& lengthTable() { return kLengthTables.forward; }

uint8_t lengthCode(size_t plainLength) { return static_cast<uint8_t>(255 - kLengthTables.inverse[plainLength & 0xFF]); }

size_t plainLength(uint8_t code) { return kLengthTables.forward[255 - code]; }

void scrambleName(std::span<uint8_t> name) { flipName(name); }
void unscrambleName(std::span<uint8_t> name) { flipName(name); }

void writeHeader(const Header& header, uint8_t out[kHeaderSize]) {
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, sizeof kMagic);
    writeU32(out + 4, static_cast<uint32_t>(header.version));
    writeU32(out + 8, header.entryCount);
    writeU32(out + 12, header.tableSize);
}

bool readHeader(const uint8_t bytes[kHeaderSize], Header& header) {
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    header.version = readI32(bytes + 4);
    header.entryCount = readU32(bytes + 8);
    header.tableSize = readU32(bytes + 12);
    return true;
}

bool tableFits(const Header& header, uint64_t archiveSize) {
    // Name positions are stored as 32-bit offsets, so the table must also end below 4 GiB.
    const uint64_t tableEnd = kHeaderSize + uint64_t{header.tableSize};
    return tableEnd <= archiveSize && tableEnd <= UINT32_MAX &&
           uint64_t{header.entryCount} * kEntryFixedSize <= header.tableSize;
}

bool appendEntry(const Entry& entry, std::vector<uint8_t>& table) {
    if (entry.name.size() > 255) return false;
    const size_t n = entry.name.size();
    const size_t start = table.size();
    table.resize(start + kEntryFixedSize + n);
    uint8_t* out = table.data() + start;
    writeU32(out, entry.hash);
    out[4] = lengthCode(n);
    std::memcpy(out + 5, entry.name.data(), n);
    scrambleName({out + 5, n});
    out[5 + n] = entry.type;
    out[6 + n] = entry.storage;
    writeU32(out + 7 + n, entry.plainSize);
    writeU32(out + 11 + n, entry.storedSize);
    writeU64(out + 15 + n, entry.dataOffset);
    writeU32(out + 23 + n, entry.checksum);
    return true;
}

bool readEntry(std::span<const uint8_t> table, size_t& offset, Entry& entry) {
    if (offset > table.size() || table.size() - offset < kEntryFixedSize) return false;
    const uint8_t* in = table.data() + offset;
    const size_t n = plainLength(in[4]);
    if (table.size() - offset - kEntryFixedSize < n) return false;
    entry.hash = readU32(in);
    entry.name.assign(reinterpret_cast<const char*>(in + 5), n);
    unscrambleName({reinterpret_cast<uint8_t*>(entry.name.data()), n});
    entry.type = in[5 + n];
    entry.storage = in[6 + n];
    entry.plainSize = readU32(in + 7 + n);
    entry.storedSize = readU32(in + 11 + n);
    entry.dataOffset = readU64(in + 15 + n);
    entry.checksum = readU32(in + 23 + n);
    offset += kEntryFixedSize + n;
    return true;
}

std::vector<uint8_t> makeRepairBlock(std::span<const uint8_t> stored) {
    if (stored.empty()) return std::vector<uint8_t>(4, 0);  // parity length 0: no repair data
    const size_t blocks = (stored.size() + kRepairBlockBytes - 1) / kRepairBlockBytes;
    // parity length, block count, one 16-bit check per block, then the parity block itself
    std::vector<uint8_t> out(8 + blocks * 2 + kRepairBlockBytes, 0);
    writeU32(out.data(), static_cast<uint32_t>(kRepairBlockBytes));
    writeU32(out.data() + 4, static_cast<uint32_t>(blocks));
    uint8_t* parity = out.data() + 8 + blocks * 2;
    for (size_t j = 0; j < blocks; ++j) {
        const size_t begin = j * kRepairBlockBytes;
        const size_t length = std::min(kRepairBlockBytes, stored.size() - begin);
        const uint8_t* block = stored.data() + begin;
        writeU16(out.data() + 8 + j * 2, static_cast<uint16_t>(crc32(0, block, length)));
        // A short last block XORs only its own bytes: the rest counts as zero padding.
        for (size_t k = 0; k < length; ++k) parity[k] ^= block[k];
    }
    return out;
}

}  // namespace qn::archive
