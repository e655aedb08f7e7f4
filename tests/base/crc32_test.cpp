/*
 * Checks qn::crc32 against the standard CRC-32 check value and against zlib's crc32 on
 * pseudo-random bytes. It covers every short length at eight starting offsets, a buffer of over 3
 * MiB with and without a non-zero starting value, and a buffer split in two and chained through
 * the first argument.
 */
#include "base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qn {
namespace {

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of a 32-bit draw.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
    return bytes;
}

uint32_t zlibCrc(uint32_t crc, const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(::crc32(crc, data, static_cast<uInt>(length)));
}

TEST(Crc32, CheckValue) {
    EXPECT_EQ(qn::crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(qn::crc32(0, nullptr, 0), 0u);
}

// Every length up to 64 at every offset within a word covers each mix of the four-byte loop,
// the byte tail and unaligned reads.
TEST(Crc32, MatchesZlibForShortBuffersAtEveryAlignment) {
    // The largest offset, 7, plus the longest length, 64, needs 71 bytes, so 72 are made.
    std::vector<uint8_t> bytes = randomBytes(64 + 8, 1);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= 64; ++length) {
            const uint8_t* data = bytes.data() + offset;
            ASSERT_EQ(qn::crc32(0, data, length), zlibCrc(0, data, length))
                << "offset " << offset << " length " << length;
        }
    }
}

TEST(Crc32, MatchesZlibForLargeBuffer) {
    // Three bytes past 3 MiB, so the length is not a multiple of four. The second call also starts
    // one byte in, unaligned, from a non-zero value.
    std::vector<uint8_t> bytes = randomBytes(3 * 1024 * 1024 + 3, 2);
    EXPECT_EQ(qn::crc32(0, bytes.data(), bytes.size()), zlibCrc(0, bytes.data(), bytes.size()));
    EXPECT_EQ(qn::crc32(0x12345678, bytes.data() + 1, bytes.size() - 1),
              zlibCrc(0x12345678, bytes.data() + 1, bytes.size() - 1));
}

TEST(Crc32, ChainingEqualsWholeBuffer) {
    std::vector<uint8_t> bytes = randomBytes(4096 + 7, 3);
    uint32_t whole = qn::crc32(0, bytes.data(), bytes.size());
    // Splits at 0 and at the full size make one part empty, which must leave the chained value
    // equal to the whole.
    const size_t splits[] = {0, 1, 3, 5, 1024, 2047, bytes.size()};
    for (size_t split : splits) {
        uint32_t first = qn::crc32(0, bytes.data(), split);
        EXPECT_EQ(qn::crc32(first, bytes.data() + split, bytes.size() - split), whole) << "split at " << split;
    }
}

}  // namespace
}  // namespace qn
