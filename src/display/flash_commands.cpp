#include "display/flash_commands.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "base/trace.h"
#include "display/window_record.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/loose_files.h"

namespace qn {

namespace {

constexpr int kPlayFlashSlot = 22;
constexpr int kStopFlashSlot = 23;
constexpr int kReadFlashSlot = 24;
constexpr int kTargetArgument = 9;

int64_t value(int k) { return args.argValue[args.position(k)]; }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// The movie's name as the host keeps it: lower-cased, with '\\' separators.
std::string hostPath(std::string_view name) {
    std::string path = foldPathCase(name);
    replaceChar(path, '/', '\\');
    return path;
}

// Where the movie window would be made, the movie does not start: there is no Flash player.
void startMovie() {
    if (display.flashUnavailableNoted) return;
    display.flashUnavailableNoted = 1;
    std::string path = display.flash.moviePath;
    replaceChar(path, '\\', '/');
    path = sjisToUtf8(path);
    std::fprintf(stderr, "quarne: there is no Flash player on this system; the movie \"%s\" does not play\n",
                 path.c_str());
    traceLine("Flash: no player, the movie %s does not play", display.flash.moviePath.c_str());
}

int32_t flashWidth() { return display.flash.width < 0 ? display.windows[0].width : display.flash.width; }
int32_t flashHeight() { return display.flash.height < 0 ? display.windows[0].height : display.flash.height; }

}  // namespace

int playFlashCommand() {
    if (decodeArguments(kPlayFlashSlot) != 0) return -1;
    FlashHost& host = display.flash;
    if (args.given(0)) {
        const std::string name(text(0));
        // The movie is a loose file of the game folder; one that cannot be opened is refused.
        if (openableLooseFile(name).empty())
            return reportScriptError(ErrorCode::NoSuchFile, Severity::Stop, name.c_str());
        host.moviePath = hostPath(name);
    }
    if (args.given(2)) host.x = static_cast<int32_t>(value(2));
    if (args.given(3)) host.y = static_cast<int32_t>(value(3));
    if (args.given(4)) host.width = static_cast<int32_t>(value(4));
    if (args.given(5)) host.height = static_cast<int32_t>(value(5));
    if (args.given(6)) host.option = value(6);
    if (args.given(1) && value(1) == 1) startMovie();
    return 0;
}

int stopFlashCommand() {
    if (decodeArguments(kStopFlashSlot) != 0) return -1;
    display.flash = FlashHost{};
    return 0;
}

int readFlashCommand() {
    if (decodeArguments(kReadFlashSlot) != 0) return -1;
    const FlashHost& host = display.flash;
    const bool window = host.movieWindow != 0;
    // Selector k answers kAnswers[k]; the first selector given is answered.
    const int64_t answers[] = {
        window ? 1 : 0,  // playing
        0,               // the movie's root variable: no movie, no variable
        host.x,
        host.y,
        flashWidth(),
        flashHeight(),
        0,  // current frame: only a playing movie has one
        window ? host.option : 0,
        window ? host.totalFrames : 0,
    };
    const int p = args.position(kTargetArgument);
    for (int k = 0; k < static_cast<int>(std::size(answers)); ++k) {
        if (!args.given(k)) continue;
        return setIntElement(args.argVariable[p], args.argElement[p], answers[k]) == 0 ? 0 : -1;
    }
    return 0;
}

void bindFlashCommands() {
    bindCommand(kPlayFlashSlot, playFlashCommand);
    bindCommand(kStopFlashSlot, stopFlashCommand);
    bindCommand(kReadFlashSlot, readFlashCommand);
}

}  // namespace qn
