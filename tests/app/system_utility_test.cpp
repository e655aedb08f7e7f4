// The system utility command in a running game: each sub-command as a script calls it.
#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "interp/variables.h"
#include "startup_fixture.h"

namespace {

class SystemUtilityTest : public StartupTest {
protected:
    // Runs `body` once at start-up, then two frames.
    void runGame(const std::string& declarations, const std::string& body) {
        writeSource("main.qns", declarations + "*SYSTEM_START\n" + body + "loop\n    wait frames=1\nend\n");
        qn::app.options.frameLimit = frames;
        ASSERT_EQ(qn::initialiseEngine(), 0);
        qn::runMessageLoop();
    }

    // User variable k (in the order declared) as UTF-8.
    static std::string textVariable(int k) {
        uint32_t length = 0;
        const char* text = qn::getTextElement(qn::kFirstUserVariable + k, 0, &length);
        return qn::sjisToUtf8({text, length});
    }
    static int64_t intVariable(int k) { return qn::getIntElement(qn::kFirstUserVariable + k, 0); }

    // Whether the error `code` was reported.
    bool reported(int32_t code) const {
        const std::string text = qn::sjisToUtf8(qn::errorText(code));
        for (const auto& shown : headless->messages()) {
            if (shown.request.text.find(text) != std::string::npos) return true;
        }
        return false;
    }

    int frames = 2;
};

TEST_F(SystemUtilityTest, VersionGoesToNumbersAndUnknownNumbersDoNothing) {
    runGame("global int version\nglobal real real_version\nglobal int untouched = 7\n",
            "system_utility function=1 var=version\n"
            "system_utility function=1 var=real_version\n"
            "system_utility function=99999 var=untouched\n"
            "system_utility function=4294967297 var=untouched\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable, 0), 502);
    EXPECT_EQ(qn::getRealElement(qn::kFirstUserVariable + 1, 0), 502.0);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable + 2, 0), 7);
}

// The edit control over window 0: made with its text and place, given the focus, typed into,
// its text set and read back; without the focus it takes no typing.
TEST_F(SystemUtilityTest, TheEditControlIsMadeTypedIntoSetAndReadBack) {
    // The player types as soon as the control has the focus.
    headless->startClockJob([this] { return headless->typeIntoEditControl("Taro") ? -1 : 5; }, 5);
    frames = 12;
    runGame("global str initial\nglobal str typed\nglobal str after_set\nglobal int box_height = 22\n",
            "system_utility function=10102 text1=\"名前\" value1=10 value2=20 value3=120 value4=box_height\n"
            "system_utility function=10105 var=initial\n"
            "system_utility function=10104\n"
            "system_utility function=20005\n"
            "wait frames=5\n"
            "system_utility function=10105 var=typed\n"
            "system_utility function=10104 text1=\"次郎\"\n"
            "system_utility function=20006\n"
            "system_utility function=10105 var=after_set\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(textVariable(0), "名前");
    EXPECT_EQ(textVariable(1), "Taro");
    EXPECT_EQ(textVariable(2), "次郎");
    const qn::HeadlessBackend::EditControl& control = headless->editControl();
    ASSERT_TRUE(control.open);
    EXPECT_EQ(control.request.window, qn::display.windows[0].handle);
    EXPECT_EQ(control.request.area.x, 10);
    EXPECT_EQ(control.request.area.y, 20);
    EXPECT_EQ(control.request.area.width, 120);
    EXPECT_EQ(control.request.area.height, 22);
    EXPECT_EQ(control.request.maxLength, 256);
    EXPECT_EQ(control.request.fontHeight, 14);
    EXPECT_FALSE(control.focused);
    EXPECT_FALSE(headless->typeIntoEditControl("x")) << "without the focus the control takes no keys";
}

TEST_F(SystemUtilityTest, AClosedEditControlReadsEmptyAndTakesNoFocus) {
    runGame("global str read_back = \"kept\"\nglobal int box_height = 20\n",
            "system_utility function=10102 text1=\"abc\" value1=0 value2=0 value3=50 value4=box_height\n"
            "system_utility function=10103\n"
            "system_utility function=20005\n"
            "system_utility function=10105 var=read_back\n");
    EXPECT_EQ(textVariable(0), "");
    EXPECT_FALSE(headless->editControl().open);
    EXPECT_FALSE(headless->typeIntoEditControl("x"));
}

// A script reads the control's first 260 characters; a text set by the script may be longer
// than what a player may type.
TEST_F(SystemUtilityTest, ReadingTheEditControlStopsAt260Characters) {
    const std::string longText(300, 'a');
    runGame("global str read_back\nglobal int box_height = 20\n", "system_utility function=10102 text1=\"" + longText +
                                    "\" value3=50 value4=box_height\nsystem_utility function=10105 var=read_back\n");
    EXPECT_EQ(textVariable(0), std::string(260, 'a'));
}

TEST_F(SystemUtilityTest, TheEditControlsTextIntoANumberIsReported) {
    runGame("global int number = 3\nglobal int box_height = 20\n",
            "system_utility function=10102 text1=\"1\" value3=50 value4=box_height\n"
            "system_utility function=10105 var=number\n");
    EXPECT_TRUE(reported(101140));
    EXPECT_EQ(intVariable(0), 3);
}

// The edit dialog answers 1 for OK and 0 for Cancel; the text of the last OK stays for 10205,
// its lines ended by "\r\n" and cut to 4095 bytes.
TEST_F(SystemUtilityTest, TheEditDialogAnswersAndKeepsTheConfirmedText) {
    headless->scriptInput(std::string(5000, 'x'));
    headless->scriptInput("一行目\n二行目");
    headless->scriptInputCancel();
    runGame("global int first = -1\nglobal str long_text\nglobal int second = -1\nglobal int third = -1\n"
            "global str kept\n",
            "system_utility function=10201 var=first text1=\"既定\"\n"
            "system_utility function=10205 var=long_text\n"
            "system_utility function=10201 var=second\n"
            "system_utility function=10201 var=third text1=\"捨てる\"\n"
            "system_utility function=10205 var=kept\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(intVariable(0), 1);
    EXPECT_EQ(textVariable(1), std::string(4095, 'x'));
    EXPECT_EQ(intVariable(2), 1);
    EXPECT_EQ(intVariable(3), 0) << "Cancel";
    EXPECT_EQ(textVariable(4), "一行目\r\n二行目") << "Cancel keeps the text of the last OK";
    ASSERT_EQ(headless->inputDialogs().size(), 3u);
    const qn::InputDialogRequest& shown = headless->inputDialogs()[0].request;
    EXPECT_EQ(shown.caption, "Edit");
    EXPECT_EQ(shown.initialText, "既定");
    EXPECT_EQ(shown.maxLength, 256);
    EXPECT_TRUE(shown.multiLine);
    EXPECT_TRUE(shown.cancelButton);
    EXPECT_EQ(shown.owner, qn::display.windows[0].handle);
}

}  // namespace
