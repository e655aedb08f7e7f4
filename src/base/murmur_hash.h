// MurmurHash2, 32-bit, seed 0: the key of tree names, labels and archive entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"

namespace qn {

namespace murmur_detail {

constexpr uint32_t kMultiplier = 0x5bd1e995;
constexpr int kShift = 24;

// One 32-bit word taken into the running hash.
inline uint32_t mixWord(uint32_t h, uint32_t k) {
    k *= kMultiplier;
    k ^= k >> kShift;
    k *= kMultiplier;
    return (h * kMultiplier) ^ k;
}

// The last 0 to 3 bytes and the final avalanche.
inline uint32_t finish(uint32_t h, const uint8_t* tail, size_t tailLength) {
    switch (tailLength) {
        case 3: h ^= uint32_t{tail[2]} << 16; [[fallthrough]];
        case 2: h ^= uint32_t{tail[1]} << 8; [[fallthrough]];
        case 1: h ^= tail[0]; h *= kMultiplier;
    }
    h ^= h >> 13;
    h *= kMultiplier;
    h ^= h >> 15;
    return h;
}

// The hash, optionally watching for one byte value on the way: with kWatch the result is
// false as soon as a byte equal to `watched` is seen (the hash is then not finished).
// Inline: it sits on the path of every name lookup.
template <bool kWatch>
inline bool hash(const uint8_t* bytes, size_t length, uint8_t watched, uint32_t* out) {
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
        h = mixWord(h, k);
        bytes += 4;
        length -= 4;
    }
    if constexpr (kWatch) {
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] == watched) return false;
        }
    }
    *out = finish(h, bytes, length);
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
