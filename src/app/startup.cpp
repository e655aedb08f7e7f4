// The start-up steps, in their fixed order. Each step either succeeds or makes start-up fail;
// the messages shown on failure are the engine's own.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/app_state.h"
#include "app/corner_escape.h"
#include "app/frame_tick.h"
#include "app/input_sampling.h"
#include "app/machine_variables.h"
#include "app/process_entry.h"
#include "base/exit_codes.h"
#include "app/script_watchdog.h"
#include "app/system_info.h"
#include "app/system_utility_command.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "display/flash_commands.h"
#include "display/game_window.h"
#include "display/menu_commands.h"
#include "display/pointer_command.h"
#include "display/present_window.h"
#include "display/screen_geometry.h"
#include "display/screen_modes.h"
#include "display/tray_command.h"
#include "display/window_commands.h"
#include "display/window_record.h"
#include "display/window_variables.h"
#include "graphics/compose.h"
#include "graphics/layer_command.h"
#include "graphics/layer_query_commands.h"
#include "graphics/layer_state.h"
#include "graphics/save_commands.h"
#include "graphics/text_commands.h"
#include "graphics/text_drawing.h"
#include "graphics/worker_pool.h"
#include "interp/argument_decoder.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/message_text.h"
#include "interp/random.h"
#include "interp/run_loop.h"
#include "interp/script_commands.h"
#include "interp/script_timers.h"
#include "interp/system_variables.h"
#include "media/system_movie_commands.h"
#include "app/executable_resources.h"
#include "devlink/compiler_link.h"
#include "devlink/stale_compiled_files.h"
#include "resource/codec_libraries.h"
#include "resource/configuration.h"
#include "graphics/picture_save.h"
#include "graphics/picture_table_commands.h"
#include "resource/file_commands.h"
#include "resource/file_pipeline.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"
#include "resource/save_staging.h"
#include "media/layer_movie.h"
#include "media/layer_movie_commands.h"
#include "media/touch_plugin.h"
#include "sound/sound_commands.h"
#include "sound/sound_engine.h"

namespace qn {

namespace {

// The settings program ships beside the game, with or without the Windows suffix.
constexpr const char* kSettingsProgram = "エンジン設定.exe";
constexpr const char* kSettingsProgramStem = "エンジン設定";

// A step that failed: the run ends with the start-up failure's exit code, unless a failure
// recorded earlier (an error report, the compiler) already says more.
int startFailed() {
    noteFailure(kExitStartFailed);
    return 1;
}

// Entry 0 is the program, entries 1..8 the game's own arguments; the count scripts read is that
// of the game's arguments kept.
void copyArguments() {
    app.args[0] = app.exePath;
    int count = 0;
    for (size_t i = 0; i + 1 < kArgumentSlots && i < app.options.gameArguments.size(); ++i, ++count)
        app.args[i + 1] = app.options.gameArguments[i];
    systemVariables.args = app.args;
    systemVariables.argCount = count;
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
    return startFailed();
}

// What `/info` asks for is the whole run: the box is shown without the failure flag, so that
// the run ends with exit code 0 (start-up ends here either way).
int showLicences() {
    errors.caption = "License Information";
    reportErrorPlain(ErrorCode::LicenceNotices, Severity::Continue);
    return 1;
}

int takeFolderGuard() {
    if (app.folderGuardOff) return 0;
    std::string reason;
    switch (acquireGuard(app.folderInstanceName, &app.guards[2], &reason)) {
        case GuardResult::Acquired: break;
        case GuardResult::AlreadyHeld:
            // Another copy plays this folder: it comes forward and this one ends normally.
            requestBringToFront(app.instanceName);
            return 1;
        case GuardResult::Failed: reportGuardFailure(reason); return 1;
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

// `--scale N`: N times the game size, as large as the monitor's work area allows.
void applyScaleOption() {
    const WindowRecord& window0 = display.windows[0];
    if (app.options.scale < 1) return;
    ClientSize size{window0.width * app.options.scale, window0.height * app.options.scale};
    const Rect work = backend().monitorInfo(0).workArea;
    if (size.width > work.width || size.height > work.height)
        size = fitClientToAspect(ClientSize{work.width, work.height}, window0.width, window0.height);
    display.displayWidth = size.width;
    display.displayHeight = size.height;
}

// The engine settings and the project's window switches, as display and presentation use them.
void applyDisplaySettings() {
    const EngineSettings& engine = configuration.engine;
    display.scalingMode = engine.scalingMode;
    display.bilinearPresent = engine.bilinearPresent;
    display.threadedScaling = engine.threadedScaling;
    display.sameAspectModes = engine.sameAspectModes == 0;
    display.captionDoubleClick = engine.captionDoubleClick;
    display.resizableWindow = configuration.project.resizableWindow;
    display.framed = configuration.project.frameSwitch != 0;
    display.desktopBits = app.desktopBits;
}

int createMainWindow() {
    WindowRecord& window0 = display.windows[0];
    if (!createGameWindow(window0, window0.title)) {
        MessageBoxRequest request;
        request.caption = "Error No.0001";
        request.text = "ウィンドウが生成できませんでした。";
        backend().messageBox(request);
        return startFailed();
    }
    window0.active = 1;  // a new top-level window takes the input focus
    return 0;
}

int readCompiledFile(const char* name, std::string& bytes) {
    FileBuffer buffer;
    if (readResource(name, buffer) != 0) return -1;
    bytes.assign(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.size));
    return 0;
}

// Window 0 shows the layer set "W0"; the other windows get their roots with the window commands.
int composeWindow(int window) {
    const WindowRecord& record = display.windows[window];
    if (!record.handle || record.rootLayer.empty()) return 0;
    TaskNode* root = findNode(interp.layerRoot, record.rootLayer, kFindGroup);
    if (!root || !layerState(root)) return 0;
    return composeWindowRoot(root, window) == 0 ? 0 : 1;
}

int presentWindowOfTick(int window) { return presentWindow(window, app.frameThreadMode != 0); }

// The commands of the subsystems above the interpreter.
void bindEngineCommands() {
    installWindowVariables();
    installMachineVariables();
    bindDrawingCommands();
    bindWindowCommands();
    bindPointerCommand();
    bindMenuCommands();
    bindTrayCommand();
    bindFlashCommands();
    bindLayerMovieCommands();
    bindTextCommands();
    bindSoundCommands();
    bindFileCommands();
    installPictureSaving();
    bindPictureTableCommands();
    bindSaveCommands();
    bindSystemUtilityCommand();
    bindSystemMovieCommands();
}

bool windowPointer(int window, WindowPointer& pointer) {
    if (window < 0 || window >= kWindowCount || !display.windows[window].handle) return false;
    const WindowRecord& record = display.windows[window];
    pointer = WindowPointer{record.mouseX, record.mouseY, record.width, record.height};
    return true;
}

void installHooks() {
    interp.hooks.gameWindowActive = [] { return display.windows[0].active != 0; };
    interp.hooks.shiftTimerBases = [](uint32_t pausedMs) { scriptTimers.skipRunning(pausedMs); };
    interp.hooks.cornerEscape = checkCornerEscape;
    interp.hooks.runningCheck = checkRunningScripts;
    interp.hooks.dispatchMessages = dispatchDuringPause;
    interp.hooks.lock = [] { app.processLock.lock(); };
    interp.hooks.unlock = [] { app.processLock.unlock(); };
    errors.ownerWindow = [] { return display.windows[0].handle; };
    errors.showCursor = [] { showPointerNow(true); };
    interp.hooks.showPointer = showPointerNow;
    // A screen-saver build is the screen saver: the desktop's own never needs holding back.
    interp.hooks.suppressScreenSaver = [](bool on) { backend().allowScreenSaver(app.screenSaverMode || !on); };
    errors.readFile = readCompiledFile;
    errors.scriptPosition = runningScriptPosition;
    interp.hooks.readFile = readCompiledFile;
    frameHooks.composeWindow = composeWindow;
    frameHooks.presentWindow = presentWindowOfTick;
    interp.hooks.bindCommands = bindEngineCommands;
    layerQueryHooks.windowPointer = windowPointer;
    interp.hooks.resizeGameScreen = resizeGameScreen;
    frameHooks.endFrameReset = endFrameReset;
    interp.hooks.resetMessageText = resetMessageText;
    interp.hooks.setRestartOnExit = [](int64_t value) { app.restartOnExit = static_cast<int32_t>(value); };
}

// The resource subsystem sits below the application: hand it what it needs to know.
void prepareResources() {
    errors.exeDir = app.exeDir;
    resourceSettings.reset();
    resourceSettings.exeDir = app.exeDir;
    resourceSettings.executablePath = app.exePath;
    resourceSettings.packagedMode = app.packagedMode != 0;
    resourceSettings.packageOffset = uint64_t{executableResources().builtSize} + app.packageValue;
    archives.reset();
    pipeline.reset();
    configuration.reset();
    saveData.reset();  // the memory slots start empty
}

// A released game reads its files from the game folder; an unpacked one has its sources
// compiled on the way in, and the compiler names the project folder.
int linkProject() {
    if (archives.configurationPacked) {
        app.projectDir = app.exeDir;
        return 0;
    }
    CompilerLinkRequest request;
    request.gameDir = app.exeDir;
    request.runtimeDir = app.runtimeDir;
    request.withoutDialogs = app.options.headless;
    if (startCompilerLink(request, app.projectDir) != 0) return 1;  // its exit code is recorded
    std::string stale = staleCompiledFilesWarning(app.projectDir);
    if (!stale.empty()) std::fprintf(stderr, "quarne: %s\n", stale.c_str());
    return 0;
}

// The compiled configuration sets window 0 and the switches other subsystems read.
int applyProjectConfiguration() {
    if (readProjectConfiguration(app.desktopWidth, app.desktopHeight) != 0) return startFailed();
    const ProjectConfiguration& project = configuration.project;
    WindowRecord& window0 = display.windows[0];
    window0.width = project.width;
    window0.height = project.height;
    window0.title = project.title;
    app.frameThreadMode = project.frameThreadMode;
    interp.developmentMode = project.developmentMode;
    return 0;
}

// Sound is off, wanted when the machine has it, or required; without it a game that only wants
// it plays silent.
int startSound() {
    sound.reset();
    uint8_t& mode = configuration.project.soundMode;
    if (mode == 0) return 0;
    if (initSound() == 1) {
        mode = 1;
        return 0;
    }
    if (mode == 2) return 1;
    mode = 0;
    return 0;
}

}  // namespace

int initialiseEngine() {
    installHooks();
    copyArguments();
    prepareResources();
    readEngineSettings();
    readSaveFolderSettings();
    if (configuration.engine.maxWorkers == 1) app.maxWorkers = 1;
    readMachineFigures();

    if (equalIgnoringAsciiCase(app.args[1], "/qncfg")) return startSettingsProgram();
    if (equalIgnoringAsciiCase(app.args[1], "/info")) return showLicences();

    bindCodecLibraries(app.pluginDir);
    if (!openArchives()) return startFailed();
    if (!codecs.snappy.loaded) return startFailed();  // its message was shown while binding
    if (takeFolderGuard() != 0) return 1;
    if (linkProject() != 0) return 1;

    testGameFolderWritable(app.projectDir);
    app.projectReadOnly = configuration.projectReadOnly;
    if (checkBuildResource(sizeof(ExecutableResources::binValue)) != 0) return startFailed();

    display.reset();
    if (applyProjectConfiguration() != 0) return 1;
    setUpTextDrawing();
    WindowRecord& window0 = display.windows[0];
    if (app.screenSaverMode) {
        window0.width = app.desktopWidth;
        window0.height = app.desktopHeight;
    }
    fitDisplayToDesktop();
    applyScaleOption();
    applyDisplaySettings();
    if (reallocatePresentBuffer() != 0) return startFailed();
    if (createMainWindow() != 0) return 1;

    app.timerPeriod = backend().beginTimerPeriod();
    resetFramePacing();
    window0.colourDepth = static_cast<uint8_t>(app.desktopBits);

    if (createStartupTrees() != 0) return startFailed();
    if (!setUpLayerRoot(window0.width, window0.height)) return startFailed();
    if (startSound() != 0) return startFailed();

    initJoysticks();

    frame.frameTime = 0;
    seedRandom(backend().ticks());
    std::srand(static_cast<unsigned>(std::time(nullptr)));  // the shuffles draw from the C library
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &app.startTime);

    bindTouchLibrary(app.pluginDir);
    bindWebpLibrary(app.pluginDir);
    layerMovie.libraryFolder = app.pluginDir;
    writeSystemInfo();

    scriptTimers.start(backend().ticks());

    startWorkers(app.workerCount);
    selectKernels(configuration.engine.sse2Blending != 0);

    systemVariables.startTime = &app.startTime;
    args.gameWidth = window0.width;
    args.gameHeight = window0.height;
    if (bootSystemTask() != 0) return startFailed();
    if (startSoundEngine() != 0) return startFailed();
    if (app.options.fullScreen) setScreenMode(1);
    // Last: the frame thread's first tick must find the boot task ready, and nothing of
    // start-up may run beside it.
    if (app.frameThreadMode) app.frameThread = std::thread(frameThreadMain);
    return 0;
}

}  // namespace qn
