// Process-wide state of the run time: paths, mode, machine figures, guards and the loop flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace qn {

constexpr int kArgumentSlots = 9;

// What the command line asked for beyond the game's own arguments.
struct LaunchOptions {
    std::string gameDir;  // empty: the executable's folder
    bool headless = false;
    bool virtualClock = false;
    int64_t frameLimit = -1;     // end after this many frame ticks; -1: no limit
    std::string screenshotPath;  // window 0's last picture is written here at exit (absolute)
    int scale = 0;               // window 0 shown at this many times the game size; 0: as usual
    bool fullScreen = false;     // start in full screen
    std::string playScript;      // headless: scripted input and screenshots (`--play`)
    int64_t watchdogMs = 10000;  // longest run of one frame's scripts without waiting; 0: no limit
    std::string audioOutPath;    // headless: the whole sound mix is written here as WAV (absolute)
    bool trace = false;          // the engine's trace lines go to standard error
    std::vector<std::string> gameArguments;
};

struct AppState {
    LaunchOptions options;

    // Machine paths keep their case and use '/'; folders end in '/'.
    std::string exePath;             // the run time's executable
    std::string runtimeDir;          // its folder (where the compiler is looked for)
    std::string pluginDir;           // the folder of the plug-in libraries (see pluginFolder)
    std::string exeDir;              // the game folder (the executable's, unless one was given)
    std::string instanceName;        // the game's executable path with every '/' as ':'
    std::string folderInstanceName;  // exeDir with every '/' as ':'
    std::string projectDir;
    std::string appDataDir;
    std::string documentsDir;
    std::string args[kArgumentSlots];

    // Guard slots: 0 start-up, 1 instance, 2 folder.
    InstanceGuard* guards[3] = {};
    uint8_t packagedMode = 0;
    uint8_t screenSaverMode = 0;
    uint8_t folderGuardOff = 0;
    uint32_t packageValue = 0;  // the appended archive's description, handed to the archives

    uint8_t osVersionCode = 255;
    int8_t processorCount = 1;
    int8_t workerCount = 1;
    int8_t maxWorkers = 4;
    int8_t minWorkers = 1;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    int32_t desktopBits = 0;
    int32_t desktopRefresh = 0;
    uint8_t projectReadOnly = 0;
    uint8_t joysticksPresent = 0;

    // Cleared by the message loop's thread when the program ends; the frame thread reads it.
    std::atomic<bool> loopRunning{true};
    int32_t exitCode = 0;  // the code of the last quit event
    int32_t restartOnExit = 0;
    uint8_t frameThreadMode = 0;
    std::tm startTime{};
    uint32_t timerPeriod = 0;    // raised timer resolution, handed back at shutdown
    std::string editDialogText;  // Shift-JIS: what the last edit dialog confirmed

    // The process-wide critical section.
    std::mutex processLock;
    // Frame thread marks: the thread runs, has finished, waits in pacing; the window
    // procedure is handling a message.
    std::thread frameThread;
    bool frameThreadRunning = false;
    bool frameThreadFinished = false;
    std::atomic<bool> frameThreadWaiting{false};
    std::atomic<bool> windowProcedureBusy{false};

    std::atomic<int64_t> framesRun{0};  // frame ticks since start, for the frame limit and --play

    // The watchdog over the current frame's scripts, kept by the thread that runs the frames.
    uint64_t scriptsCpuStart = 0;      // that thread's processor time when they started, in µs
    int64_t scriptsWallStart = 0;      // the steady clock then, in ms
    int64_t lastWatchdogDispatch = 0;  // when the window last answered during an overrun, in ms
    bool watchdogReported = false;     // the report is made once a run

    void reset();
};

extern AppState app;

}  // namespace qn
