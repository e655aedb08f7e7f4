#include "app/script_watchdog.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "base/exit_codes.h"
#include "base/text_encoding.h"
#include "display/window_record.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/script_commands.h"

namespace qn {

namespace {

// While the scripts overrun, the window answers its events this often.
constexpr int64_t kAnswerIntervalMs = 20;

int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "main.qns:12: the scripts of one frame have run for 10 s without waiting …"
std::string describeOverrun(int64_t limitMs) {
    std::string where;
    std::string file;
    int line = 0;
    if (runningScriptPosition(file, line)) where = sjisToUtf8(file) + ":" + std::to_string(line) + ": ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limitMs) / 1000);
    return where + "the scripts of one frame have run for " + seconds + " s without waiting (a loop without a wait?)";
}

void report(int64_t limitMs) {
    const std::string text = describeOverrun(limitMs);
    if (app.options.headless) {
        std::fprintf(stderr, "quarne: %s; the run ends\n", text.c_str());
        return;
    }
    std::fprintf(stderr, "quarne: %s\n", text.c_str());
    if (interp.developmentMode != 1) return;
    MessageBoxRequest request;
    request.owner = display.windows[0].handle;
    request.caption = kDefaultErrorCaption;
    request.text = text + "\n\nThe game goes on; the close box of its window ends it.";
    request.icon = MessageIcon::Warning;
    backend().messageBox(request);
}

// The window answers its events while the scripts run on. The scripts cannot answer a close
// request now, so the close box ends the game whatever the close mode asks.
void answerWindow() {
    const int64_t now = steadyMs();
    if (now - app.lastWatchdogDispatch < kAnswerIntervalMs || !interp.hooks.dispatchMessages) return;
    app.lastWatchdogDispatch = now;
    WindowRecord& window0 = display.windows[0];
    const uint8_t closeMode = window0.closeMode;
    window0.closeMode = kCloseEndsGame;
    const bool loopRuns = interp.hooks.dispatchMessages();
    window0.closeMode = closeMode;
    if (!loopRuns) interp.quitRequested = 1;
}

}  // namespace

void startScriptWatch() {
    if (app.options.watchdogMs <= 0) return;
    app.scriptsWallStart = steadyMs();
    app.scriptsCpuStart = threadCpuMicroseconds();
}

void checkRunningScripts() {
    if (interruptSignal() != 0) {
        interp.quitRequested = 1;
        return;
    }
    const int64_t limitMs = app.options.watchdogMs;
    // The processor time is read only once the frame has lasted that long: it costs a call
    // into the system, the steady clock does not.
    if (limitMs <= 0 || steadyMs() - app.scriptsWallStart < limitMs) return;
    if (threadCpuMicroseconds() - app.scriptsCpuStart < static_cast<uint64_t>(limitMs) * 1000) return;
    if (!app.watchdogReported) {
        app.watchdogReported = true;
        report(limitMs);
    }
    if (app.options.headless) {
        noteFailure(kExitWatchdog);
        interp.quitRequested = 1;
        return;
    }
    answerWindow();
}

}  // namespace qn
