// The tokenizer of the system utility command, line by line.
#include "app/utility_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Stores = std::vector<std::pair<std::string, int>>;  // text and kind, in the order stored

// One row: the line and the comment state passed in, the stores expected in order, the counted
// tokens, whether the state was written, and the state expected after. stateOut is compared even
// when stateWritten is false, and those rows give 0.
struct TokenizerCase {
    const char* name;
    std::string line;
    int64_t stateIn;
    Stores stores;
    uint32_t count;
    bool stateWritten;
    int64_t stateOut;
};

// Turns each store into a text-and-kind pair so a whole result compares with one EXPECT_EQ and
// both sides print on failure. Store indexes are left out here and are checked by the last test.
Stores storesOf(const qn::Tokenization& tokens) {
    Stores stores;
    for (const qn::TokenStore& store : tokens.stores) stores.emplace_back(std::string(store.text), store.kind);
    return stores;
}

// Comment text kept as a store carries this kind and is not included in count: in
// ClosingCommentIsStoredUncounted, three stores give a count of 2.
constexpr int kComment = qn::kNoTokenKind;

// In the last row the 'a' is byte 1023 and the last one scanned, so its word is still open when
// the scan stops. It is dropped as in OpenWordOrStringAtTheEndIsDropped, and the line end after it
// is never read, so there is no store at all.
const TokenizerCase kCases[] = {
    {"NameOperatorNumberLineEnd", "name += 12\r", 0, {{"name", 32}, {"+=", 12}, {"12", 32}, {"\r", 16}}, 4, true, 0},
    {"LineCommentEndsAtOnceWithoutState", "// note\r", 0, {{"\r", 0}}, 1, false, 0},
    {"AnyStateOpensTheLineInAComment", "// note\r", 7, {{"\r", 0}}, 1, true, 7},
    {"LineCommentAfterTokens", "x = 1 // note", 0, {{"x", 32}, {"=", 16}, {"1", 32}, {"\r", 0}}, 4, false, 0},
    {"OpenBlockCommentSetsTheState", "a /* open\r", 0, {{"a", 32}, {"\r", 0}}, 2, true, 1},
    {"InsideACommentOnlyLineEndsCount", "still // inside\r", 1, {{"\r", 0}}, 1, true, 1},
    {"ClosingCommentIsStoredUncounted", "end */ x\r", 1, {{"end */", kComment}, {"x", 32}, {"\r", 16}}, 2, true, 0},
    {"CommentTextStartsAfterItsLastLineEnd", "a\rb*/", 1, {{"\r", 0}, {"b*/", kComment}}, 1, true, 0},
    {"SlashStarSlashIsAWholeComment", "/*/x;", 0, {{"/*/", kComment}, {"x", 32}}, 1, true, 0},
    {"CommentInsideALine", "a /**/b\r", 0, {{"a", 32}, {"/**/", kComment}, {"b", 32}, {"\r", 16}}, 3, true, 0},
    {"Punctuation",
     "f(a,b)@$\\#=#",
     0,
     {{"f", 32},
      {"(", 52},
      {"a", 32},
      {",", 54},
      {"b", 32},
      {")", 53},
      {"@", 55},
      {"$", 56},
      {"\\", 51},
      {"#", 57},
      {"#", 57}},
     11,
     true,
     0},
    {"Operators",
     "i++;j*=k /=2+n\r",
     0,
     {{"i", 32}, {"++", 11}, {"j", 32}, {"*=", 14}, {"k", 32}, {"/=", 15}, {"2", 32}, {"+", 16}, {"n", 32}, {"\r", 16}},
     10,
     true,
     0},
    {"MinusStartsAWordAndPathsStayWhole",
     "a-b c/d.png -1\r",
     0,
     {{"a", 32}, {"-b", 32}, {"c/d.png", 32}, {"-1", 32}, {"\r", 16}},
     5,
     true,
     0},
    {"StringsEndAtTheQuoteOrALineEnd",
     "\"hi there\" \"open\r",
     0,
     {{"\"hi there\"", 31}, {"\"open\r", 31}},
     2,
     true,
     0},
    {"WhiteSpaceMakesNoToken", "\t\tab \t ;\r", 0, {{"ab", 32}, {"\r", 16}}, 2, true, 0},
    {"OpenWordOrStringAtTheEndIsDropped", "abc \"def", 0, {{"abc", 32}}, 1, true, 0},
    // 0x82 0x5C is one character whose second byte is a backslash.
    {"DoubleByteCharactersStayWhole",
     "\x82\x5C\xB1 \xC7\r",
     0,
     {{"\x82\x5C\xB1", 32}, {"\xC7", 16}, {"\r", 16}},
     3,
     true,
     0},
    {"OnlyTheFirst1023BytesAreScanned", std::string(1022, ' ') + "a\r", 0, {}, 0, true, 0},
};

class TokenizerTest : public ::testing::TestWithParam<TokenizerCase> {};

TEST_P(TokenizerTest, StoresCountAndState) {
    const TokenizerCase& c = GetParam();
    const qn::Tokenization tokens = qn::tokenizeLine(c.line, c.stateIn);
    EXPECT_EQ(storesOf(tokens), c.stores);
    EXPECT_EQ(tokens.count, c.count);
    EXPECT_EQ(tokens.stateWritten, c.stateWritten);
    EXPECT_EQ(tokens.commentState, c.stateOut);
}

// Each row's name becomes its test name, so names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, TokenizerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A store's index counts the counted tokens before it: a is 0, the comment and b both get 1, and
// the line end gets 2.
TEST(TokenizerIndexTest, AnUncountedCommentSharesTheIndexOfTheNextToken) {
    const qn::Tokenization tokens = qn::tokenizeLine("a /* c */ b\r", 0);
    ASSERT_EQ(tokens.stores.size(), 4u);
    EXPECT_EQ(tokens.stores[1].index, 1u);
    EXPECT_EQ(tokens.stores[2].index, 1u);
    EXPECT_EQ(tokens.stores[3].index, 2u);
}

}  // namespace
