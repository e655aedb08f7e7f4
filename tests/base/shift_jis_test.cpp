#include "base/shift_jis.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qn {
namespace {

constexpr size_t npos = std::string_view::npos;

// Hex escapes are greedy in C++, so a byte followed by a letter is written as two literals.
// "\x83\x5C" is the katakana "ソ", whose trail byte is a backslash; "\x82\x41" has a trail
// byte in the range of 'A'-'Z'.

TEST(ShiftJis, LeadByteRanges) {
    struct {
        uint8_t byte;
        bool lead;
    } cases[] = {
        {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x9F, true},  {0xA0, false},
        {0xB1, false}, {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false}, {0xFF, false},
    };
    for (auto c : cases) EXPECT_EQ(isLeadByte(c.byte), c.lead) << std::hex << int{c.byte};
}

TEST(ShiftJis, FindSkipsTrailBytes) {
    struct {
        std::string_view text;
        char c;
        size_t first, last;
    } cases[] = {
        {"dir\\file.txt", '\\', 3, 3},
        {"a/b/c", '/', 1, 3},
        {"\x83\x5C", '\\', npos, npos},
        {"\x83\x5C\\", '\\', 2, 2},
        {"\x83\x5C\\\x83\x5C.qbn", '\\', 2, 2},
        {"\x83\x5C\\\x83\x5C.qbn", '.', 5, 5},
        {"a.b\x83.", '.', 1, 1},               // 0x83 0x2E is one character
        {"\x81\x81\x81\\", '\\', npos, npos},  // pair 81 81, then lead 81 with trail '\'
        {"\x81\x81\\\x81", '\\', 2, 2},        // a lone lead byte at the end
        {"\xB1\\\xDF/", '\\', 1, 1},           // half-width katakana are single bytes
        {"\xE0\x5C\xFC\x2F/", '/', 4, 4},
        {"\xA0\\\xFD\\", '\\', 1, 3},  // 0xA0 and 0xFD are not lead bytes
        {"", '\\', npos, npos},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findChar(c.text, c.c), c.first) << testing::PrintToString(c.text);
        EXPECT_EQ(findLastChar(c.text, c.c), c.last) << testing::PrintToString(c.text);
    }
}

TEST(ShiftJis, FindFromWalksComponents) {
    std::string_view path = "a\\\x83\x5C\\b";
    EXPECT_EQ(findChar(path, '\\', 0), 1u);
    EXPECT_EQ(findChar(path, '\\', 2), 4u);
    EXPECT_EQ(findChar(path, '\\', 5), npos);
}

TEST(ShiftJis, FoldPathCase) {
    struct {
        std::string_view path, folded;
    } cases[] = {
        {"QNBIN\\Qnc.QBN", "qnbin\\qnc.qbn"},
        {"@AZ[`az{", "@az[`az{"},
        {"\x82\x41", "\x82\x41"},
        {"\x82\x41"
         "B",
         "\x82\x41"
         "b"},
        {"\x83\x5C"
         "A",
         "\x83\x5C"
         "a"},
        {"\x81\x81"
         "A",
         "\x81\x81"
         "a"},
        {"\x81\x81\x81"
         "A",
         "\x81\x81\x81"
         "A"},  // the second 0x81 is a lead byte, 'A' its trail
        {"\xB1"
         "A",
         "\xB1"
         "a"},
        {"A\x82", "a\x82"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foldPathCase(c.path), c.folded) << testing::PrintToString(c.path);
        std::string inPlace(c.path);
        foldPathCaseInPlace(inPlace);
        EXPECT_EQ(inPlace, c.folded) << testing::PrintToString(c.path);
    }
}

TEST(ShiftJis, ReplaceCharLeavesDoubleByteCharactersWhole) {
    std::string path = "save\\\x83\x5C\\\x83\x5C";
    replaceChar(path, '\\', '/');
    EXPECT_EQ(path, "save/\x83\x5C/\x83\x5C");
    replaceChar(path, '/', '\\');
    EXPECT_EQ(path, "save\\\x83\x5C\\\x83\x5C");
}

}  // namespace
}  // namespace qn
