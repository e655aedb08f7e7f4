/*
 * Tests the task run loop, runTaskTree, over the startup trees plus tasks the fixture adds under
 * the task root. Each added task has a script of plain handler functions. Handlers and hooks log
 * what ran into the global seen, and they steer the loop through their return value or through
 * context and interp fields. As the tests show, 0 goes on to the next command, 1 ends the task's
 * turn, and a task that deletes itself returns −1. The tests cover run order, frame and time
 * waits, quitting, deletion, rerun passes, text reset, the inactive-window pause, and the checks
 * made every 1024 commands.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "interp_fixture.h"

namespace qn {
namespace {

// What the handlers and hooks below saw.
struct Observed {
    // Filled by logTask with the running task's name; the hooks in the text-reset test also add
    // their own entries.
    std::vector<std::string> log;  // task names (and hook events) in the order they ran
    bool windowActive = true;
    int dispatchCount = 0;
    // dispatchCount starts counting at 1, so the value 0 never matches and the window stays
    // inactive.
    int activateAfterDispatches = 0;  // 0: dispatching never activates the window
    bool loopEnded = false;           // dispatching reports the end of the message loop
    // Every millisecond amount passed to the shiftTimerBases hook.
    std::vector<uint32_t> shifts;
    // Raised by the lock hook and lowered by unlock. Each hook asserts on it, so a nested lock or
    // an unmatched unlock fails the test.
    int lockDepth = 0;
    int cornerChecks = 0;
    int quitAtCornerCheck = 0;
    uint64_t commandsRun = 0;
};
// Global so that the plain handler functions and the captureless hook lambdas can reach it;
// RunLoopTest::SetUp resets it for each test.
Observed seen;

ScriptContext* context() { return interp.currentContext; }
void logTask() { seen.log.push_back(interp.currentTask->name); }

// Handlers. A script of one yielding command loops by jumping back to its start.
int logAndYield() {
    logTask();
    context()->commandIndex = 0;
    // Ending the turn with 1 makes each such task log once per pass.
    return 1;
}
int logAndGoOn() {
    logTask();
    // Returning 0 lets the same turn go straight on to the task's next command.
    return 0;
}
int waitFramesFromParam() {
    logTask();
    // Waiting n frames makes the task skip n − 1 passes. With n = 2 it runs on passes 1, 3, 5 and
    // so on.
    context()->waitFrames = static_cast<uint32_t>(context()->intParams[1]);
    context()->commandIndex = 0;
    return 1;
}
int waitMsFromParam() {
    logTask();
    // The deadline is taken from the backend clock, which the tests move by hand with
    // advanceClock.
    context()->waitUntil = backend().ticks() + static_cast<uint32_t>(context()->intParams[1]);
    context()->commandIndex = 0;
    return 1;
}
int deleteSelf() {
    logTask();
    // The task is gone from the tree right after the pass in which it deletes itself.
    deleteTask(interp.currentTask);
    return -1;
}
int requestQuit() {
    logTask();
    // Returns 0, yet no further command runs: the flag alone stops the loop.
    interp.quitRequested = 1;
    return 0;
}
// Loops without yielding; gives up after 4096 commands so that a broken escape fails the
// test instead of hanging it.
int loopWithoutYielding() {
    ++seen.commandsRun;
    context()->commandIndex = 0;
    // The two 1024-command tests request quitting at 2048, well before this limit.
    return seen.commandsRun < 4096 ? 0 : 1;
}

class RunLoopTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        seen = Observed{};
        // Builds the layer, sound, menu and task roots that the first test inspects.
        ASSERT_EQ(createStartupTrees(), 0);
    }

    // A task with its own script: the given handlers, and the pause variant for each.
    TaskNode* addTask(const char* path, int64_t order, std::vector<CommandHandler> handlers, bool group = false) {
        // Places the node under the task root by path, so "grp/x" goes inside the group grp.
        TaskNode* node = createNode(interp.taskRoot, path, group, order);
        EXPECT_NE(node, nullptr);
        node->state = std::make_unique<ScriptContext>();
        // Groups and scriptless tasks get no handler tables; a task with no script is passed over.
        if (!handlers.empty()) {
            // A deque keeps existing Scripts in place as new ones are added. The contexts keep
            // pointing at their tables, and the tables at each vector's data.
            Script& script = scripts.emplace_back();
            script.normal = std::move(handlers);
            // Every command has a pauseHandler variant at the same index. Index 0 of tables holds
            // those variants and index 1 holds the handlers as given.
            script.paused.assign(script.normal.size(), pauseHandler);
            script.tables[0] = script.paused.data();
            script.tables[1] = script.normal.data();
            contextOf(node)->handlerTables = script.tables;
        }
        return node;
    }

    static ScriptContext* contextOf(TaskNode* node) { return static_cast<ScriptContext*>(node->state.get()); }

    // One interpreter pass as the frame tick runs it.
    void pass() {
        interp.rerunRequest = 0;
        // lastPass is compared against this counter: after two passes, a task that ran has
        // lastPass 2.
        ++interp.passCounter;
        EXPECT_EQ(runTaskTree(interp.taskRoot), 0);
    }

    struct Script {
        std::vector<CommandHandler> normal;
        std::vector<CommandHandler> paused;
        const CommandHandler* tables[2] = {};
    };
    std::deque<Script> scripts;
};

using Log = std::vector<std::string>;

// The layer root holds one group, W0. The task root holds an unnamed group of order 100 and a
// SYSTEM leaf of order 100 whose context is marked as system. childAt counts children from 1.
TEST_F(RunLoopTest, StartupTreesHoldTheBootTask) {
    ASSERT_EQ(interp.layerRoot->childCount, 1);
    EXPECT_EQ(findNode(interp.layerRoot, "W0", kFindGroup), interp.layerRoot->firstChild);
    EXPECT_EQ(interp.soundRoot->childCount, 0);
    EXPECT_EQ(interp.menuRoot->childCount, 0);

    ASSERT_EQ(interp.taskRoot->childCount, 2);
    TaskNode* unnamed = childAt(interp.taskRoot, 1);
    TaskNode* system = childAt(interp.taskRoot, 2);
    EXPECT_TRUE(unnamed->isGroup && unnamed->name.empty() && unnamed->order == 100);
    EXPECT_EQ(findNode(interp.taskRoot, "SYSTEM", kFindLeaf), system);
    EXPECT_EQ(system->order, 100);
    ASSERT_NE(contextOf(unnamed), nullptr);
    EXPECT_EQ(contextOf(system)->isSystem, 1);

    // Without a script the boot task is passed over; once one is attached it runs first.
    addTask("late", 100, {logAndYield});
    pass();
    EXPECT_EQ(seen.log, (Log{"late"}));
    EXPECT_EQ(interp.currentTask->name, "late");
}

// Expected order: C (order 9); then the group grp (order 7) with its children y (order 2) before x
// (order 1); then B before A at equal order 5. D (order 6) is skipped because runEnabled is 0. The
// group off (order 8) has runAllowed 0, so its child z never runs. D's lastPass stays 0.
TEST_F(RunLoopTest, PassRunsHighestOrderFirstAndLaterOfEqualsFirst) {
    addTask("A", 5, {logAndYield});
    addTask("B", 5, {logAndYield});
    addTask("C", 9, {logAndYield});
    addTask("grp", 7, {}, true);
    addTask("grp/x", 1, {logAndYield});
    addTask("grp/y", 2, {logAndYield});
    contextOf(addTask("D", 6, {logAndYield}))->runEnabled = 0;
    TaskNode* off = addTask("off", 8, {}, true);
    contextOf(off)->runAllowed = 0;
    addTask("off/z", 1, {logAndYield});

    pass();
    pass();
    EXPECT_EQ(seen.log, (Log{"C", "y", "x", "B", "A", "C", "y", "x", "B", "A"}));
    EXPECT_EQ(contextOf(findNode(interp.taskRoot, "A", kFindLeaf))->lastPass, 2u);
    EXPECT_EQ(contextOf(findNode(interp.taskRoot, "D", kFindLeaf))->lastPass, 0u);
}

TEST_F(RunLoopTest, WaitsSkipPassesAndTime) {
    const int frameWaits[] = {1, 2, 3, 5};
    for (int n : frameWaits) {
        const std::string name = "w" + std::to_string(n);
        contextOf(addTask(name.c_str(), n, {waitFramesFromParam}))->intParams[1] = n;
    }
    contextOf(addTask("t", 0, {waitMsFromParam}))->intParams[1] = 50;

    // Index 0 collects the passes of t; index n collects those of wn.
    std::vector<std::vector<int>> passesRun(6);
    for (int p = 1; p <= 12; ++p) {
        seen.log.clear();
        pass();
        for (const std::string& name : seen.log) {
            passesRun[name == "t" ? 0 : static_cast<size_t>(std::stoi(name.substr(1)))].push_back(p);
        }
        // Pass p runs at 20·(p − 1) ms. So t, waiting 50 ms after each run, next runs at the first
        // pass at or after 50 ms past its last one.
        clock->advanceClock(20);
    }
    // Waiting n frames skips n - 1 passes.
    EXPECT_EQ(passesRun[1], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(passesRun[2], (std::vector<int>{1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(passesRun[3], (std::vector<int>{1, 4, 7, 10}));
    EXPECT_EQ(passesRun[5], (std::vector<int>{1, 6, 11}));
    // 50 ms from 0, 60 and 120 with passes 20 ms apart.
    EXPECT_EQ(passesRun[0], (std::vector<int>{1, 4, 7, 10}));
}

TEST_F(RunLoopTest, QuitStopsTheCommandLoopAtOnce) {
    addTask("A", 2, {logAndGoOn, requestQuit, logAndGoOn, logAndYield});
    addTask("B", 1, {logAndYield});
    pass();
    // A (order 2) runs logAndGoOn and then requestQuit, and B never gets a turn. currentCommand is
    // the 0-based index of the handler that requested quitting.
    EXPECT_EQ(seen.log, (Log{"A", "A"}));
    EXPECT_EQ(interp.currentCommand, 1);
    EXPECT_EQ(interp.lastHandlerResult, 0);
}

TEST_F(RunLoopTest, DeletedTaskStopsAndANewOneTakesItsName) {
    TaskNode* first = addTask("T", 20, {logAndYield});
    addTask("S", 1, {deleteSelf});
    pass();
    // T has the higher order, so it runs before S deletes itself.
    EXPECT_EQ(seen.log, (Log{"T", "S"}));
    EXPECT_EQ(findNode(interp.taskRoot, "S", kFindLeaf), nullptr);

    deleteTask(first);
    EXPECT_EQ(findNode(interp.taskRoot, "T", kFindLeaf), nullptr);
    seen.log.clear();
    pass();
    // T was deleted from outside the loop, and the next pass finds nothing to run.
    EXPECT_TRUE(seen.log.empty());

    // "S" was the task running last: it must not stay current once freed.
    releaseDeletedNodes();
    EXPECT_EQ(interp.currentTask, nullptr);
    EXPECT_EQ(interp.currentContext, nullptr);

    TaskNode* second = addTask("T", 20, {logAndGoOn, logAndYield});
    EXPECT_EQ(findNode(interp.taskRoot, "T", kFindLeaf), second);
    pass();
    EXPECT_EQ(seen.log, (Log{"T", "T"}));
    // Its first command goes on and its second yields, resetting commandIndex to 0.
    EXPECT_EQ(contextOf(second)->commandIndex, 0);
}

TEST_F(RunLoopTest, RerunPassStartsAtTheRequestingOrder) {
    addTask("o10", 10, {logAndYield});
    addTask("o20", 20, {logAndYield});
    addTask("o30", 30, {logAndYield});

    interp.rerunTarget = 20;
    pass();
    // With target 20, the pass starts at order 20, skipping o30, and then clears the target.
    EXPECT_EQ(seen.log, (Log{"o20", "o10"}));
    EXPECT_EQ(interp.rerunTarget, 0);

    // While another pass is still asked for, the target waits for that pass.
    seen.log.clear();
    interp.rerunTarget = 20;
    interp.rerunRequest = 1;
    // Called directly rather than through pass(), which would clear rerunRequest before running.
    runTaskTree(interp.taskRoot);
    EXPECT_EQ(seen.log, (Log{"o30", "o20", "o10"}));
    EXPECT_EQ(interp.rerunTarget, 20);
}

TEST_F(RunLoopTest, TextResetHappensEvenWhenTheTaskWaits) {
    interp.hooks.resetMessageText = [] { seen.log.push_back("reset"); };
    ScriptContext* task = contextOf(addTask("T", 1, {logAndYield}));
    task->textResetPending = 1;
    task->waitFrames = 2;
    pass();
    // The reset hook ran, but with frames still to wait the task's command did not run, so "T" is
    // not logged.
    EXPECT_EQ(seen.log, (Log{"reset"}));
    EXPECT_EQ(task->textResetPending, 0);
}

class InactivePauseTest : public RunLoopTest {
protected:
    void SetUp() override {
        RunLoopTest::SetUp();
        // With background running off, an inactive window can pause the scripts.
        interp.runInBackground = 0;
        interp.hooks.gameWindowActive = [] { return seen.windowActive; };
        interp.hooks.dispatchMessages = [] {
            // The window becomes active during the dispatch numbered activateAfterDispatches.
            if (++seen.dispatchCount == seen.activateAfterDispatches) seen.windowActive = true;
            // Returning false reports that the message loop has ended.
            return !seen.loopEnded;
        };
        interp.hooks.shiftTimerBases = [](uint32_t ms) { seen.shifts.push_back(ms); };
        interp.hooks.lock = [] { EXPECT_EQ(seen.lockDepth++, 0); };
        interp.hooks.unlock = [] { EXPECT_EQ(--seen.lockDepth, 0); };
        addTask("P", 1, {logAndYield});
        clock->advanceClock(1000);
        seen.windowActive = false;
        // The pause starts with the virtual clock 1000 ms past its start value, which is what
        // pauseStart must record.
        checkInactivePause();
    }
};

// With the window active again on the third dispatch, the test expects four dispatches in all. It
// also expects a single 30 ms shift of the timer bases, and every lock matched by an unlock.
TEST_F(InactivePauseTest, ScriptsFreezeUntilTheWindowIsActiveAgain) {
    EXPECT_EQ(interp.inactivePause, 1);
    EXPECT_EQ(interp.pauseStart, HeadlessBackend::kVirtualClockStart + 1000u);
    seen.activateAfterDispatches = 3;
    pass();
    // The command waited in the pause handler (10 ms per round) and ran once the pause ended;
    // the script timers are moved on by the time the game stood still.
    EXPECT_EQ(seen.log, (Log{"P"}));
    EXPECT_EQ(interp.inactivePause, 0);
    EXPECT_EQ(seen.shifts, (std::vector<uint32_t>{30}));
    EXPECT_EQ(seen.dispatchCount, 4);
    EXPECT_EQ(seen.lockDepth, 0);
}

TEST_F(InactivePauseTest, ClosingTheWindowEndsThePause) {
    seen.loopEnded = true;
    pass();
    EXPECT_TRUE(seen.log.empty());
    EXPECT_EQ(seen.dispatchCount, 1);
    // When the message loop ends during the pause, the command never runs and the last handler
    // result is 1.
    EXPECT_EQ(interp.lastHandlerResult, 1);
}

TEST_F(InactivePauseTest, RunningInBackgroundNeverPauses) {
    interp.runInBackground = 1;
    // A new check with background running on clears the pause already in effect.
    checkInactivePause();
    EXPECT_EQ(interp.inactivePause, 0);
    pass();
    EXPECT_EQ(seen.log, (Log{"P"}));
    EXPECT_EQ(seen.dispatchCount, 0);
    EXPECT_TRUE(seen.shifts.empty());
}

// In development mode, the corner escape hook is called every 1024 commands. Quitting on its
// second call stops the loop after exactly 2 × 1024 = 2048 commands, which commandCounter also
// counts.
TEST_F(RunLoopTest, DevelopmentModeChecksTheCornersEvery1024Commands) {
    interp.developmentMode = 1;
    interp.hooks.cornerEscape = [] {
        if (++seen.cornerChecks == 2) interp.quitRequested = 1;
    };
    addTask("loop", 1, {loopWithoutYielding});
    pass();
    EXPECT_EQ(seen.commandsRun, 2048u);
    EXPECT_EQ(interp.commandCounter, 2048u);
    EXPECT_EQ(seen.cornerChecks, 2);
}

// runningCheck is also called every 1024 commands, here with development mode off. Quitting when
// commandsRun reaches 2048 ends the turn right there, and the corner escape hook is never called.
TEST_F(RunLoopTest, RunningCheckComesEvery1024CommandsInEveryMode) {
    interp.hooks.cornerEscape = [] { ++seen.cornerChecks; };
    interp.hooks.runningCheck = [] {
        if (seen.commandsRun == 2048) interp.quitRequested = 1;
    };
    addTask("loop", 1, {loopWithoutYielding});
    pass();
    EXPECT_EQ(seen.commandsRun, 2048u) << "the check ends the scripts' turn";
    EXPECT_EQ(seen.cornerChecks, 0) << "the corner escape is for development mode";
}

}  // namespace
}  // namespace qn
