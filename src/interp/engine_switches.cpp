/*
 * Implements the engine-wide switch commands and the wait command, each of which first decodes its
 * arguments against its own command number and then reads them through the local argument helper.
 * A setting whose argument was not given keeps its old value. The commands change shared state in
 * `interp`, `frame`, `input`, `args` and `scriptTimers`, and call platform hooks only when those
 * hooks are set. A command returns -1 when decoding fails, and `waitCommand` also returns -1 after
 * setting a wait.
 */
#include "interp/engine_switches.h"

#include "definitions/command_numbers.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"
#include "interp/script_timers.h"
#include "platform/platform.h"

namespace qn {

namespace {

// The value of argument k when it was given.
bool argument(int k, int64_t& value) {
    // A position of 0 means the argument was not given, so 0 doubles as the "absent" answer and
    // `value` is left untouched.
    const int p = args.position(k);
    if (p) value = args.argValue[p];
    return p != 0;
}

}  // namespace

int endCommand() {
    if (decodeArguments(command::kQuit) != 0) return -1;
    int64_t restart = 0;
    // The restart value is handed on only when both the argument and the hook exist; quitting is
    // requested either way.
    if (argument(command::quit::kRestart, restart) && interp.hooks.setRestartOnExit)
        interp.hooks.setRestartOnExit(restart);
    interp.quitRequested = 1;
    return 1;
}

int commandSwitchesCommand() {
    if (decodeArguments(command::kSwitches) != 0) return -1;
    // Switch 1 is the first of the switch arguments.
    for (int k = 1; k < static_cast<int>(std::size(interp.commandSwitches)); ++k) {
        int64_t value = 0;
        if (argument(command::switches::kLoadImages + k - 1, value))
            interp.commandSwitches[k] = static_cast<uint8_t>(value);
    }
    return 0;
}

int frameRateCommand() {
    if (decodeArguments(command::kFps) != 0) return -1;
    int64_t value = 0;
    if (argument(command::fps::kFps, value)) {
        // The rate is kept in 32 bits and the pacing divides by it: a value that is 0 there
        // (0 itself, or 2^32) is refused as a value below the minimum of 1.
        if (static_cast<int32_t>(value) == 0) {
            return reportScriptError(
                ErrorCode::ArgumentTooSmall, Severity::Stop, commandDefinitions.commandName(command::kFps),
                commandDefinitions.argumentName(command::kFps, command::fps::kFps), static_cast<long long>(value), 1LL);
        }
        frame.framesPerSecond = static_cast<int32_t>(value);
        // What was counted so far is published and counting starts again at the new rate.
        frame.framesLastSecond = frame.framesThisSecond;
        frame.drawnLastSecond = frame.drawnThisSecond;
        frame.framesThisSecond = 0;
        frame.drawnThisSecond = 0;
        frame.statisticsSecond = backend().ticks();
    }
    // Frame skip is read independently of the rate, so either can be set alone.
    if (argument(command::fps::kSkip, value)) frame.frameSkipAllowed = static_cast<int32_t>(value);
    return 0;
}

int inputSwitchesCommand() {
    if (decodeArguments(command::kInput) != 0) return -1;
    int64_t value = 0;
    if (argument(command::input::kKeyboard, value)) input.keyboardEnabled = value != 0;
    if (argument(command::input::kJoystick, value)) input.joystickEnabled = value != 0;
    if (argument(command::input::kMouse, value)) {
        input.mouseEnabled = value != 0;
        // The pointer's visibility follows the mouse switch whenever the hook exists.
        if (interp.hooks.showPointer) interp.hooks.showPointer(value != 0);
    }
    return 0;
}

int systemSettingsCommand() {
    if (decodeArguments(command::kSystem) != 0) return -1;
    int64_t value = 0;
    if (argument(command::system::kScreensaver, value) && interp.hooks.suppressScreenSaver)
        interp.hooks.suppressScreenSaver(value != 0);
    // Background running only changes while the game has the focus.
    if (argument(command::system::kBackground, value) &&
        (!interp.hooks.gameWindowActive || interp.hooks.gameWindowActive()))
        interp.runInBackground = value != 0;
    int64_t width = 0;
    int64_t height = 0;
    // Width and height must both be given and positive; if either fails, neither the size nor the
    // screen changes.
    if (argument(command::system::kWidth, width) && argument(command::system::kHeight, height) && width > 0 &&
        height > 0) {
        args.gameWidth = static_cast<int32_t>(width);
        args.gameHeight = static_cast<int32_t>(height);
        if (interp.hooks.resizeGameScreen) interp.hooks.resizeGameScreen(args.gameWidth, args.gameHeight);
    }
    const uint32_t now = backend().ticks();
    static_assert(command::system::kTimer3 - command::system::kTimer0 + 1 == kScriptTimers);
    // Timer i reads argument kTimer0+i, and every switched timer shares the same `now`.
    for (int timer = 0; timer < kScriptTimers; ++timer) {
        if (argument(command::system::kTimer0 + timer, value)) scriptTimers.switchTimer(timer, value != 0, now);
    }
    return 0;
}

int waitCommand() {
    if (decodeArguments(command::kWait) != 0) return -1;
    ScriptContext& context = *interp.currentContext;
    int64_t value = 0;
    // A frame count takes precedence over milliseconds; a zero or absent value in both returns 0,
    // so no wait is set.
    if (argument(command::wait::kFrames, value) && value != 0) {
        context.waitFrames = static_cast<uint32_t>(value);
        return -1;
    }
    if (argument(command::wait::kMs, value) && value != 0) {
        // The deadline is computed in 32 bits, so it wraps together with the tick counter.
        context.waitUntil = backend().ticks() + static_cast<uint32_t>(value);
        return -1;
    }
    return 0;
}

}  // namespace qn
