#include "base/murmur_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qn {
namespace {

struct HashCase {
    std::string_view bytes;
    uint32_t hash;
};

// Published MurmurHash2 values for seed 0, chosen to cover every tail length (0-3 bytes after
// the last whole word), bytes with the high bit set, and inputs that hash to 0.
constexpr HashCase hashCases[] = {
    {"", 0x00000000},
    {"A", 0x25F31569},
    {"AA", 0xD7DD4011},
    {"foo", 2414502773u},
    {"bar", 670491991u},
    {"hello", 0xE56129CB},
    {"hello world", 0x44A81419},
    {"1234567890", 0x60726E16},
    {"The quick brown fox jumps over the lazy dog", 0x212729D0},
    {"\xF0\x9F\x98\x80", 0xCDC9F705},  // U+1F600 in UTF-8: one word of high bytes
    {"\xF0\x9F\xA6\x84\xF0\x9F\x8C\x88", 0x94B5D92E},
    {"\x03", 3533626746u},
    {std::string_view("\x40\xE2\x01\x00", 4), 623211862u},                   // 123456 as a 32-bit integer
    {std::string_view("\x93\xA4\xFD\xFF\xFF\xFF\xFF\xFF", 8), 2708309598u},  // -154477 as 64 bits
    // The length seed cancels the first byte: these three all hash to 0.
    {"\x01", 0},
    {std::string_view("\x02\x00", 2), 0},
    {std::string_view("\x03\x00\x00", 3), 0},
};

TEST(MurmurHash2, MatchesPublishedValues) {
    for (const HashCase& c : hashCases) {
        EXPECT_EQ(murmurHash2(c.bytes.data(), c.bytes.size()), c.hash) << "input of " << c.bytes.size() << " bytes";
    }
}

TEST(MurmurHash2, IgnoresAlignment) {
    constexpr std::string_view text = "The quick brown fox jumps over the lazy dog";
    alignas(8) char buffer[64];
    for (size_t offset = 0; offset < 8; ++offset) {
        text.copy(buffer + offset, text.size());
        EXPECT_EQ(murmurHash2(buffer + offset, text.size()), 0x212729D0u) << "offset " << offset;
    }
}

}  // namespace
}  // namespace qn
