/*
 * Defines the single process-wide AppState and its reset, which puts each field it touches back to
 * the starting value its declaration gives, as at process start. The process lock and the frame
 * thread object are left as they are.
 */
#include "app/app_state.h"

namespace qn {

AppState app;

void AppState::reset() {
    options = LaunchOptions{};
    exePath.clear();
    runtimeDir.clear();
    pluginDir.clear();
    exeDir.clear();
    instanceName.clear();
    folderInstanceName.clear();
    projectDir.clear();
    appDataDir.clear();
    documentsDir.clear();
    // The argument slots are a fixed array, so they are emptied in place rather than removed.
    for (std::string& argument : args) argument.clear();
    // Only the slots are emptied; reset does nothing with the guards they pointed to.
    for (InstanceGuard*& guard : guards) guard = nullptr;
    packagedMode = screenSaverMode = folderGuardOff = 0;
    packageValue = 0;
    osVersionCode = 255;
    processorCount = workerCount = 1;
    maxWorkers = 4;
    minWorkers = 1;
    desktopWidth = desktopHeight = desktopBits = desktopRefresh = 0;
    projectReadOnly = joysticksPresent = 0;
    loopRunning = true;
    exitCode = 0;
    restartOnExit = 0;
    editDialogText.clear();
    frameThreadMode = 0;
    startTime = std::tm{};
    timerPeriod = 0;
    frameThreadRunning = frameThreadFinished = false;
    frameThreadWaiting = false;
    windowProcedureBusy = false;
    framesRun = 0;
    scriptsCpuStart = 0;
    scriptsWallStart = lastWatchdogDispatch = 0;
    watchdogReported = false;
}

}  // namespace qn
