#include "base/crc32.h"

#include <array>

#include "base/little_endian.h"

namespace qn {

namespace {

// The standard 256-entry table: entry n is the CRC register after shifting the byte n
// through it eight times with the reflected polynomial.
constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = makeCrcTable();
static_assert(crcTable[1] == 0x77073096 && crcTable[255] == 0x2D02EF8D);

inline uint32_t crcStepByte(uint32_t c) { return crcTable[c & 0xFF] ^ (c >> 8); }

}  // namespace

uint32_t crc32(uint32_t crc, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The register is kept complemented while working; zlib's interface hands it over plain.
    uint32_t c = ~crc;
    // Four bytes per step: because the CRC is reflected, the next four bytes read
    // little-endian line up with the register's low-order-first bits, so they can be
    // folded in with one XOR and then shifted out with four table look-ups.
    while (length >= 4) {
        c ^= readU32(bytes);
        c = crcStepByte(c);
        c = crcStepByte(c);
        c = crcStepByte(c);
        c = crcStepByte(c);
        bytes += 4;
        length -= 4;
    }
    while (length > 0) {
        c = crcStepByte(c ^ *bytes++);
        --length;
    }
    return ~c;
}

}  // namespace qn
