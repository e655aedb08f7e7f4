#include "definitions/error_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text_encoding.h"

namespace qn::definitions {
namespace {

// Codes the run time carries its own text for: a row for one of them would never be shown.
constexpr ErrorCode kBuiltInCodes[] = {ErrorCode::LicenceNotices,
                                       ErrorCode::OutOfMemory,
                                       ErrorCode::FileUnreadable,
                                       ErrorCode::FileOutOfMemory,
                                       ErrorCode::NoSuchFile,
                                       ErrorCode::DamagedArchiveEntry,
                                       ErrorCode::TooManyFolders,
                                       ErrorCode::FoldersTooDeep,
                                       ErrorCode::ArchiveFormatMismatch,
                                       ErrorCode::TooManyArchives,
                                       ErrorCode::TooManyArchiveEntries,
                                       ErrorCode::DuplicateArchiveEntry,
                                       ErrorCode::ExpandOutOfMemory,
                                       ErrorCode::ExpandBufferTooSmall,
                                       ErrorCode::ArchiveUnopened};

// The run time formats every text into a 1024-byte buffer, after a script position header.
constexpr size_t kMaximumSjisBytes = 1000;

// An empty result means every '%' starts one of the conversions the engine's reports can
// feed; otherwise the offending conversion is returned.
std::string unsupportedConversion(std::string_view text) {
    for (size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos)) {
        std::string_view rest = text.substr(pos + 1);
        size_t length = 0;
        if (rest.starts_with("lld")) {
            length = 3;
        } else if (!rest.empty() && std::string_view("sdux%").find(rest[0]) != std::string_view::npos) {
            length = 1;
        } else {
            return std::string(text.substr(pos, 4));
        }
        pos += 1 + length;
    }
    return {};
}

// Stored as Shift-JIS by the compiler: the text must survive the trip unchanged, and no
// character may have been replaced by '?'.
void expectLosslessSjis(std::string_view text, const std::string& where) {
    std::string sjis = utf8ToSjis(text);
    EXPECT_EQ(sjisToUtf8(sjis), text) << where;
    EXPECT_EQ(std::count(sjis.begin(), sjis.end(), '?'), std::count(text.begin(), text.end(), '?')) << where;
    EXPECT_LT(sjis.size(), kMaximumSjisBytes) << where;
}

TEST(ErrorTexts, EveryRowIsStorableAndFormattable) {
    auto rows = errorTexts();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), 256u);
    int32_t previousCode = 0;
    for (const ErrorTextDefinition& row : rows) {
        const int32_t code = static_cast<int32_t>(row.code);
        std::string where = "code " + std::to_string(code);
        EXPECT_GT(code, previousCode) << where << ": codes must ascend without repeats";
        previousCode = code;
        EXPECT_TRUE(code >= 100000 && code <= 999999) << where;
        EXPECT_EQ(std::ranges::count(kBuiltInCodes, row.code), 0) << where << " has a built-in text";
        EXPECT_FALSE(row.text.empty()) << where;
        EXPECT_EQ(unsupportedConversion(row.text), "") << where;
        expectLosslessSjis(row.text, where);
    }
}

TEST(ErrorTexts, SystemErrorTextsCoverEveryNumber) {
    auto texts = systemErrorTexts();
    ASSERT_EQ(texts.size(), static_cast<size_t>(kSystemErrorTextCount));
    for (size_t number = 0; number < texts.size(); ++number) {
        std::string where = "errno " + std::to_string(number);
        EXPECT_FALSE(texts[number].empty()) << where;
        EXPECT_EQ(texts[number].find('%'), std::string_view::npos) << where;
        expectLosslessSjis(texts[number], where);
    }
}

}  // namespace
}  // namespace qn::definitions
