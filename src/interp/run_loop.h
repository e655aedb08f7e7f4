// The interpreter's engine-wide state and the pass that runs every enabled task once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "interp/script_context.h"
#include "interp/task_tree.h"

namespace qn {

struct InterpreterState {
    // Set by anything that wants the program to end; read by the frame tick and the run loop.
    uint8_t quitRequested = 0;
    uint8_t developmentMode = 0;

    ScriptContext* currentContext = nullptr;
    TaskNode* currentTask = nullptr;
    int32_t currentCommand = 0;  // the command being run; commandIndex already names the next
    uint64_t passCounter = 0;
    int64_t rerunRequest = 0;  // non-zero asks for another pass in this frame
    int64_t rerunTarget = 0;   // a re-run pass skips tasks ordered above this
    uint8_t lastHandlerResult = 0;
    uint64_t commandCounter = 0;  // commands run
    uint8_t runInBackground = 1;
    uint8_t inactivePause = 0;
    uint32_t pauseStart = 0;
    // Per-command switches 1 to 121 set by scripts (entry 0 unused); all start at 1.
    uint8_t commandSwitches[122];

    // The four trees. The layer root holds the group "W0"; each tree has a current path that
    // names given to commands are resolved against.
    TaskNode* layerRoot = nullptr;
    TaskNode* taskRoot = nullptr;
    TaskNode* soundRoot = nullptr;
    TaskNode* menuRoot = nullptr;
    std::string layerPath = "W0";
    std::string soundPath;
    std::string taskPath;
    std::string menuPath;
    // Tasks taken out of the tree during the passes of a frame, freed by releaseDeletedNodes.
    std::vector<TaskNode*> deletedTasks;

    // Set by the layers above the interpreter.
    struct Hooks {
        bool (*gameWindowActive)() = nullptr;                  // window 0 has the input focus
        void (*shiftTimerBases)(uint32_t pausedMs) = nullptr;  // add paused time to running timers
        void (*resetMessageText)() = nullptr;
        void (*cornerEscape)() = nullptr;  // every 1024 commands in development mode
        // Every 1024 commands: may end the scripts' turn by setting `quitRequested` (an
        // interrupt, or scripts that have run too long without waiting).
        void (*runningCheck)() = nullptr;
        // Dispatches waiting window messages; returns false when the message loop has ended.
        bool (*dispatchMessages)() = nullptr;
        void (*lock)() = nullptr;  // the process-wide critical section
        void (*unlock)() = nullptr;
        // Reads a compiled file ("qnbin\\qnc.qbn") whole through the file pipeline; 0, or
        // negative after the pipeline has reported why.
        int (*readFile)(const char* name, std::string& bytes) = nullptr;
        // The switches scripts set through the system and input commands.
        void (*setRestartOnExit)(int64_t value) = nullptr;
        void (*suppressScreenSaver)(bool on) = nullptr;
        void (*resizeGameScreen)(int32_t width, int32_t height) = nullptr;
        void (*showPointer)(bool shown) = nullptr;
        // Binds the commands of the subsystems above the interpreter, once the command table
        // has been loaded.
        void (*bindCommands)() = nullptr;
    } hooks;

    InterpreterState() { std::fill(std::begin(commandSwitches), std::end(commandSwitches), uint8_t{1}); }

    // Frees the trees and returns to the state at process start (hooks stay).
    void reset();
};

extern InterpreterState interp;

// Creates the four tree roots on a fresh state: the group "W0" under the layer root, under the
// task root the group with the empty name and the boot task "SYSTEM" (both ordered 100, each
// with a ScriptContext, like the root), and the bare roots of the sound tree "S0" and the menu
// tree "M0", whose names stand for the trees and belong to no node. 0, or -1 after a report.
int createStartupTrees();

// One interpreter pass over the children of `parent`, highest order first.
int runTaskTree(TaskNode* parent);

// Starts or ends the pause that holds every script while the game window is inactive.
void checkInactivePause();

// Entry of every command in the pause handler array: waits out an inactive pause, then runs
// the normal handler of the current command.
int pauseHandler();

}  // namespace qn
