// The clipboard, message boxes and the input box, run from scripts.
#include "file_commands_fixture.h"

namespace {

using ClipboardAndBoxesTest = FileCommandsTest;

TEST_F(ClipboardAndBoxesTest, TheClipboardTakesTextsAndGivesBackTheirFirst1024BytesWithoutControls) {
    // The script escapes the inner quotes, so the clipboard receives literal quote marks.
    run("global str back\nglobal str copied\n", "clipboard set=1 text=\"まず\\\"text\\\"\"\n");
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(clock->clipboard(), "まず\"text\"") << "the text arrives as UTF-8";
    // Each run starts from a fresh interpreter so the globals can be declared again.
    qn::interp.reset();

    struct Case {
        const char* name;
        std::string clipboard;
        std::string expected;
    };
    // The 1024-byte limit is applied to the raw clipboard before control bytes are dropped: 24
    // newlines plus 1500 y's leave 1024 − 24 = 1000 y's.
    const Case cases[] = {
        {"control bytes dropped",
         "a\tb\r\nc\x1f"
         "d",
         "abcd"},
        {"2000 bytes: only the first 1024 are read", std::string(2000, 'x'), std::string(1024, 'x')},
        {"controls count toward the 1024", std::string(24, '\n') + std::string(1500, 'y'), std::string(1000, 'y')},
        // 1023 single bytes and a double-byte character across the limit: that character is left out.
        {"a character cut by the limit", std::string(1023, 'z') + "あい", std::string(1023, 'z')},
        {"double-byte characters whole", "あ\nい", "あい"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->setClipboard(c.clipboard);
        // copied starts as "-", so a read that stored nothing would show.
        run("global str copied = \"-\"\n", "clipboard_get text=1 var=copied\n");
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(textVar("copied"), c.expected);
        qn::interp.reset();
    }
}

TEST_F(ClipboardAndBoxesTest, AnEmptyClipboardFailsWithoutAMessageAndChangesNothing) {
    clock->clearClipboard();
    run("global str copied = \"kept\"\nglobal int after\n", "clipboard_get text=1 var=copied\nafter = 1\n");
    EXPECT_EQ(reportText(), "");
    EXPECT_TRUE(clock->messages().empty());
    EXPECT_EQ(textVar("copied"), "kept");
    EXPECT_EQ(intVar("after"), 0) << "the failure ends the task's turn";
    runFrames(1);
    EXPECT_EQ(intVar("after"), 1);
}

// Answers are script numbers: OK and Yes give 1, No gives 2, and Cancel gives 2 in an OK/Cancel
// box but 3 in a Yes/No/Cancel box. default_button counts from 1 in the script and from 0 in the
// request, and 7 falls back to 0. Icons 1 to 4 map to kinds, while 5 gives none. ok_cancel=0 still
// picks OK/Cancel. yes_no_cancel wins over yes_no, which wins over ok_cancel.
TEST_F(ClipboardAndBoxesTest, MessageBoxesHaveTheirButtonsDefaultAndIconAndAnswerInScriptNumbers) {
    using qn::MessageButtons;
    using qn::MessageIcon;
    struct Case {
        const char* arguments;
        int pressed;
        MessageButtons buttons;
        int defaultButton;
        MessageIcon icon;
        int64_t answer;
    };
    const Case cases[] = {
        {"", qn::kAnswerOk, MessageButtons::Ok, 0, MessageIcon::None, 1},
        {"ok_cancel=0 default_button=2 icon=1", qn::kAnswerCancel, MessageButtons::OkCancel, 1,
         MessageIcon::Information, 2},
        {"yes_no=1 icon=2", qn::kAnswerYes, MessageButtons::YesNo, 0, MessageIcon::Question, 1},
        {"yes_no=1 icon=3", qn::kAnswerNo, MessageButtons::YesNo, 0, MessageIcon::Warning, 2},
        {"yes_no_cancel=1 default_button=3 icon=4", qn::kAnswerCancel, MessageButtons::YesNoCancel, 2,
         MessageIcon::Error, 3},
        {"yes_no_cancel=1 ok_cancel=1 yes_no=1 icon=5", qn::kAnswerNo, MessageButtons::YesNoCancel, 0,
         MessageIcon::None, 2},
        {"ok_cancel=1 yes_no=1 default_button=7", qn::kAnswerYes, MessageButtons::YesNo, 0, MessageIcon::None, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        clock->scriptAnswer(c.pressed);
        run("global int answer\nglobal real real_answer\n",
            std::string("message_box title=\"題\" text=\"本文\" var=answer ") + c.arguments + "\n");
        ASSERT_EQ(reportText(), "");
        ASSERT_FALSE(clock->messages().empty());
        const qn::MessageBoxRequest& shownBox = clock->messages().back().request;
        EXPECT_EQ(shownBox.caption, "題");
        EXPECT_EQ(shownBox.text, "本文");
        EXPECT_EQ(shownBox.buttons, c.buttons);
        EXPECT_EQ(shownBox.defaultButton, c.defaultButton);
        EXPECT_EQ(shownBox.icon, c.icon);
        EXPECT_EQ(intVar("answer"), c.answer);
        qn::interp.reset();
    }
}

TEST_F(ClipboardAndBoxesTest, SuppressShowsNothingAndARealResultTakesTheAnswer) {
    // Only one answer is scripted; it must go to the second box, since suppress=0 shows nothing
    // and leaves untouched at 9.
    clock->scriptAnswer(qn::kAnswerCancel);
    run("global real answer\nglobal int untouched = 9\n",
        "message_box text=\"hidden\" suppress=0 var=untouched\n"
        "message_box text=\"shown\" yes_no_cancel=1 var=answer\n");
    ASSERT_EQ(reportText(), "");
    ASSERT_EQ(clock->messages().size(), 1u);
    EXPECT_EQ(clock->messages()[0].request.text, "shown");
    EXPECT_EQ(intVar("untouched"), 9);
    // The Cancel of a Yes/No/Cancel box gives 3, stored as a real.
    EXPECT_EQ(realVar("answer"), 3.0);
}

TEST_F(ClipboardAndBoxesTest, TheInputBoxStartsFromTheTextResultAndStoresWhatWasEntered) {
    // One entry is scripted, for the first input box.
    clock->scriptInput("入力された");
    run("global int done\nglobal str entered = \"初め\"\nglobal str untouched = \"same\"\n",
        "message_box title=\"名前\" text=\"お名前は?\" input=8 var=done text_var=entered\n"
        "message_box input=0 text_var=untouched\n");
    ASSERT_EQ(reportText(), "");
    ASSERT_EQ(clock->inputDialogs().size(), 2u);
    const qn::InputDialogRequest& first = clock->inputDialogs()[0].request;
    EXPECT_EQ(first.caption, "名前");
    EXPECT_EQ(first.prompt, "お名前は?");
    // The box starts from the current value of the variable named by text_var.
    EXPECT_EQ(first.initialText, "初め");
    EXPECT_EQ(first.maxLength, 8);
    EXPECT_EQ(clock->inputDialogs()[1].request.maxLength, 0) << "0 sets no limit";
    EXPECT_EQ(intVar("done"), 1);
    EXPECT_EQ(textVar("entered"), "入力された");
    EXPECT_EQ(textVar("untouched"), "same") << "confirmed unchanged";
    EXPECT_TRUE(clock->messages().empty());
}

}  // namespace
