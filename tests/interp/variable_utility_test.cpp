#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/sjis_width.h"
#include "base/text_encoding.h"

namespace qn {
namespace {

// Expected texts are written in UTF-8 and converted, so the tables below are checked against
// the system's CP932 converter rather than against themselves.
std::string sjis(std::string_view utf8) { return utf8ToSjis(utf8); }

TEST(SjisWidth, CharactersCountOnceWhenCutting) {
    // a あ b ソ (ソ's trail byte is a backslash) and the half-width ｶ with its separate mark.
    const std::string text = sjis("aあbソ") + "\xB6\xDE";
    ASSERT_EQ(sjisCharCount(text), 6u);
    struct Case {
        size_t start, count;
        std::string kept, removed;
    };
    const Case cases[] = {
        {0, 6, text, ""},
        {0, 0, "", text},
        {6, 0, "", text},
        {1, 1, sjis("あ"), sjis("abソ") + "\xB6\xDE"},
        {3, 1, sjis("ソ"), sjis("aあb") + "\xB6\xDE"},
        {2, 3, sjis("bソ") + "\xB6", sjis("aあ") + "\xDE"},
        {5, 1, "\xDE", sjis("aあbソ") + "\xB6"},
        {4, 9, "\xB6\xDE", sjis("aあbソ")},  // more than there is: just the rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
        EXPECT_EQ(sjisSubstring(text, c.start, c.count), c.kept);
        EXPECT_EQ(sjisRemove(text, c.start, c.count), c.removed);
    }
    // A lead byte at the very end has no trail byte and is one character of its own.
    EXPECT_EQ(sjisCharCount("a\x82"), 2u);
    EXPECT_EQ(sjisSubstring("a\x82", 1, 1), "\x82");
}

TEST(SjisWidth, FittingKeepsWholeCharacters) {
    const std::string text = "ab" + sjis("あ");
    struct {
        size_t maxBytes, length;
    } cases[] = {{4, 4}, {9, 4}, {3, 2}, {2, 2}, {1, 1}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(sjisFitLength(text, c.maxBytes), c.length) << c.maxBytes;
}

TEST(SjisWidth, EveryNarrowCharacterHasItsJisForm) {
    std::string ascii;
    for (int c = 0x20; c <= 0x7E; ++c) ascii.push_back(static_cast<char>(c));
    std::string kana;
    for (int c = 0xA1; c <= 0xDF; ++c) kana.push_back(static_cast<char>(c));
    // JIS X 0208 has no straight quotation marks: " and ' take the closing curly ones.
    EXPECT_EQ(sjisToWide(ascii), sjis("　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠"
                                      "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿｀"
                                      "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～"));
    // The marks at the end stand alone: ﾝ takes no voiced mark, and ﾞ does not combine with ﾟ.
    EXPECT_EQ(sjisToWide(kana), sjis("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
                                     "ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜"));
    EXPECT_EQ(sjisToNarrow(sjisToWide(ascii)), ascii);
    EXPECT_EQ(sjisToNarrow(sjisToWide(kana)), kana);
}

TEST(SjisWidth, VoicedKana) {
    struct Case {
        std::string narrow;
        std::string wide;
    };
    const Case cases[] = {
        {"\xB6\xDE", sjis("ガ")},
        {"\xC4\xDE", sjis("ド")},
        {"\xC2\xDE", sjis("ヅ")},
        {"\xCA\xDE\xCA\xDF", sjis("バパ")},
        {"\xCE\xDE\xCE\xDF", sjis("ボポ")},
        {"\xB3\xDE", sjis("ヴ")},
        {"\xB1\xDE", sjis("ア゛")},  // no voiced ア
        {"\xB6\xDF", sjis("カ゜")},  // no semi-voiced カ
        {"\xB6\xB6\xDE\xB6", sjis("カガカ")},
        {"\xDE\xB6", sjis("゛カ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjisToWide(c.narrow), c.wide) << testing::PrintToString(c.narrow);
        EXPECT_EQ(sjisToNarrow(c.wide), c.narrow) << testing::PrintToString(c.narrow);
    }
    // A mark after a character that is not kana stays a mark of its own.
    EXPECT_EQ(sjisToWide("A\xDE"), sjis("Ａ゛"));
}

TEST(SjisWidth, CharactersWithoutAnotherFormAreCopied) {
    // Hiragana, kanji and most symbols have no narrow form; control bytes, bytes that are neither
    // ASCII nor kana, and a lone lead byte at the end have no wide form.
    const std::string wideOnly = sjis("あ漢“■");
    EXPECT_EQ(sjisToNarrow(wideOnly), wideOnly);
    EXPECT_EQ(sjisToWide(wideOnly), wideOnly);
    EXPECT_EQ(sjisToWide("\t\x7F\x80\xA0\xFD\x82"), "\t\x7F\x80\xA0\xFD\x82");
}

TEST(SjisWidth, LetterCase) {
    // ASCII letters, full-width letters, double-byte characters whose trail bytes look like
    // letters (ヂ 0x83 'a', ア 0x83 'A') and one just past the full-width letters (ぁ 0x82 0x9F).
    const std::string text = "aZ" + sjis("ａＺヂアぁ");
    struct Case {
        LetterCase letterCase;
        bool wide;
        std::string expected;
    };
    const Case cases[] = {
        {LetterCase::upper, false, "AZ" + sjis("ａＺヂアぁ")},
        {LetterCase::upper, true, "AZ" + sjis("ＡＺヂアぁ")},
        {LetterCase::lower, false, "az" + sjis("ａＺヂアぁ")},
        {LetterCase::lower, true, "az" + sjis("ａｚヂアぁ")},
    };
    for (const Case& c : cases) {
        std::string changed = text;
        changeLetterCase(changed, c.letterCase, c.wide);
        EXPECT_EQ(changed, c.expected) << (c.letterCase == LetterCase::upper ? "upper" : "lower") << c.wide;
    }
    // Every full-width letter pairs with its other case.
    std::string upper = sjis("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ");
    changeLetterCase(upper, LetterCase::lower, true);
    EXPECT_EQ(upper, sjis("ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"));
}

}  // namespace
}  // namespace qn
