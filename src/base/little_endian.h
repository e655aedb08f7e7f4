// Little-endian field readers and writers for the engine's file formats. They take any
// alignment and compile to single loads on x86.
#pragma once

#include <cstdint>
#include <cstring>

namespace qn {

// Builds and splits integers byte by byte, lowest byte first, so results depend on neither the
// host's byte order nor the pointer's alignment. The 64-bit forms join two 32-bit halves, with the
// low half at the lower address. The signed readers reinterpret the unsigned bits, and readF64
// moves the 64 bits into a double with memcpy.
inline uint16_t readU16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t readU32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Each byte is widened to uint32_t before shifting, because b[3] << 24 on a promoted int could
    // reach the sign bit.
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

inline uint64_t readU64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint64_t{readU32(b)} | (uint64_t{readU32(b + 4)} << 32);
}

// Bytes 0xFF 0xFF read as 0xFFFF, which converts to -1.
inline int16_t readI16(const void* p) { return static_cast<int16_t>(readU16(p)); }
inline int32_t readI32(const void* p) { return static_cast<int32_t>(readU32(p)); }
inline int64_t readI64(const void* p) { return static_cast<int64_t>(readU64(p)); }

inline double readF64(const void* p) {
    uint64_t bits = readU64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void writeU16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

inline void writeU32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void writeU64(void* p, uint64_t v) {
    writeU32(p, static_cast<uint32_t>(v));
    writeU32(static_cast<uint8_t*>(p) + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace qn
