/*
 * Runs the three Flash commands against display.flash. The play command checks the movie file,
 * keeps its host-form path, position, size and option, and only notes that no player exists when
 * play is asked. The delete command resets those settings, and the read command writes one setting
 * back to a script variable. Each command decodes its arguments first and returns -1 when decoding
 * fails.
 */
#include "display/flash_commands.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "base/trace.h"
#include "definitions/command_numbers.h"
#include "display/window_record.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/loose_files.h"

namespace qn {

namespace {

// Arguments are read through their position in the decoded lists.
int64_t value(int k) { return args.argValue[args.position(k)]; }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// The movie's name as the host keeps it: lower-cased, with '\\' separators.
std::string hostPath(std::string_view name) {
    // For example "Movie/Intro.swf" becomes "movie\intro.swf".
    std::string path = foldPathCase(name);
    replaceChar(path, '/', '\\');
    return path;
}

// Where the movie window would be made, the movie does not start: there is no Flash player.
void startMovie() {
    // The note is given once per run: the delete command resets display.flash but not this flag.
    if (display.flashUnavailableNoted) return;
    display.flashUnavailableNoted = 1;
    std::string path = display.flash.moviePath;
    // Back to '/' and UTF-8 for the terminal; the trace line keeps the Shift-JIS host form.
    replaceChar(path, '\\', '/');
    path = sjisToUtf8(path);
    std::fprintf(stderr, "quarne: there is no Flash player on this system; the movie \"%s\" does not play\n",
                 path.c_str());
    traceLine("Flash: no player, the movie %s does not play", display.flash.moviePath.c_str());
}

// A negative width or height stands for window 0's size.
int32_t flashWidth() { return display.flash.width < 0 ? display.windows[0].width : display.flash.width; }
int32_t flashHeight() { return display.flash.height < 0 ? display.windows[0].height : display.flash.height; }

}  // namespace

int playFlashCommand() {
    if (decodeArguments(command::kFlash) != 0) return -1;
    FlashHost& host = display.flash;
    namespace flash = command::flash;
    if (args.given(flash::kFile)) {
        // The file is checked before any other setting, so a refused file leaves every earlier
        // setting as it was.
        const std::string name(text(flash::kFile));
        // The movie is a loose file of the game folder; one that cannot be opened is refused.
        if (openableLooseFile(name).empty())
            return reportScriptError(ErrorCode::NoSuchFile, Severity::Stop, name.c_str());
        host.moviePath = hostPath(name);
    }
    if (args.given(flash::kX)) host.x = static_cast<int32_t>(value(flash::kX));
    if (args.given(flash::kY)) host.y = static_cast<int32_t>(value(flash::kY));
    if (args.given(flash::kWidth)) host.width = static_cast<int32_t>(value(flash::kWidth));
    if (args.given(flash::kHeight)) host.height = static_cast<int32_t>(value(flash::kHeight));
    if (args.given(flash::kOption)) host.option = value(flash::kOption);
    // Only after the new settings are kept, so the note names the movie just given; any play value
    // other than 1 does nothing.
    if (args.given(flash::kPlay) && value(flash::kPlay) == 1) startMovie();
    return 0;
}

int stopFlashCommand() {
    if (decodeArguments(command::kFlashDelete) != 0) return -1;
    // Every setting returns to its default.
    display.flash = FlashHost{};
    return 0;
}

int readFlashCommand() {
    if (decodeArguments(command::kFlashGet) != 0) return -1;
    const FlashHost& host = display.flash;
    // Without a movie window the playing, option and frame-count answers read 0, whatever was set.
    const bool window = host.movieWindow != 0;
    namespace get = command::flash_get;
    struct Answer {
        int selector;
        int64_t value;
    };
    // The first selector given is answered.
    const Answer answers[] = {
        {get::kPlaying, window ? 1 : 0},
        {get::kMovieValue, 0},  // the movie's root variable: no movie, no variable
        {get::kX, host.x},
        {get::kY, host.y},
        {get::kWidth, flashWidth()},
        {get::kHeight, flashHeight()},
        {get::kFrame, 0},  // only a playing movie has a current frame
        {get::kOption, window ? host.option : 0},
        {get::kTotalFrames, window ? host.totalFrames : 0},
    };
    const int p = args.position(get::kVar);
    for (const Answer& answer : answers) {
        // The table order decides: with both the x and width selectors given, x is answered; with
        // none given, nothing is written and the command returns 0.
        if (!args.given(answer.selector)) continue;
        return setIntElement(args.argVariable[p], args.argElement[p], answer.value) == 0 ? 0 : -1;
    }
    return 0;
}

void bindFlashCommands() {
    bindCommand(command::kFlash, playFlashCommand);
    bindCommand(command::kFlashDelete, stopFlashCommand);
    bindCommand(command::kFlashGet, readFlashCommand);
}

}  // namespace qn
