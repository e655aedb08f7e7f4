// MurmurHash2, 32-bit, seed 0: the key of tree names, labels and archive entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"

namespace qn {

// Inline: it sits on the path of every name lookup.
inline uint32_t murmurHash2(const void* data, size_t length) {
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Seed 0: the initial value is the length alone.
    uint32_t h = static_cast<uint32_t>(length);
    while (length >= 4) {
        uint32_t k = readU32(bytes);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        bytes += 4;
        length -= 4;
    }
    switch (length) {
        case 3: h ^= uint32_t{bytes[2]} << 16; [[fallthrough]];
        case 2: h ^= uint32_t{bytes[1]} << 8; [[fallthrough]];
        case 1: h ^= bytes[0]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

}  // namespace qn
