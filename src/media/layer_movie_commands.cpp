/*
 * Script commands for the layer movie. The start command settles the target layer and the size
 * arguments, then passes the file to startTheora and shows frame 0 at once. The stop command ends
 * the movie. The query writes one value into a variable: most values come from the system movie's
 * state, the sample position comes from the layer movie's sound decoder, or it probes an MPEG
 * file.
 */
#include "media/layer_movie_commands.h"

#include <iterator>
#include <string>

#include "base/shift_jis.h"
#include "definitions/command_numbers.h"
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

// The field changes only when its argument is given, by combining the given value with the current
// one through the argument's operator.
void changeSize(int argument, int32_t* field) {
    if (given(argument))
        *field =
            static_cast<int32_t>(applyOperator(args.argOperator[args.position(argument)], *field, value(argument)));
}

}  // namespace

int startLayerMovieCommand() {
    if (decodeArguments(command::kLayerMovie) != 0) return -1;
    // Without a path argument the movie goes to the layer already set, which may be empty.
    std::string layerPath = layerMovie.theoraLayer;
    if (given(command::layer_movie::kPath)) {
        const NamedLayer layer = findNamedLayer(command::layer_movie::kPath, command::layer_movie::kNumber);
        if (!layer.ok) return -1;
        if (!layer.node) {
            reportScriptError(ErrorCode::NoSuchItem, Severity::Stop,
                              commandDefinitions.commandName(command::kLayerMovie), layer.path.c_str());
            return -1;
        }
        layerPath = layer.path;
    }
    // The size arguments change the system movie's size even when no file is given.
    changeSize(command::layer_movie::kWidth, &systemMovie.movieWidth);
    changeSize(command::layer_movie::kHeight, &systemMovie.movieHeight);
    if (!given(command::layer_movie::kFile)) return 0;

    std::string name = foldPathCase(text(command::layer_movie::kFile));
    replaceChar(name, '/', '\\');
    // When a file is given, a size that is left out falls back to window 0's size.
    if (!given(command::layer_movie::kWidth)) systemMovie.movieWidth = display.windows[0].width;
    if (!given(command::layer_movie::kHeight)) systemMovie.movieHeight = display.windows[0].height;
    if (openableLooseFile(name).empty()) return 0;  // only a file on disk plays

    // startTheora stops any movie still playing before it loads. A failure here also forgets the
    // old target layer.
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
    if (decodeArguments(command::kLayerMovieDelete) != 0) return -1;
    endLayerMovie();
    return 0;
}

int readMovieCommand() {
    if (decodeArguments(command::kLayerMovieGet) != 0) return -1;
    // Whenever the sound decoder exists, the plug-in is asked for the sample even if another
    // selector is the one answered.
    const bool loaded = layerMovie.theora.library && layerMovie.soundDecoder;
    namespace get = command::layer_movie_get;
    struct Answer {
        int selector;
        int64_t value;
    };
    // The first selector given is answered; the last one probes the file it names.
    const Answer answers[] = {
        {get::kPlaying, systemMovie.moviePlaying},
        {get::kSample, loaded ? layerMovie.theora.nowSample(layerMovie.soundDecoder) : 0},
        {get::kHeight, systemMovie.movieHeight},
        {get::kVolume, systemMovie.movieVolume},
    };
    const Result target = result(get::kVar);
    // Returns 0 when the variable takes the answer and -1 when setting it fails.
    auto write = [&](int64_t answer) { return setIntElement(target.variable, target.element, answer) == 0 ? 0 : -1; };
    for (const Answer& answer : answers) {
        if (given(answer.selector)) return write(answer.value);
    }
    if (given(get::kMpegFile)) return write(probeMpegFile(text(get::kMpegFile)));
    return 0;
}

void bindLayerMovieCommands() {
    bindCommand(command::kLayerMovie, startLayerMovieCommand);
    bindCommand(command::kLayerMovieDelete, stopLayerMovieCommand);
    bindCommand(command::kLayerMovieGet, readMovieCommand);
}

}  // namespace qn
