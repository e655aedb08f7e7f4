#include "base/text_encoding.h"
#include "interp_fixture.h"

namespace qn {
namespace {

using ErrorsTest = InterpTest;

TEST_F(ErrorsTest, TextsByCode) {
    struct Case {
        int32_t code;
        const char* utf8;
    };
    const Case cases[] = {
        {100010, "メモリ不足です。"},
        {104060, "[%s]ファイルが\n存在しません。"},
        {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
        {123456, "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"},
    };
    for (const Case& c : cases) EXPECT_EQ(sjisToUtf8(errorText(c.code)), c.utf8) << c.code;
}

TEST_F(ErrorsTest, OnlyTheFirstReportIsShownButEveryFlagCounts) {
    EXPECT_EQ(reportError(104060, 1, "bg01.png"), -1);
    EXPECT_EQ(interp.quitRequested, 1);
    reportErrorPlain(100010, 0);
    EXPECT_EQ(interp.quitRequested, 0) << "a report with flag 0 clears the request";
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(sjisToUtf8(reports()[0]), "[bg01.png]ファイルが\n存在しません。");
}

TEST_F(ErrorsTest, WithoutADialogHookReportsBecomeMessageBoxes) {
    errors.showDialog = nullptr;
    clock->setPrintMessages(false);
    reportErrorText(1, "%s", utf8ToSjis("テスト").c_str());
    showMessage("", "%s %d", "QNSnp_Compress", 3);
    ASSERT_EQ(clock->messages().size(), 2u);
    EXPECT_EQ(clock->messages()[0].request.caption, "QUARNE Debug Info.");
    EXPECT_EQ(clock->messages()[0].request.text, "テスト");
    EXPECT_EQ(clock->messages()[1].request.caption, "");
    EXPECT_EQ(clock->messages()[1].request.text, "QNSnp_Compress 3");
}

}  // namespace
}  // namespace qn
