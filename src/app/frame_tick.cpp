/*
 * Runs the game one frame at a time. Each runFrame reads input, repeats the interpreter's passes
 * over the task tree while a script asks for a rerun, composes the windows through frameHooks,
 * waits out the frame period in paceFrame, then presents. The globals frame, interp and app carry
 * the state between frames. paceFrame also opens the safe point during which the message loop may
 * handle messages. frameThreadMain repeats tickFrame until it returns non-zero, then posts the
 * quit and marks the thread as finished and idle.
 */
#include "app/frame_tick.h"

#include "app/app_state.h"
#include "app/input_sampling.h"
#include "app/process_entry.h"
#include "app/script_watchdog.h"
#include "display/menu_commands.h"
#include "display/window_record.h"
#include "interp/frame_state.h"
#include "interp/run_loop.h"
#include "media/layer_movie.h"
#include "media/system_movie_commands.h"
#include "platform/platform.h"

namespace qn {

FrameHooks frameHooks;

namespace {

// A system movie over window 0 holds the drawing back, unless the debug switch asks to draw
// during movies.
bool drawingTakesPlace() { return frame.skipDrawing == 0 && (frame.drawDuringMovie != 0 || !movieOccupiesWindow()); }

void publishStatistics() {
    // A new statistics second starts when frameTime crosses a whole thousand ms, so 5999 to 6000
    // starts one. Its count starts at 1 for the current frame.
    if (frame.frameTime / 1000 != frame.statisticsSecond / 1000) {
        frame.framesLastSecond = frame.framesThisSecond;
        frame.drawnLastSecond = frame.drawnThisSecond;
        frame.drawnThisSecond = 0;
        frame.statisticsSecond = frame.frameTime;
        frame.framesThisSecond = 1;
    } else {
        frame.framesThisSecond += 1;
    }
}

// Stops at the first window that fails, so later windows are not handled in that frame.
int forEachWindow(int (*work)(int)) {
    if (!work) return 0;
    for (int w = 0; w < kWindowCount; ++w) {
        if (work(w) != 0) return 1;
    }
    return 0;
}

}  // namespace

// Clears the mark, then checks the window procedure. If it is busy, the mark is set again and the
// thread spins until the procedure is idle, then tries again, because the procedure may have
// started after the check.
void leaveSafePoint() {
    for (;;) {
        app.frameThreadWaiting = false;
        if (!app.windowProcedureBusy) return;
        app.frameThreadWaiting = true;
        while (app.windowProcedureBusy) backend().sleepMs(0);
    }
}

void resetFramePacing() {
    frame.periodFraction = 0;
    frame.lastFrameMark = backend().ticks();
    frame.statisticsSecond = 0;
    frame.framesThisSecond = frame.drawnThisSecond = 0;
    frame.framesLastSecond = frame.drawnLastSecond = 0;
}

uint8_t paceFrame() {
    // The period in 16.16 fixed point, so that rates that do not divide 1000 keep their average.
    uint32_t period16 = (1000u * 65536u) / static_cast<uint32_t>(frame.framesPerSecond);
    uint32_t now = backend().ticks();
    frame.frameTime = now;
    // Only the carried fraction is kept from the last frame. At 60 fps the periods come out as 16,
    // 17, 16 (remainders 43690, 21844, 65534), which averages 16.67 ms.
    uint32_t accumulated = (frame.periodFraction & 0xFFFF) + period16;
    frame.periodFraction = accumulated;
    uint32_t period = accumulated >> 16;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    uint32_t elapsed = now - frame.lastFrameMark;

    // Set before the sleep, so the message loop may handle messages for the whole wait.
    app.frameThreadWaiting = true;
    uint8_t skip = 0;
    if (elapsed < period) {
        backend().sleepMs(period - elapsed);
        // The mark advances by exactly one period instead of jumping to the wake time, so
        // oversleeping does not push later frames back.
        frame.lastFrameMark += period;
        frame.frameTime = backend().ticks();
    } else {
        // Lateness of 250 ms or more is forgiven entirely rather than caught up.
        uint32_t late = elapsed - period;
        if (late >= 250) late = 0;
        // With a 16 ms period, a frame 54 ms late (48 or more) skips its next drawing if skipping
        // is allowed. A frame 300 ms late counts as on time.
        skip = late >= 3 * period && frame.frameSkipAllowed != 0;
        frame.frameTime += late;
        frame.lastFrameMark = frame.frameTime;
    }
    leaveSafePoint();

    publishStatistics();
    return skip;
}

int runFrame() {
    frame.frameCounter += 1;
    // A paused frame is still counted but runs no scripts and draws nothing.
    if (frame.paused) return 0;
    if (interp.quitRequested) return 1;
    if (layerMovie.theoraPlaying) theoraStep();

    updateInputState();

    startScriptWatch();
    do {
        interp.rerunRequest = 0;
        interp.passCounter += 1;
        interp.quitRequested |= static_cast<uint8_t>(runTaskTree(interp.taskRoot) != 0);
        if (interp.quitRequested) {
            // Released on the quit path too, before returning.
            releaseDeletedNodes();
            return 1;
        }
    } while (interp.rerunRequest != 0);
    releaseDeletedNodes();
    // Reports made outside the scripts' turns must not name a script position.
    interp.currentTask = nullptr;
    interp.currentContext = nullptr;

    bool drawing = drawingTakesPlace();
    if (drawing && forEachWindow(frameHooks.composeWindow) != 0) return 1;

    if (!frame.firstFrameShown) {
        frame.firstFrameShown = 1;
        const WindowRecord& window0 = display.windows[0];
        // Window 0 appears only after its first frame has been composed, so it is not first shown
        // blank.
        if (window0.showAfterFirstFrame && window0.handle != 0) backend().showWindow(window0.handle, true);
    }

    uint8_t nextSkip = paceFrame();
    trackFullScreenMenuBar();

    if (drawing) {
        if (forEachWindow(frameHooks.presentWindow) != 0) return 1;
        frame.drawnThisSecond += 1;
        if (frameHooks.endFrameReset) frameHooks.endFrameReset();
    }
    showRequestedPopupMenu();

    // The skip chosen by this frame's pacing decides whether the next frame draws.
    frame.skipDrawing = nextSkip;
    return interp.quitRequested;
}

int tickFrame() {
    // With --frames 3, three ticks run and the fourth call returns 1; with --frames 0 no tick
    // runs.
    if (app.options.frameLimit >= 0 && app.framesRun >= app.options.frameLimit) return 1;
    app.framesRun += 1;
    return runFrame();
}

void frameThreadMain() {
    {
        std::lock_guard<std::mutex> lock(app.processLock);
        // Set under the lock, as is the finished mark below, because other threads read these
        // plain bools.
        app.frameThreadRunning = true;
    }
    while (tickFrame() == 0) {}
    requestQuit();
    std::lock_guard<std::mutex> lock(app.processLock);
    app.frameThreadFinished = true;
    // Idle for good: the message loop may now handle the close request just posted.
    app.frameThreadWaiting = true;
}

}  // namespace qn
