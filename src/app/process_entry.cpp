// Process entry: single-instance guards, paths and mode, then start-up, the message loop and
// shutdown.
#include "app/process_entry.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/app_state.h"
#include "app/executable_resources.h"
#include "app/frame_tick.h"
#include "app/input_sampling.h"
#include "app/screenshot.h"
#include "app/scripted_play.h"
#include "base/exit_codes.h"
#include "display/screen_modes.h"
#include "display/tray_command.h"
#include "display/window_procedure.h"
#include "sound/sound_engine.h"
#include "display/window_record.h"
#include "graphics/worker_pool.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "media/layer_movie.h"
#include "media/system_movie_commands.h"
#include "media/touch_plugin.h"
#include "resource/codec_libraries.h"

namespace qn {

namespace {

constexpr const char* kStartupGuardName = "quarne1";
// The start-up guard is held only while a copy takes its instance guard: a copy that finds it
// held waits that moment out instead of giving up, so that games started together all run.
constexpr auto kStartupGuardPatience = std::chrono::seconds(10);

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string withColons(std::string path) {
    for (char& c : path) {
        if (c == '/') c = ':';
    }
    return path;
}

// The folder with every symbolic link resolved, so that one game reached through two paths
// is still one game; the folder as given when it cannot be resolved.
std::string resolvedFolder(const std::string& folder) {
    std::error_code error;
    std::string resolved = std::filesystem::canonical(folder, error).string();
    if (error) return folder;
    return resolved.back() == '/' ? resolved : resolved + '/';
}

// The plug-in libraries stand beside the run time in a build and in a released game. An
// installed run time keeps them in a folder of their own, QN_INSTALLED_PLUGIN_DIR relative to
// its folder, used when none stands beside it. Neither: the run time's folder, whose messages
// then name each library that does not open.
std::string pluginFolder(const std::string& runtimeDir) {
    for (const char* library : {kQnzlbFile, kQnpngFile, kQnsnpFile, kQnwbpFile}) {
        if (fileExists(runtimeDir + library)) return runtimeDir;
    }
    const std::string installed = runtimeDir + QN_INSTALLED_PLUGIN_DIR;
    return isDirectory(installed) ? installed : runtimeDir;
}

// Paths of the machine keep their case and '/' separators. When a game folder is given it
// takes the place of the executable's folder; the instance guard is then named after the
// executable as if it stood in the game folder, so that one installed run time can play
// several games at once but never the same game twice.
void workOutPaths() {
    app.exePath = executablePath();
    app.runtimeDir = folderOf(app.exePath);
    app.pluginDir = pluginFolder(app.runtimeDir);
    app.exeDir = app.options.gameDir.empty() ? app.runtimeDir : app.options.gameDir;
    if (app.exeDir.empty() || app.exeDir.back() != '/') app.exeDir += '/';
    std::string programName = app.exePath.substr(app.runtimeDir.size());
    const std::string gameFolder = resolvedFolder(app.exeDir);
    app.instanceName = withColons(gameFolder + programName);
    app.folderInstanceName = withColons(gameFolder);
    app.appDataDir = dataDir();
    app.documentsDir = documentsDir();
}

void releaseGuards() {
    for (InstanceGuard*& guard : app.guards) {
        releaseGuard(guard);
        guard = nullptr;
    }
    stopListeningForBringToFront();
}

GuardResult takeStartupGuard() {
    std::string reason;
    const auto deadline = std::chrono::steady_clock::now() + kStartupGuardPatience;
    for (;;) {
        GuardResult result = acquireGuard(kStartupGuardName, &app.guards[0], &reason);
        if (result != GuardResult::AlreadyHeld) {
            if (result == GuardResult::Failed) reportGuardFailure(reason);
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            reportGuardFailure("another copy has held the start-up guard " + std::string(kStartupGuardName) +
                               " for too long");
            return GuardResult::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void checkPackagedMode() {
    ExecutableResources resources = executableResources();
    PackageHeader header = readPackageHeader(app.exePath, resources.builtSize);
    app.packagedMode = header.packaged;
    app.folderGuardOff = header.packaged;
    app.packageValue = header.archiveValue;
    if (header.screenSaver) app.screenSaverMode = 1;
}

bool screenSaverSwitch(const std::string& argument, char letter) {
    return argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-') && (argument[1] | 0x20) == letter;
}

// Returns true when the screen-saver arguments end the process. A preview inside another
// program's window has no counterpart here, so it ends at once like the other short forms.
bool handleScreenSaverArguments() {
    const std::vector<std::string>& arguments = app.options.gameArguments;
    if (arguments.size() == 2 && (screenSaverSwitch(arguments[0], 'p') || screenSaverSwitch(arguments[0], 'a')))
        return true;
    if (arguments.empty() || (arguments.size() == 1 && screenSaverSwitch(arguments[0], 'c'))) {
        MessageBoxRequest request;
        request.caption = "情報";
        request.text = "スクリーンセーバー\n\nVersion 1.00";
        backend().messageBox(request);
        return true;
    }
    return false;
}

// Ctrl+C or `kill`: the game ends as after its close box, with the signal's exit code.
bool endOnInterrupt() {
    const int signal = interruptSignal();
    if (signal == 0) return false;
    noteFailure(static_cast<ExitCode>(kExitSignalBase + signal));
    interp.quitRequested = 1;
    app.loopRunning = false;
    return true;
}

void bringMainWindowForward() {
    if (display.windows[0].handle != 0) backend().bringToFront(display.windows[0].handle);
}

// Handles one event as the window procedure; false for the quit event.
bool handleEvent(const Event& event) {
    if (event.type == EventType::Quit) {
        app.exitCode = event.value;
        app.loopRunning = false;
        return false;
    }
    handleWindowEvent(event);
    return true;
}

}  // namespace

void reportGuardFailure(const std::string& reason) {
    std::fprintf(stderr, "quarne: %s; the game cannot make sure it runs only once, so it was not started\n",
                 reason.c_str());
    noteFailure(kExitStartFailed);
}

void requestQuit() {
    interp.quitRequested = 1;
    WindowRecord& window0 = display.windows[0];
    window0.closeMode = kCloseEndsGame;
    backend().postEvent(Event{EventType::CloseRequest, window0.handle, 0, 0, 0, {}});
}

bool dispatchMessages() {
    if (endOnInterrupt()) return false;
    if (pollBringToFront()) bringMainWindowForward();
    while (backend().hasEvent()) {
        // With a frame thread, messages are handled only while it is at a safe point.
        app.windowProcedureBusy = true;
        if (app.frameThreadMode && !app.frameThreadWaiting) {
            app.windowProcedureBusy = false;
            break;
        }
        Event event;
        bool more = backend().nextEvent(&event) && handleEvent(event);
        app.windowProcedureBusy = false;
        if (!app.loopRunning) return false;
        if (!more) break;
    }
    return true;
}

bool dispatchDuringPause() {
    if (!app.frameThreadMode) return dispatchMessages();
    // On the frame thread: the message loop handles the messages while this thread sleeps.
    app.frameThreadWaiting = true;
    backend().sleepMs(10);
    leaveSafePoint();
    return app.loopRunning;
}

void runMessageLoop() {
    if (!playSteps.empty()) playDueSteps(app.framesRun);
    if (!dispatchMessages()) return;
    while (app.loopRunning) {
        if (interp.quitRequested) {
            backend().sleepMs(1);
        } else {
            sampleInput();
            if (app.frameThreadMode) {
                // A real pause, not the engine's clock: a virtual clock moves with the frames.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (tickFrame() != 0) {
                requestQuit();
            }
        }
        if (!playSteps.empty()) playDueSteps(app.framesRun);
        if (!dispatchMessages()) return;
    }
}

void shutdownEngine() {
    if (app.frameThread.joinable()) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(app.processLock);
                if (app.frameThreadFinished || !app.frameThreadRunning) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app.frameThread.join();
    }
    interp.quitRequested = 1;
    stopSoundEngine();
    stopWorkers();
    endLayerMovie();
    releaseTouchLibrary();

    if (app.timerPeriod != 0) backend().endTimerPeriod(app.timerPeriod);
    if (display.fullScreen) leaveFullScreen();
    if (!app.options.screenshotPath.empty()) saveScreenshot(app.options.screenshotPath);
    releaseSystemMovie();
    removeTrayIcon();
    for (WindowRecord& window : display.windows) {
        if (window.handle != 0) backend().destroyWindow(window.handle);
        window.handle = 0;
    }
    releaseCodecLibraries();
    releaseGuards();

    if (app.restartOnExit != 0) {
        std::vector<std::string> arguments;
        if (!app.options.gameDir.empty()) arguments.push_back(app.options.gameDir);
        startProgram(app.exePath, arguments);
    }
}

int runProcess() {
    if (takeStartupGuard() != GuardResult::Acquired) return recordedFailure();
    workOutPaths();
    std::string reason;
    switch (acquireGuard(app.instanceName, &app.guards[1], &reason)) {
        case GuardResult::Acquired: break;
        case GuardResult::AlreadyHeld:
            // The same game runs already: it comes forward, and this copy's work is done.
            requestBringToFront(app.instanceName);
            releaseGuards();
            return kExitNormal;
        case GuardResult::Failed:
            reportGuardFailure(reason);
            releaseGuards();
            return recordedFailure();
    }
    listenForBringToFront(app.instanceName);
    releaseGuard(app.guards[0]);
    app.guards[0] = nullptr;

    changeDirectory(app.exeDir);
    checkPackagedMode();
    if (app.screenSaverMode && handleScreenSaverArguments()) {
        releaseGuards();
        return kExitNormal;
    }

    if (initialiseEngine() == 0) runMessageLoop();
    shutdownEngine();
    // A failure decides the exit code; otherwise the last quit event does.
    return recordedFailure() != kExitNormal ? recordedFailure() : app.exitCode;
}

}  // namespace qn
