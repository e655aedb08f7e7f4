#include "media/layer_movie_commands.h"

#include <iterator>
#include <string>

#include "base/shift_jis.h"
#include "display/window_record.h"
#include "graphics/layer_command.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "media/layer_movie.h"
#include "media/mpeg_probe.h"
#include "media/system_movie_state.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/loose_files.h"

namespace qn {

namespace {

using namespace file_arguments;

constexpr int kStartLayerMovieSlot = 73;
constexpr int kStopLayerMovieSlot = 74;
constexpr int kReadMovieSlot = 75;

constexpr int kLayerArgument = 0;
constexpr int kLayerNumberArgument = 1;
constexpr int kFileArgument = 2;
constexpr int kWidthArgument = 4;
constexpr int kHeightArgument = 5;
constexpr int kQueryTargetArgument = 5;

void changeSize(int argument, int32_t* field) {
    if (given(argument))
        *field =
            static_cast<int32_t>(applyOperator(args.argOperator[args.position(argument)], *field, value(argument)));
}

}  // namespace

int startLayerMovieCommand() {
    if (decodeArguments(kStartLayerMovieSlot) != 0) return -1;
    std::string layerPath = layerMovie.theoraLayer;
    if (given(kLayerArgument)) {
        const NamedLayer layer = findNamedLayer(kLayerArgument, kLayerNumberArgument);
        if (!layer.ok) return -1;
        if (!layer.node) {
            reportScriptError(ErrorCode::NoSuchItem, Severity::Stop,
                              commandDefinitions.commandName(kStartLayerMovieSlot), layer.path.c_str());
            return -1;
        }
        layerPath = layer.path;
    }
    changeSize(kWidthArgument, &systemMovie.movieWidth);
    changeSize(kHeightArgument, &systemMovie.movieHeight);
    if (!given(kFileArgument)) return 0;

    std::string name = foldPathCase(text(kFileArgument));
    replaceChar(name, '/', '\\');
    if (!given(kWidthArgument)) systemMovie.movieWidth = display.windows[0].width;
    if (!given(kHeightArgument)) systemMovie.movieHeight = display.windows[0].height;
    if (openableLooseFile(name).empty()) return 0;  // only a file on disk plays

    if (!startTheora(name)) {
        endLayerMovie();
        return 0;
    }
    layerMovie.theoraLayer = layerPath;
    layerMovie.theoraFrame = 0;
    layerMovie.theoraStart = backend().ticks();
    layerMovie.theoraPlaying = 1;
    theoraStep();  // frame 0 at once; a movie without frames ends here
    return 0;
}

int stopLayerMovieCommand() {
    if (decodeArguments(kStopLayerMovieSlot) != 0) return -1;
    endLayerMovie();
    return 0;
}

int readMovieCommand() {
    if (decodeArguments(kReadMovieSlot) != 0) return -1;
    const bool loaded = layerMovie.theora.library && layerMovie.soundDecoder;
    // Selector k answers answers[k]; the first selector given is answered. Selector 4 is the
    // MPEG probe of a file.
    const int64_t answers[] = {
        systemMovie.moviePlaying,
        loaded ? layerMovie.theora.nowSample(layerMovie.soundDecoder) : 0,
        systemMovie.movieHeight,
        systemMovie.movieVolume,
    };
    constexpr int kProbeSelector = 4;
    const Result target = result(kQueryTargetArgument);
    for (int k = 0; k <= kProbeSelector; ++k) {
        if (!given(k)) continue;
        const int64_t answer = k == kProbeSelector ? probeMpegFile(text(k)) : answers[k];
        return setIntElement(target.variable, target.element, answer) == 0 ? 0 : -1;
    }
    return 0;
}

void bindLayerMovieCommands() {
    bindCommand(kStartLayerMovieSlot, startLayerMovieCommand);
    bindCommand(kStopLayerMovieSlot, stopLayerMovieCommand);
    bindCommand(kReadMovieSlot, readMovieCommand);
}

}  // namespace qn
