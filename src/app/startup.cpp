// The start-up steps, in their fixed order. Each step either succeeds or makes start-up fail;
// the messages shown on failure are the engine's own.
#include <cctype>
#include <ctime>

#include "app/app_state.h"
#include "app/corner_escape.h"
#include "app/frame_tick.h"
#include "app/input_sampling.h"
#include "app/process_entry.h"
#include "base/text_encoding.h"
#include "display/window_record.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/run_loop.h"
#include "interp/script_timers.h"
#include "resource/codec_libraries.h"

namespace qn {

namespace {

// The settings program ships beside the game, with or without the Windows suffix.
constexpr const char* kSettingsProgram = "エンジン設定.exe";
constexpr const char* kSettingsProgramStem = "エンジン設定";

// Until the compiled configuration is read, window 0 has this size and title.
constexpr int kDefaultGameWidth = 640;
constexpr int kDefaultGameHeight = 480;
constexpr const char* kDefaultTitle = "QUARNE";

bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

void copyArguments() {
    app.args[0] = app.exePath;
    for (size_t i = 0; i + 1 < kArgumentSlots && i < app.options.gameArguments.size(); ++i)
        app.args[i + 1] = app.options.gameArguments[i];
}

void readMachineFigures() {
    // The Windows version table has no entry for Linux: "any other" version, which counts as
    // newer than every version the engine knows.
    app.osVersionCode = 255;
    int processors = processorCount();
    app.processorCount = static_cast<int8_t>(processors > 127 ? 127 : processors);
    int workers = app.processorCount < app.minWorkers ? app.minWorkers : app.processorCount;
    app.workerCount = workers > app.maxWorkers ? app.maxWorkers : static_cast<int8_t>(workers);
    DisplayMode desktop = backend().desktopMode();
    app.desktopWidth = desktop.width;
    app.desktopHeight = desktop.height;
    app.desktopBits = desktop.bits;
    app.desktopRefresh = desktop.refresh < 60 ? -1 : desktop.refresh;
}

int startSettingsProgram() {
    for (const char* name : {kSettingsProgram, kSettingsProgramStem}) {
        std::string path = app.exeDir + name;
        if (fileExists(path)) {
            startProgram(path, {"/qncfg"});
            return 1;
        }
    }
    showMessage("", "%s", utf8ToSjis(std::string(kSettingsProgram) + " が見つかりません。").c_str());
    return 1;
}

int showLicences() {
    errors.caption = "License Information";
    reportErrorPlain(100000, 1);
    return 1;
}

int takeFolderGuard() {
    if (app.folderGuardOff) return 0;
    if (acquireGuard(app.folderInstanceName, &app.guards[2]) != GuardResult::Acquired) {
        requestBringToFront(app.instanceName);
        return 1;
    }
    releaseGuard(app.guards[1]);
    app.guards[1] = nullptr;
    return 0;
}

void fitDisplayToDesktop() {
    const WindowRecord& window0 = display.windows[0];
    if (window0.width > app.desktopWidth || window0.height > app.desktopHeight) {
        display.displayWidth = app.desktopWidth / 2;
        display.displayHeight = app.desktopHeight / 2;
    } else {
        display.displayWidth = window0.width;
        display.displayHeight = window0.height;
    }
}

int createMainWindow() {
    WindowRecord& window0 = display.windows[0];
    WindowDesc desc;
    desc.title = sjisToUtf8(window0.title);
    desc.clientWidth = display.displayWidth;
    desc.clientHeight = display.displayHeight;
    desc.visible = !window0.showAfterFirstFrame;
    window0.handle = backend().createWindow(desc);
    if (window0.handle == 0) {
        MessageBoxRequest request;
        request.caption = "Error No.0001";
        request.text = "ウィンドウが生成できませんでした。";
        backend().messageBox(request);
        return 1;
    }
    window0.active = 1;  // a new top-level window takes the input focus
    return 0;
}

void installHooks() {
    interp.hooks.gameWindowActive = [] { return display.windows[0].active != 0; };
    interp.hooks.shiftTimerBases = [](uint32_t pausedMs) { scriptTimers.skipRunning(pausedMs); };
    interp.hooks.cornerEscape = checkCornerEscape;
    interp.hooks.dispatchMessages = dispatchDuringPause;
    interp.hooks.lock = [] { app.processLock.lock(); };
    interp.hooks.unlock = [] { app.processLock.unlock(); };
    errors.ownerWindow = [] { return display.windows[0].handle; };
}

}  // namespace

int initialiseEngine() {
    installHooks();
    copyArguments();
    readMachineFigures();

    if (equalsIgnoringCase(app.args[1], "/qncfg")) return startSettingsProgram();
    if (equalsIgnoringCase(app.args[1], "/info")) return showLicences();

    bindCodecLibraries(app.runtimeDir);
    if (!codecs.snappy.loaded) return 1;  // its message was shown while binding
    if (takeFolderGuard() != 0) return 1;

    // Without a compiler link the game's files are read from the game folder itself.
    app.projectDir = app.exeDir;
    app.projectReadOnly = !folderWritable(app.projectDir);

    display.reset();
    WindowRecord& window0 = display.windows[0];
    window0.width = kDefaultGameWidth;
    window0.height = kDefaultGameHeight;
    window0.title = kDefaultTitle;
    if (app.screenSaverMode) {
        window0.width = app.desktopWidth;
        window0.height = app.desktopHeight;
    }
    fitDisplayToDesktop();
    if (allocateCg(&window0.presentation, display.displayWidth, display.displayHeight) != 0) return 1;
    if (createMainWindow() != 0) return 1;

    app.timerPeriod = backend().beginTimerPeriod();
    resetFramePacing();
    window0.colourDepth = static_cast<uint8_t>(app.desktopBits);

    if (createStartupTrees() != 0) return 1;

    initJoysticks();

    frame.frameTime = 0;
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &app.startTime);

    bindWebpLibrary(app.runtimeDir);

    if (app.frameThreadMode) app.frameThread = std::thread(frameThreadMain);

    scriptTimers.start(backend().ticks());
    return 0;
}

}  // namespace qn
