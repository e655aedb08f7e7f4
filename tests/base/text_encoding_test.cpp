#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qn {
namespace {

struct EncodingCase {
    std::string_view utf8;
    std::string_view sjis;
};

constexpr EncodingCase roundTripCases[] = {
    {"", ""},
    {"qnbin\\qnc.qbn", "qnbin\\qnc.qbn"},
    {"エンジン設定", "\x83\x47\x83\x93\x83\x57\x83\x93\x90\xDD\x92\xE8"},
    {"ソ\\ファイル.dat", "\x83\x5C\\\x83\x74\x83\x40\x83\x43\x83\x8B.dat"},
    {"ｱｲｳ～①", "\xB1\xB2\xB3\x81\x60\x87\x40"},
};

TEST(TextEncoding, RoundTrip) {
    for (const EncodingCase& c : roundTripCases) {
        EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8) << c.utf8;
    }
}

TEST(TextEncoding, LongTextRoundTrip) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i) utf8 += "セーブデータ";
    std::string sjis = utf8ToSjis(utf8);
    EXPECT_EQ(sjis.size(), 5000u * 12);
    EXPECT_EQ(sjisToUtf8(sjis), utf8);
}

// Each malformed or unmapped character becomes one '?', and what follows still converts.
TEST(TextEncoding, MalformedSjisGivesQuestionMarks) {
    EncodingCase cases[] = {
        {"a?b",
         "a\x82\x41"
         "b"},                    // lead and trail in range, but no character there
        {"ab?", "ab\x83"},        // lone lead byte at the end
        {"? x", "\x83 x"},        // lead byte followed by a byte that cannot be a trail
        {"?設", "\xA0\x90\xDD"},  // 0xA0 is not a character
        {"??", "\x80\xFD"},
    };
    for (const EncodingCase& c : cases) {
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8) << testing::PrintToString(c.sjis);
    }
}

TEST(TextEncoding, MalformedUtf8GivesQuestionMarks) {
    EncodingCase cases[] = {
        {"a\xFF"
         "b",
         "a?b"},
        {"\xE3\x82", "?"},                    // cut-off three-byte form
        {"\xC0\xAF/", "?/"},                  // overlong form of '/'
        {"\x80\x80x", "?x"},                  // stray continuation bytes
        {"\xF0\x9F\x98\x80設", "?\x90\xDD"},  // no counterpart in code page 932
    };
    for (const EncodingCase& c : cases) {
        EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis) << testing::PrintToString(c.utf8);
    }
}

}  // namespace
}  // namespace qn
