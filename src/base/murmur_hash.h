// MurmurHash2, 32-bit, seed 0: the key of tree names, labels and archive entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"

namespace qn {

namespace murmur_detail {

// The hash, optionally watching for one byte value on the way: with kWatch the result is
// false as soon as a byte equal to `watched` is seen (the hash is then not finished).
// Inline: it sits on the path of every name lookup.
template <bool kWatch>
inline bool hash(const uint8_t* bytes, size_t length, uint8_t watched, uint32_t* out) {
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    [[maybe_unused]] const uint32_t spread = 0x01010101u * watched;
    // Seed 0: the initial value is the length alone.
    uint32_t h = static_cast<uint32_t>(length);
    while (length >= 4) {
        uint32_t k = readU32(bytes);
        if constexpr (kWatch) {
            // A zero byte in k ^ spread is a byte equal to `watched`.
            const uint32_t x = k ^ spread;
            if ((x - 0x01010101u) & ~x & 0x80808080u) return false;
        }
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        bytes += 4;
        length -= 4;
    }
    if constexpr (kWatch) {
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] == watched) return false;
        }
    }
    switch (length) {
        case 3: h ^= uint32_t{bytes[2]} << 16; [[fallthrough]];
        case 2: h ^= uint32_t{bytes[1]} << 8; [[fallthrough]];
        case 1: h ^= bytes[0]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    *out = h;
    return true;
}

}  // namespace murmur_detail

inline uint32_t murmurHash2(const void* data, size_t length) {
    uint32_t h = 0;
    murmur_detail::hash<false>(static_cast<const uint8_t*>(data), length, 0, &h);
    return h;
}

// The hash of a text that does not contain `byte`; false when it does. Lets a lookup hash a
// name and learn that it is a single path component in one pass.
inline bool murmurHash2Without(const void* data, size_t length, uint8_t byte, uint32_t* hash) {
    return murmur_detail::hash<true>(static_cast<const uint8_t*>(data), length, byte, hash);
}

}  // namespace qn
