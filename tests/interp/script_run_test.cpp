// Compiled scripts run end to end: control flow, calls, tasks, waits, snapshots, timers and the
// errors they report, checked through the variables they leave.
#include "script_run_fixture.h"

namespace {

// Keeps the boot task alive once a test's code has run.
constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";

// loop 3 sets @loop_counter to 1, 2 and 3, so counters goes 1, 12, 123. loop 0 never runs its
// body, and the bare loop runs until break at the seventh pass.
TEST_F(ScriptRunTest, CountedLoopsRunTheirPassesAndStopAtBreak) {
    boot({{"main.qns", std::string("global int three\nglobal int none\nglobal int endless\nglobal int counters\n"
                                   "*SYSTEM_START\n"
                                   "loop 3\n    three++\n    counters = counters * 10 + @loop_counter\nend\n"
                                   "loop 0\n    none++\nend\n"
                                   "loop\n    endless++\n    if endless == 7\n        break\n    end\nend\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(intVar("three"), 3);
    EXPECT_EQ(intVar("counters"), 123);
    EXPECT_EQ(intVar("none"), 0);
    EXPECT_EQ(intVar("endless"), 7);
}

// break 2 leaves both loops at once, so inner runs once and outer++ is never reached. The count
// for the second break comes from a variable, so the error that it is one more than the two
// enclosing loops appears only at run time.
TEST_F(ScriptRunTest, BreakLeavesNestedLoopsAndRefusesOneTooMany) {
    boot({{"main.qns",
           "global int inner\nglobal int outer\nglobal int after\nglobal int three = 3\n"
           "*SYSTEM_START\n"
           "loop 5\n    loop 5\n        inner++\n        break 2\n    end\n    outer++\nend\n"
           "after = 1\n"
           "loop 2\n    loop 2\n        break three\n    end\nend\n"}});
    runFrames(1);
    EXPECT_EQ(intVar("inner"), 1);
    EXPECT_EQ(intVar("outer"), 0);
    EXPECT_EQ(intVar("after"), 1);
    EXPECT_EQ(reportText(), positioned("main.qns", 16,
                                       "[break]コマンドの位置が正しくありません。\n"
                                       "[break]コマンドは対応する[loop]コマンドの内側で使ってください。"));
    EXPECT_EQ(qn::interp.quitRequested, 1);
}

// There is no idle loop, so the boot task reaches its own return. A return at the top of a created
// task ends that task, but at the top of the boot task it is an error.
TEST_F(ScriptRunTest, ReturnAtTheTopEndsACreatedTaskButNotTheBootTask) {
    boot({{"main.qns", std::string("global int ran\nglobal int exists = 5\n"
                                   "*SYSTEM_START\n"
                                   "task path=\"worker\" label=\"worker\"\n"
                                   "wait frames=3\n"
                                   "task_get path=\"worker\" var=exists exists=1\n"
                                   "return\n"
                                   "*worker\nran++\nreturn\n")}});
    runFrames(5);
    EXPECT_EQ(intVar("ran"), 1);
    EXPECT_EQ(intVar("exists"), 0) << "the worker ended with its return";
    EXPECT_EQ(reportText(), positioned("main.qns", 7,
                                       "[return]コマンドの位置が正しくありません。\n"
                                       "[return]コマンドは対応する[call]コマンドの内側で使ってください。"));
}

// The first call counts inner to 1 and 2, then jumps out of its loop. The second call's loop runs
// all three passes, 3 to 5, because inner never equals 2 again. Inside the routine, the jump
// leaves only what the routine opened, and the depths seen are the caller's if and loop.
TEST_F(ScriptRunTest, JumpInsideACalledRoutineCountsDepthsFromTheCall) {
    boot({{"main.qns", std::string("global int inner\nglobal int after\nglobal int blocks\nglobal int loops\n"
                                   "*SYSTEM_START\n"
                                   "loop 2\n    if 1\n        call *routine\n        after++\n    end\nend\n") +
                           kIdle +
                           "*routine\n"
                           "loop 3\n    inner++\n    if inner == 2\n        jump *routine_end\n    end\nend\n"
                           "*routine_end\n"
                           "task_get var=blocks block_depth=1\n"
                           "task_get var=loops loop_depth=1\n"
                           "return\n"}});
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(intVar("inner"), 5);
    EXPECT_EQ(intVar("after"), 2);
    EXPECT_EQ(intVar("blocks"), 1) << "the caller's block";
    EXPECT_EQ(intVar("loops"), 1) << "the caller's loop";
}

TEST_F(ScriptRunTest, TasksOfEqualOrderRunLatestFirstAndWaitTheirFrames) {
    boot({{"main.qns", std::string("global str order\nglobal int passes_a\nglobal int passes_b\n"
                                   "*SYSTEM_START\n"
                                   "task path=\"a\" label=\"a\" order=5\n"
                                   "task path=\"b\" label=\"b\" order=5\n") +
                           kIdle +
                           "*a\nloop\n    order += \"a\"\n    passes_a++\n    wait frames=1\nend\n"
                           "*b\nloop\n    order += \"b\"\n    passes_b++\n    wait frames=3\nend\n"}});
    // In the first pass the boot task creates both in front of itself, and only a is still
    // ahead of the pass; from the second on both run, b first.
    runFrames(8);
    EXPECT_EQ(reportText(), "");
    // First frame: a is the only task left ahead of the pass and writes "a". Second frame: b, then
    // a.
    EXPECT_EQ(textVar("order").substr(0, 3), "aba") << "b was created later: it runs first";
    // One pass per frame across the eight frames.
    EXPECT_EQ(intVar("passes_a"), 8) << "waiting one frame runs again in the next pass";
    // b runs in frames 2, 5 and 8.
    EXPECT_EQ(intVar("passes_b"), 3) << "waiting three frames skips two passes";
}

// The worker takes its snapshot in pass 2, before its wait. After 20 frames the boot task records
// that the worker finished, then restores it. The worker resumes at that wait, runs pass 3 again,
// and finishes a second time.
TEST_F(ScriptRunTest, SnapshotRestoresPositionStacksAndScript) {
    boot({{"main.qns", std::string("global str snap\nglobal int finished\nglobal int checked\n"
                                   "*SYSTEM_START\n"
                                   "task path=\"w\" label=\"w\"\n"
                                   "wait frames=20\n"
                                   "checked = finished\n"
                                   "task path=\"w\" restore=snap\n"
                                   "wait frames=20\n") +
                           kIdle},
          {"worker.qns",
           std::string("global int step\n"
                       "*w\n"
                       "loop 3\n    step++\n    if step == 2\n        task_get var=snap snapshot=1\n    end\n"
                       "    wait frames=1\nend\n"
                       "finished++\n") +
               kIdle}});
    runFrames(50);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(intVar("checked"), 1) << "the worker ran its three passes";
    // Passes 1 to 3 give step 3, and the third pass rerun after the restore gives 4.
    EXPECT_EQ(intVar("step"), 4) << "restored in the second pass, it ran the third again";
    EXPECT_EQ(intVar("finished"), 2);
    const std::string snap = textVar("snap");
    // A snapshot begins with these eight bytes and ends with the name of the script it belongs to.
    EXPECT_EQ(snap.substr(0, 8), std::string("\1\2\3\4\5\6\7\10", 8));
    EXPECT_EQ(snap.substr(snap.size() - 10), "worker.qns");
}

TEST_F(ScriptRunTest, SnapshotErrors) {
    const struct {
        const char* snapshot;
        const char* message;
    } cases[] = {
        {"not a snapshot", "[内部エラー]\n\nデータが壊れています。"},
        {"\1\2\3\4\5\6\7\10aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaak",
         "[task]コマンドで指定された\n[]スクリプトが存在しません。"},
        {"\1\2\3\4\5\6\7\10aaaa", "[内部エラー]\n\nデータが壊れています。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TearDown();
        SetUp();
        boot({{"main.qns",
               std::string("*SYSTEM_START\ntask path=\"SYSTEM\" restore=\"") + c.snapshot + "\"\n" + kIdle}});
        runFrames(1);
        EXPECT_EQ(reportText(), positioned("main.qns", 2, c.message));
    }
}

TEST_F(ScriptRunTest, TimerSwitchedOffStandsStillAndRunsBehindAfterwards) {
    boot({{"main.qns", std::string("global int off_at\nglobal int on_at\nglobal int frozen1\nglobal int frozen2\n"
                                   "global int t0\nglobal int t1\nglobal int t2\nglobal int t3\n"
                                   "*SYSTEM_START\n"
                                   "wait frames=3\n"
                                   "off_at = @ticks[0]\n"
                                   "system timer2=0\n"
                                   "frozen1 = @ticks[3]\n"
                                   "wait ms=5000\n"
                                   "frozen2 = @ticks[3]\n"
                                   "on_at = @ticks[0]\n"
                                   "system timer2=1\n"
                                   "wait frames=10\n"
                                   "t0 = @ticks[1]\nt1 = @ticks[2]\nt2 = @ticks[3]\nt3 = @ticks[4]\n") +
                           kIdle}});
    // 400 frames of 16 ms is 6400 ms, enough for the 5000 ms wait plus the frame waits around it.
    runFrames(400);
    EXPECT_EQ(reportText(), "");
    // frozen1 and frozen2 are read before and after the 5000 ms wait while timer2 is off. Their
    // equality shows @ticks[3] did not move.
    EXPECT_EQ(intVar("frozen1"), intVar("frozen2")) << "a timer switched off stands still";
    const int64_t offFor = intVar("on_at") - intVar("off_at");
    EXPECT_GE(offFor, 5000);
    // The wait ends on a frame boundary, so the time off can exceed 5000 ms by up to two 16 ms
    // frames.
    EXPECT_LT(offFor, 5000 + 2 * kFrameMs);
    // After switching back on, @ticks[3] keeps running but lags @ticks[1] by exactly the time it
    // stood still.
    EXPECT_EQ(intVar("t0") - intVar("t2"), offFor);
    EXPECT_EQ(intVar("t0"), intVar("t1"));
    EXPECT_EQ(intVar("t0"), intVar("t3"));
}

// The clock counts from the machine's start, so a wait for a time already past (a negative
// wait) ends at once even in the first frames of a run, as it does at any later time.
TEST_F(ScriptRunTest, NegativeWaitAtTheStartEndsAtOnce) {
    boot({{"main.qns", std::string("global int waited\n*SYSTEM_START\nwait ms=-5000\nwaited = 1\n") + kIdle}});
    // Two frames are enough: the wait must end in the first one for waited to be set.
    runFrames(2);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(intVar("waited"), 1);
}

// Expected results: 7 / 0 in an expression gives 0, -7 % 2 keeps the dividend's sign (-1), 7 / 2
// truncates to 3, and 17 ^ 5 is exclusive or (20).
TEST_F(ScriptRunTest, ArithmeticAtItsEdges) {
    boot({{"main.qns", std::string("global int zero = 0\nglobal int seven = 7\nglobal real seven_r = 7\n"
                                   "global int div0\nglobal int rem\nglobal int half\nglobal real half_r\n"
                                   "global int kept = 5\nglobal real kept_r = 2.5\nglobal int mixed = 17\n"
                                   "*SYSTEM_START\n"
                                   "div0 = seven / zero\n"
                                   "rem = -seven % 2\n"
                                   "half = seven / 2\n"
                                   "half_r = seven_r / 2\n"
                                   "kept /= zero\n"
                                   "kept_r /= zero\n"
                                   "mixed ^= 5\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(intVar("div0"), 0);
    EXPECT_EQ(intVar("rem"), -1);
    EXPECT_EQ(intVar("half"), 3);
    EXPECT_EQ(realVar("half_r"), 3.5);
    // Unlike the expression form above, a compound /= by zero leaves the element unchanged.
    EXPECT_EQ(intVar("kept"), 5) << "dividing by zero leaves the element";
    EXPECT_EQ(realVar("kept_r"), 2.5);
    EXPECT_EQ(intVar("mixed"), 17 ^ 5);
}

// 4095 appends of "x" reach the 4095-byte ceiling, so the "y" and the "z" would each make 4096
// bytes.
TEST_F(ScriptRunTest, TextsStopBelow4096Bytes) {
    boot({{"main.qns", std::string("global str s\nglobal str joined\n"
                                   "*SYSTEM_START\n"
                                   "loop 4095\n    s += \"x\"\nend\n"
                                   "s += \"y\"\n"
                                   "joined = s + \"z\"\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(textVar("s"), std::string(4095, 'x')) << "appending past 4095 bytes leaves the text";
    // Joining is limited to 4095 bytes too.
    EXPECT_EQ(textVar("joined").size(), 4095u);
}

TEST_F(ScriptRunTest, ArrayDeclarationsUpToFourMillionElements) {
    boot({{"main.qns", std::string("global int total\n"
                                   "*SYSTEM_START\n"
                                   "int big[2000, 2000] = 1\n"
                                   "total = big[1999, 1999] + big[0, 0]\n"
                                   "int bigger[2000, 2001]\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(intVar("total"), 2);
    EXPECT_EQ(reportText(), positioned("main.qns", 5, "配列の要素数が多すぎます。\n(4000000 個まで)"));
}

TEST_F(ScriptRunTest, CompiledIntegerFormsFollowRedeclaredArrays) {
    boot({{"main.qns", std::string("global int x = 5\nglobal int size = 12\n"
                                   "*SYSTEM_START\n"
                                   "int arr[3]\n"
                                   "x = x * 2 + 1\n"
                                   "arr[2] = x\n"
                                   "int arr[size] = 7\n"
                                   "arr[x] = x + arr[0]\n"
                                   "arr[x + 1] = 1\n") +
                           kIdle}});
    runFrames(1);
    EXPECT_EQ(intVar("arr", 2), 7) << "the declaration set every element";
    EXPECT_EQ(intVar("arr", 11), 18) << "index 11 is inside the redeclared array";
    EXPECT_EQ(reportText(), positioned("main.qns", 9, "配列の添字が範囲外です。"));
}

// The boot task writes the message once, then idles. The reader takes the collected text in the
// same frame. After a one-frame wait, the boot task has run again and emptied it.
TEST_F(ScriptRunTest, MessageTextCollectsUnitsUntilTheWriterRunsAgain) {
    boot({{"main.qns",
           std::string("global str said\nglobal str kinds\nglobal str after\nglobal int n = 42\n"
                       "*SYSTEM_START\n"
                       "task path=\"reader\" label=\"reader\" order=200\n"
                       "「やあ」A{n}\n") +
               kIdle + "*reader\nsaid = @message\nkinds = @message_kinds\nwait frames=1\nafter = @message\n" + kIdle}});
    runFrames(3);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(textVar("said"), "「やあ」A42");
    // One entry per unit: four 2s for the four wide characters, three 1s for A, 4 and 2, then E.
    EXPECT_EQ(textVar("kinds"), "2222111E");
    EXPECT_EQ(textVar("after"), "") << "emptied when the writing task ran again";
}

// Assignments into system variables: a parameter changed in place inside a call, a global written
// through @int_at with `target, and @close_request set and read back.
TEST_F(ScriptRunTest, SystemVariablesTakeAssignments) {
    boot({{"main.qns", std::string("global int target = 3\nglobal int got\nglobal int seen\n"
                                   "*SYSTEM_START\n"
                                   "call *routine(10)\n"
                                   "@int_at[`target] = 4\n"
                                   "@close_request = 2\n"
                                   "seen = @close_request\n") +
                           kIdle + "*routine\n@param_int[1] *= 3\ngot = @param_int[1]\nreturn\n"}});
    runFrames(1);
    // 10 multiplied in place by 3 gives 30.
    EXPECT_EQ(intVar("got"), 30);
    // Written through @int_at, target changes from 3 to 4.
    EXPECT_EQ(intVar("target"), 4);
    EXPECT_EQ(intVar("seen"), 2);
    EXPECT_EQ(reportText(), "");
}

// A project of two scripts and three tasks: calls with integer, real and text parameters and
// return values, nested blocks and loops, and a snapshot taken and restored.
TEST_F(ScriptRunTest, TwoScriptsThreeTasksRunToTheirEnd) {
    // The boot task's nested loops and calls run in its first frame. Its two 30-frame waits give
    // the counter task time to snapshot, be restored, and finish, and the maker time to run five
    // passes two frames apart and return.
    boot({{"main.qns", std::string("global int total\nglobal real product = 1\nglobal str words\n"
                                   "global int ticks_seen\nglobal str snap\nglobal int done\n"
                                   "*SYSTEM_START\n"
                                   "task path=\"counter\" label=\"counter\" order=50 i1=3\n"
                                   "task path=\"maker\" label=\"maker\" order=60\n"
                                   "loop 3\n"
                                   "    loop 4\n"
                                   "        if @loop_counter % 2 == 0\n"
                                   "            call *add(@loop_counter, 1.5, \"x\")\n"
                                   "            total += @return_int[1]\n"
                                   "            product *= @return_real[1]\n"
                                   "            words += @return_str[1]\n"
                                   "        elif @loop_counter == 3\n"
                                   "            next\n"
                                   "        else\n"
                                   "            total += 100\n"
                                   "        end\n"
                                   "    end\n"
                                   "end\n"
                                   "wait frames=30\n"
                                   "task path=\"counter\" restore=snap\n"
                                   "wait frames=30\n"
                                   "done = 1\n") +
                           kIdle},
          {"routines.qns",
           std::string("global int counted\n"
                       "*add\n"
                       "return @param_int[1] * 10, @param_real[1] * 2, @param_str[1] + str(@param_int[1])\n"
                       "*counter\n"
                       "loop @task_int[1]\n"
                       "    counted++\n"
                       "    if counted == 2\n"
                       "        task_get var=snap snapshot=1\n"
                       "    end\n"
                       "    wait frames=1\n"
                       "end\n") +
               kIdle + "*maker\nloop 5\n    ticks_seen++\n    wait frames=2\nend\nreturn\n"}});
    runFrames(80);
    EXPECT_EQ(reportText(), "");
    // Printed only to show the values when a check fails. The checks below do not depend on it.
    std::printf("total=%lld product=%g words=%s counted=%lld ticks_seen=%lld done=%lld\n",
                static_cast<long long>(intVar("total")), realVar("product"), textVar("words").c_str(),
                static_cast<long long>(intVar("counted")), static_cast<long long>(intVar("ticks_seen")),
                static_cast<long long>(intVar("done")));
    // Each outer pass: 1 → +100, 2 → +20, 3 → next, 4 → +40.
    EXPECT_EQ(intVar("total"), 3 * (100 + 20 + 40));
    // Each call returns 1.5 × 2 = 3.0, and 3^6 is 729.
    EXPECT_EQ(realVar("product"), 729.0) << "3.0 returned six times";
    // Each call returns the text "x" joined with the integer passed, which is 2 or 4, in each of
    // three outer passes.
    EXPECT_EQ(textVar("words"), "x2x4x2x4x2x4");
    EXPECT_EQ(intVar("counted"), 4) << "three passes, then the third again after the restore to the second";
    // Five passes, after which the maker's return ends its task, as the final check confirms.
    EXPECT_EQ(intVar("ticks_seen"), 5);
    EXPECT_EQ(intVar("done"), 1);
    EXPECT_EQ(qn::findNode(qn::interp.taskRoot, "maker", qn::kFindLeaf), nullptr) << "the maker returned and ended";
}

// insert=2 puts a 0 at index 2 and shifts the later elements up; the array keeps five elements, so
// 14 drops off. The substring counts characters, so start 1 and length 3 of "ABあいう" give "Bあい".
// "0x1F" converts to 31.
TEST_F(ScriptRunTest, VariableUtilityChangesArraysAndTexts) {
    boot({{"main.qns",
           std::string("global int five[5]\nglobal str cut\nglobal str cut2\nglobal int kind\nglobal int number\n"
                       "*SYSTEM_START\n"
                       "five[0] = 10\nfive[1] = 11\nfive[2] = 12\nfive[3] = 13\nfive[4] = 14\n"
                       "varop source=five[0] insert=2\n"
                       "cut = \"ABあいう\"\n"
                       "varop source=cut substring=1 start=1 length=3\n"
                       "varinfo source=cut var=kind first_wide=1\n"
                       "cut2 = \"0x1F\"\nvarop source=cut2 dest=number convert=1\n"
                       "varop source=five[0] resize=0\n") +
               kIdle}});
    runFrames(1);
    const int64_t expected[] = {10, 11, 0, 12, 13};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(intVar("five", i), expected[i]) << i;
    EXPECT_EQ(textVar("cut"), "Bあい");
    EXPECT_EQ(intVar("kind"), 1);
    EXPECT_EQ(intVar("number"), 31);
    EXPECT_EQ(reportText(), "");
    // resize=0 is refused with a plain message box from the backend, not an error report, so
    // reportText stays empty.
    ASSERT_EQ(clock->messages().size(), 1u) << "the array messages are plain message boxes";
    EXPECT_EQ(clock->messages()[0].request.text, "変更後の配列サイズが不正です。") << "the backend receives UTF-8";
}

}  // namespace
