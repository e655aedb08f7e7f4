// The task, query, switch and value commands as scripts use them, and the errors the control
// commands report, each checked by its full message and line.
#include <cmath>

#include "base/little_endian.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "script_run_fixture.h"

namespace {

// Appended after each test's code. Each pass waits one frame and loops back, so the boot task
// never reaches the end of its script while runFrames keeps advancing.
constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";

// Traces one task "w" through the commands. order=10 is multiplied by 3 to give 30. Subtracting
// 100 from 30 gives -70, which is raised to 1. run=0 then reads back as 0. r1=4 reaches the worker
// as @task_real[1]. After task_delete, the exists query reports 0.
TEST_F(ScriptRunTest, TaskCommandsCreateOrderQueryAndDelete) {
    // Several globals start at nonzero values (9, 5, 7, 3), so a query that writes 0 can be told
    // apart from one that wrote nothing.
    boot({{"main.qns", std::string("global int tripled\nglobal int floored\nglobal int stopped = 9\nglobal str script\n"
                                   "global int missing = 5\nglobal int has\nglobal int hasnt = 7\nglobal int count\n"
                                   "global str first\nglobal int gone = 3\nglobal real real_param\n"
                                   "*SYSTEM_START\n"
                                   "task path=\"w\" label=\"w\" order=10 r1=4\n"
                                   "task path=\"w\" order*=3\n"
                                   "task_get path=\"w\" var=tripled order=1\n"
                                   "task path=\"w\" order-=100\n"
                                   "task_get path=\"w\" var=floored order=1\n"
                                   "task path=\"w\" run=0\n"
                                   "task_get path=\"w\" var=stopped run=1\n"
                                   "task_get path=\"w\" var=script script=1\n"
                                   "task_get path=\"nobody\" var=missing exists=1\n"
                                   "label_exists label=\"w\" var=has test=1\n"
                                   "label_exists label=\"nope\" var=hasnt test=1\n"
                                   "scripts var=count count=1\n"
                                   "scripts var=first name=1 script=1\n"
                                   "task path=\"w\" run=1\n"
                                   "wait frames=1\n"
                                   "task_delete path=\"w\"\n"
                                   "task_get path=\"w\" var=gone exists=1\n") +
                           kIdle + "*w\nreal_param = @task_real[1]\n" + kIdle}});
    // Three frames let the boot task switch w back on, wait one frame so w runs its label, and
    // then delete it.
    runFrames(3);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(intVar("tripled"), 30);
    EXPECT_EQ(intVar("floored"), 1) << "an order below 1 after subtracting becomes 1";
    // run=0 had switched the task off, so the query overwrites the starting value 9 with 0.
    EXPECT_EQ(intVar("stopped"), 0);
    EXPECT_EQ(textVar("script"), "main.qns");
    // The path "nobody" names no task, so exists=1 replaces the starting 5 with 0.
    EXPECT_EQ(intVar("missing"), 0);
    EXPECT_EQ(intVar("has"), 1);
    EXPECT_EQ(intVar("hasnt"), 0);
    // Only main.qns was compiled, so the script list holds one entry.
    EXPECT_EQ(intVar("count"), 1);
    EXPECT_EQ(textVar("first"), "main.qns");
    // The integer 4 given as r1 is read back through @task_real[1] as the real 4.0.
    EXPECT_EQ(realVar("real_param"), 4.0);
    // The task was deleted one frame after being switched on, so the exists query writes 0 over
    // the starting 3.
    EXPECT_EQ(intVar("gone"), 0);
}

// Each case is a whole program that fails at run time. The error is compared with the full report
// text, including the file and line it names.
TEST_F(ScriptRunTest, ControlCommandsReportTheirErrors) {
    // One 1000-byte value is under the 1024-byte limit for a single inserted value, so nine copies
    // exceed only the whole-message limit. A 2000-byte value fails the per-value check first.
    const std::string longText(1000, 'x');
    const struct {
        std::string code;
        std::string message;
    } cases[] = {
        {"task_delete path=\"ghost\"\n", "[ghost]タスクが\n存在しません。\n\nパス = ghost"},
        {"task path=\"group/\" run=1\n", "タスクの指定に\nグループを使うことはできません。"},
        {"jump (\"no\" + \"where\")\n", "[nowhere]ラベルが\n存在しません。"},
        {"task_delete\n", "SYSTEMタスクは削除できません。"},
        {"call *deeper\n*deeper\ncall *deeper\n", "[call]コマンドの入れ子が深すぎます。\n(64 段以上は使えません)"},
        {"str s = \"" + longText + "\"\n「{s}{s}{s}{s}{s}{s}{s}{s}{s}」\n", "メッセージの文字列が長すぎます。"},
        {"str s = \"" + longText + longText + "\"\n「{s}」\n",
         "メッセージに追加する値の文字列が長すぎます。\n(1024 バイトまで)"},
    };
    // Every case starts from a fresh fixture, so earlier reports, tasks and quit requests cannot
    // leak into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        boot({{"main.qns", "*SYSTEM_START\n" + c.code}});
        runFrames(1);
        const int line = c.code.find("*deeper") != std::string::npos ? 4 : c.code.find("str s") == 0 ? 3 : 2;
        EXPECT_EQ(reportText(), positioned("main.qns", line, c.message));
    }
}

// Each engine switch is set once and then read straight from the frame, input, interpreter and
// argument state.
TEST_F(ScriptRunTest, SwitchCommandsReachTheEngine) {
    // Static, so the captureless lambda below can write it. The starting value -1 shows whether
    // the hook was called at all.
    static int64_t restart = -1;
    boot({{"main.qns",
           "*SYSTEM_START\n"
           "fps fps=30 skip=0\n"
           "input keyboard=0 mouse=0 joystick=1\n"
           "switches load_images=0\n"
           "system background=0 width=800 height=600\n"
           "quit restart=1\n"}});
    // Installed after boot() but before the first frame, which is when quit runs and calls the
    // hook.
    qn::interp.hooks.setRestartOnExit = [](int64_t value) { restart = value; };
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(qn::frame.framesPerSecond, 30);
    EXPECT_EQ(qn::frame.frameSkipAllowed, 0);
    EXPECT_EQ(qn::input.keyboardEnabled, 0);
    EXPECT_EQ(qn::input.mouseEnabled, 0);
    EXPECT_EQ(qn::input.joystickEnabled, 1);
    EXPECT_EQ(qn::interp.commandSwitches[1], 0);
    EXPECT_EQ(qn::interp.commandSwitches[2], 1);
    EXPECT_EQ(qn::interp.runInBackground, 0);
    EXPECT_EQ(qn::args.gameWidth, 800);
    EXPECT_EQ(qn::args.gameHeight, 600);
    EXPECT_EQ(restart, 1);
    // The quit command sets this flag, which also makes runFrames stop early.
    EXPECT_EQ(qn::interp.quitRequested, 1);
    // The fixture's SetUp does not reset the frame or input state, so this test puts them back for
    // later tests.
    qn::frame.reset();
    qn::input = qn::InputState{};
}

// The pacing divides by the rate, kept in 32 bits: a rate that is 0 there is refused like a
// value below the minimum, and the rate in force stays.
TEST_F(ScriptRunTest, FrameRateOfZeroIsRefused) {
    // 4294967296 is 2^32. Kept in 32 bits, it and its negative become 0, so all three values are
    // refused. The message quotes each value as the script gave it.
    for (const char* rate : {"0", "4294967296", "-4294967296"}) {
        SCOPED_TRACE(rate);
        TearDown();
        SetUp();
        // Puts the default rate back before each case, so the check below sees the rate in force
        // and not one left by a previous case.
        qn::frame.reset();
        // The rate is passed through a global variable, so the command meets the value only at run
        // time.
        boot({{"main.qns", std::string("global int rate = ") + rate + "\n*SYSTEM_START\nfps fps=rate\n" + kIdle}});
        runFrames(1);
        EXPECT_EQ(reportText(),
                  positioned("main.qns", 3,
                             std::string("[fps]コマンドの[fps]引数の値 ") + rate + " が小さすぎます。\n(1 以上)"));
        EXPECT_EQ(qn::frame.framesPerSecond, 60);
        // A refused value ends the program as well as leaving the rate unchanged.
        EXPECT_EQ(qn::interp.quitRequested, 1);
    }
    qn::frame.reset();
}

TEST_F(ScriptRunTest, ValueFunctionsThroughTheCommand) {
    // Each math form writes one named variable: sqrt(2.25) is 1.5, abs(-12) is 12, sin(0) is 0.
    boot({{"main.qns", std::string("global real root\nglobal int absolute\nglobal real sine\nglobal int dice\n"
                                   "global int crc\nglobal int formula\nglobal real angle\nglobal int truncated\n"
                                   "global int minus = -12\n"
                                   "*SYSTEM_START\n"
                                   "math var=root sqrt=1 operand=2.25\n"
                                   "math var=absolute abs=1 operand=minus\n"
                                   "math var=sine sin=1 operand=0\n"
                                   "math var=dice random=1 operand=6 operand2=6\n"
                                   "math var=crc crc32=1 text=\"abc\"\n"
                                   "math var=formula formula=1 text=\"2 * (3 + 4\"\n"
                                   "math var=angle atan2=1 operand=1 operand2=-1\n"
                                   "math var=truncated sqrt=1 operand=10\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(realVar("root"), 1.5);
    EXPECT_EQ(intVar("absolute"), 12);
    EXPECT_EQ(realVar("sine"), 0.0);
    // The lower and upper bounds are both 6, so the random result can only be 6.
    EXPECT_EQ(intVar("dice"), 6);
    // The checksum expected for the text "abc".
    EXPECT_EQ(intVar("crc"), 0x352441C2);
    // The formula text lacks its closing parenthesis, yet it evaluates as 2 * (3 + 4) = 14 without
    // a report.
    EXPECT_EQ(intVar("formula"), 14);
    // atan2 with y = 1 and x = -1 gives 3π/4, which is written here as 3 * atan(1).
    EXPECT_DOUBLE_EQ(realVar("angle"), 3 * std::atan(1.0));
    // sqrt(10) is about 3.162, and storing it in the integer keeps 3.
    EXPECT_EQ(intVar("truncated"), 3) << "a real result stored into an integer is truncated";
}

TEST_F(ScriptRunTest, DepthPlacementReadsAndWritesTheArrays) {
    // Flat placement (element 7 of the integer array set): B31 = B13 - B18 * B16 / 100,
    // B32 = B14 - B19 * B17 / 100, B33 = B16, B34 = B17.
    boot({{"main.qns", std::string("global int a[8]\nglobal real b[35]\n"
                                   "*SYSTEM_START\n"
                                   "a[7] = 1\n"
                                   "b[13] = 300\nb[14] = 200\nb[16] = 50\nb[17] = 25\nb[18] = 40\nb[19] = 80\n"
                                   "depth ints=a[0] reals=b[0]\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    // 300 - 40 * 50 / 100 = 300 - 20 = 280.
    EXPECT_EQ(realVar("b", 31), 280.0);
    // 200 - 80 * 25 / 100 = 200 - 20 = 180.
    EXPECT_EQ(realVar("b", 32), 180.0);
    EXPECT_EQ(realVar("b", 33), 50.0);
    EXPECT_EQ(realVar("b", 34), 25.0);
}

// The value each script list record carries is a signed 32-bit number, like the file's others.
TEST_F(ScriptRunTest, ScriptListValueIsSigned) {
    // Compiles without booting, so the served list file can be edited before the startup trees are
    // built from it.
    compile(
        {{"main.qns", std::string("global int value\n*SYSTEM_START\nscripts var=value value=1 script=1\n") + kIdle}},
        &symbols);
    std::string& list = served["qnbin\\qnt_list.qbn"];
    // Reads the first record's name length at byte 16, then writes the record's value 24 bytes
    // past the record's start at 12, after the name.
    const uint32_t nameLength = qn::readU32(list.data() + 16);
    qn::writeU32(list.data() + 12 + 24 + nameLength, static_cast<uint32_t>(-22));
    // The two steps boot() would run after compiling, done here on the edited list.
    ASSERT_EQ(qn::createStartupTrees(), 0);
    ASSERT_EQ(qn::bootSystemTask(), 0);
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    // The stored bits 0xFFFFFFEA read back as -22, not as 4294967274.
    EXPECT_EQ(intVar("value"), -22);
}

// Only b.qns's compiled file is removed, so the index files still load. The failure appears when
// the jump enters b.
TEST_F(ScriptRunTest, ScriptThatCannotBeReadIsNamedWhenEntered) {
    compile({{"a.qns", "*SYSTEM_START\njump *elsewhere\n"}, {"b.qns", "*elsewhere\n"}}, &symbols);
    served.erase("qnbin\\qnt00001.qbn");
    ASSERT_EQ(qn::createStartupTrees(), 0);
    ASSERT_EQ(qn::bootSystemTask(), 0);
    runFrames(1);
    EXPECT_EQ(reportText(), positioned("a.qns", 2, "[qnbin\\qnt00001.qbn (b.qns)]ファイルを\n読み込めませんでした。"));
}

}  // namespace
