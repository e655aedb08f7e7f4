/*
 * Script commands for the system movie, and the hooks that keep it in step with window 0. The play
 * command updates the rectangle, file and volume kept in systemMovie, then plays through the
 * platform movie player by the method the engine configuration chooses. movieRect maps the
 * game-picture rectangle to window 0's pixels for either method, and movieVolumeFactor turns the
 * 0..256 volume into the player's factor. A window resize re-places a playing movie, the player's
 * end notice clears the playing flag, and releaseSystemMovie closes the player and restores the
 * defaults.
 */
#include "media/system_movie_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_encoding.h"
#include "base/trace.h"
#include "definitions/command_numbers.h"
#include "display/window_procedure.h"
#include "display/window_record.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "media/mpeg_probe.h"
#include "media/system_movie_state.h"
#include "resource/configuration.h"
#include "resource/loose_files.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

// The play command's rectangle: x, y, width, height.
constexpr int kRectArguments[] = {command::movie::kX, command::movie::kY, command::movie::kWidth,
                                  command::movie::kHeight};

constexpr int32_t kSilentHundredthsDb = -10000;

// These helpers read the decoded value, text or operator result of argument k through its position
// in the decoded arrays.
int64_t value(int k) { return args.argValue[args.position(k)]; }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

int64_t operated(int k, int64_t current) {
    const int p = args.position(k);
    return applyOperator(args.argOperator[p], current, args.argValue[p]);
}

uint8_t player() { return configuration.engine.moviePlayer; }
MoviePlayer& moviePlayer() { return backend().moviePlayer(); }

// The field of rectangle argument i of kRectArguments, and its value when a file is given
// without it.
int32_t* rectField(int i) {
    // The four entries follow the order of kRectArguments, so index i pairs an argument with its
    // field and its default.
    int32_t* fields[] = {&systemMovie.movieX, &systemMovie.movieY, &systemMovie.movieWidth, &systemMovie.movieHeight};
    return fields[i];
}
int32_t rectDefault(int i) {
    const WindowRecord& window0 = display.windows[0];
    const int32_t defaults[] = {0, 0, window0.width, window0.height};
    return defaults[i];
}

// Opens the remembered movie over window 0 in its rectangle; false, with the reason noted on
// standard error and in the trace, when it cannot be played.
bool openMovie(const Rect& area) {
    const std::string& name = systemMovie.movieFile;
    const std::string path = findLooseFile(name);
    // This is the reason shown when no file is found; the player's open may replace it with its
    // own.
    std::string why = "there is no such file";
    if (!path.empty() && moviePlayer().open(display.windows[0].handle, path, &why)) {
        moviePlayer().setArea(area);
        return true;
    }
    const std::string shown = sjisToUtf8(name);
    std::fprintf(stderr, "quarne: the movie \"%s\" cannot be played: %s\n", shown.c_str(), why.c_str());
    traceLine("movie: %s cannot be played: %s", name.c_str(), why.c_str());
    return false;
}

// The second method: the old movie is released, the new one built and started. The error to
// report when no file was ever named or the movie cannot be played, else nothing.
std::optional<ErrorCode> playReleasingMovie() {
    // The rectangle is computed before anything is closed. When no file was ever named, the
    // current movie is left as it is.
    const Rect area = movieRect(kMoviePlayerReleasesSelf, false);
    if (systemMovie.movieFile.empty()) return ErrorCode::NoMovieGiven;
    moviePlayer().close();
    if (!openMovie(area)) return ErrorCode::MovieNotPlayed;
    moviePlayer().setVolume(movieVolumeFactor(kMoviePlayerReleasesSelf, systemMovie.movieVolume));
    moviePlayer().play();
    return std::nullopt;
}

// The first method: the old movie is stopped and closed; a movie that does not open leaves
// nothing playing.
void playKeptOpenMovie() {
    const Rect area = movieRect(kMoviePlayerKeepsOpen, false);
    moviePlayer().close();
    systemMovie.movieOpen = openMovie(area) ? 1 : 0;
    if (systemMovie.movieOpen) moviePlayer().play();
    // The volume is set whether or not the movie opened, but the playing flag is set only after a
    // successful open.
    moviePlayer().setVolume(movieVolumeFactor(kMoviePlayerKeepsOpen, systemMovie.movieVolume));
    if (systemMovie.movieOpen) systemMovie.moviePlaying = 1;
}

// Narrows the value to 32 bits. The rectangle arithmetic is done in 64 bits first, so products
// such as width × display width fit before the value is narrowed.
int32_t truncated(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

// Thousandths of full volume: 128 gives 128000 / 256 = 500, which is a factor of 0.5.
int32_t keptOpenVolume(int32_t movieVolume) { return movieVolume * 1000 / 256; }

int32_t releasingVolume(int32_t movieVolume) {
    // Zero or less is silence. Above that the value is 4000 × log10(v / 256), truncated and
    // clamped to -10000..0: 128 gives trunc(-1204.1) = -1204, and 300 clamps to 0.
    if (movieVolume <= 0) return kSilentHundredthsDb;
    const double hundredths = std::trunc(4000.0 * std::log10(movieVolume / 256.0));
    return static_cast<int32_t>(std::clamp(hundredths, double(kSilentHundredthsDb), 0.0));
}

double movieVolumeFactor(uint8_t method, int32_t movieVolume) {
    // Converts hundredths of a decibel back to amplitude: -1204 gives 10^-0.602, about 0.25.
    if (method == kMoviePlayerReleasesSelf) return std::pow(10.0, releasingVolume(movieVolume) / 2000.0);
    return keptOpenVolume(movieVolume) / 1000.0;
}

Rect movieRect(uint8_t method, bool resizing) {
    const int64_t W = display.windows[0].width;
    const int64_t H = display.windows[0].height;
    const int64_t x = systemMovie.movieX;
    const int64_t y = systemMovie.movieY;
    const int64_t width = systemMovie.movieWidth;
    const int64_t height = systemMovie.movieHeight;
    const int64_t screenWidth = display.screenWidth;
    const int64_t screenHeight = display.screenHeight;
    // Releasing method: x and y are scaled by display size over game size, then the picture offset
    // is added, or half the spare screen while resizing. A 640 × 480 game shown at 1280 × 960
    // turns x = 10 into offset + 20. A zero game size leaves everything unscaled.
    if (method == kMoviePlayerReleasesSelf) {
        const bool unscaled = W == 0 || H == 0;
        const double fx = unscaled ? 1.0 : double(display.displayWidth) / double(W);
        const double fy = unscaled ? 1.0 : double(display.displayHeight) / double(H);
        const int64_t ox = resizing ? (screenWidth - display.displayWidth) / 2 : display.pictureOffsetX;
        const int64_t oy = resizing ? (screenHeight - display.displayHeight) / 2 : display.pictureOffsetY;
        return Rect{truncated(int64_t(double(ox) + double(x) * fx)), truncated(int64_t(double(oy) + double(y) * fy)),
                    truncated(unscaled ? width : width * display.displayWidth / W),
                    truncated(unscaled ? height : height * display.displayHeight / H)};
    }
    // Keeping method: x and y are added to the offset unscaled, and only width and height scale by
    // the display size. Scaling mode 2 replaces that size with a centred fit.
    int64_t bw = display.displayWidth;
    int64_t bh = display.displayHeight;
    int64_t ox = display.pictureOffsetX;
    int64_t oy = display.pictureOffsetY;
    if (display.scalingMode == 2) {
        // The game picture fitted into the screen, centred.
        const double gameWidth = W == 0 ? 1.0 : double(W);
        // When the screen is taller than the game's aspect allows, the width is fitted, otherwise
        // the height. For a 1920 × 1080 screen and a 640 × 480 game, 1080 is not above 1440, so bw
        // = 1440, bh = 1080, ox = 240 and oy = 0.
        if (double(screenHeight) > double(screenWidth) * double(H) / gameWidth) {
            bw = screenWidth;
            bh = W == 0 ? screenWidth : H * screenWidth / W;
        } else {
            bw = H == 0 ? screenHeight : screenHeight * W / H;
            bh = screenHeight;
        }
        ox = (screenWidth - bw) / 2;
        oy = (screenHeight - bh) / 2;
    }
    return Rect{truncated(ox + x), truncated(oy + y), truncated(W == 0 ? width : width * bw / W),
                truncated(H == 0 ? height : height * bh / H)};
}

int playSystemMovieCommand() {
    if (decodeArguments(command::kMovie) != 0) return -1;
    SystemMovieState& movie = systemMovie;
    // Rectangle arguments are applied with their operators before any file check, so they stay
    // changed even when the file below is refused.
    for (int i = 0; i < static_cast<int>(std::size(kRectArguments)); ++i) {
        const int k = kRectArguments[i];
        if (args.given(k)) *rectField(i) = truncated(operated(k, *rectField(i)));
    }
    if (args.given(command::movie::kFile)) {
        const std::string name = commandFileName(text(command::movie::kFile));
        // A file that cannot be opened on disk is ignored without an error, and the previous file
        // stays.
        if (openableLooseFile(name).empty()) return 0;
        for (int i = 0; i < static_cast<int>(std::size(kRectArguments)); ++i) {
            // Only the arguments left out take defaults; the given ones keep the values just set.
            if (!args.given(kRectArguments[i])) *rectField(i) = rectDefault(i);
        }
        movie.movieFile = name;
        movie.moviePlaying = 0;
    }
    if (args.given(command::movie::kVolume)) {
        movie.movieVolume = truncated(value(command::movie::kVolume));
        // A movie that is already open gets the new volume at once, by the current method.
        if (moviePlayer().isOpen()) moviePlayer().setVolume(movieVolumeFactor(player(), movie.movieVolume));
    }
    if (!args.given(command::movie::kPlay)) return 0;
    const int64_t play = value(command::movie::kPlay);
    // Play 0 stops the movie without closing it. Any value other than 0 or 1 does nothing further.
    if (play == 0) {
        moviePlayer().stop();
        movie.moviePlaying = 0;
        return 0;
    }
    if (play != 1) return 0;
    // The keeping method reports no error when the movie cannot be played.
    if (player() != kMoviePlayerReleasesSelf) {
        playKeptOpenMovie();
        return 0;
    }
    if (const std::optional<ErrorCode> failure = playReleasingMovie()) {
        reportScriptErrorPlain(*failure, Severity::Continue);
        return -1;
    }
    movie.moviePlaying = 1;
    return 0;
}

int closeSystemMovieCommand() {
    if (decodeArguments(command::kMovieDelete) != 0) return -1;
    releaseSystemMovie();
    return 0;
}

int readSystemMovieCommand() {
    if (decodeArguments(command::kMovieGet) != 0) return -1;
    const SystemMovieState& movie = systemMovie;
    namespace get = command::movie_get;
    struct Answer {
        int selector;
        int64_t value;
    };
    // The first selector given is answered; the last one probes the file it names.
    const Answer answers[] = {
        {get::kPlaying, movie.moviePlaying}, {get::kX, movie.movieX},           {get::kY, movie.movieY},
        {get::kWidth, movie.movieWidth},     {get::kHeight, movie.movieHeight}, {get::kVolume, movie.movieVolume},
    };
    const int p = args.position(get::kVar);
    auto write = [&](int64_t answer) {
        return setIntElement(args.argVariable[p], args.argElement[p], answer) == 0 ? 0 : -1;
    };
    for (const Answer& answer : answers) {
        if (args.given(answer.selector)) return write(answer.value);
    }
    if (args.given(get::kMpegFile)) return write(probeMpegFile(text(get::kMpegFile)));
    return 0;
}

bool movieOccupiesWindow() {
    // Under the releasing method the movie occupies the window while it plays; under the keeping
    // method, while it is open, including its last picture after the end.
    return player() == kMoviePlayerReleasesSelf ? systemMovie.moviePlaying != 0 : systemMovie.movieOpen != 0;
}

void updateMovieRect() {
    if (!systemMovie.moviePlaying) return;
    // With resizing set to true, the releasing method centres on the screen instead of using the
    // picture offsets.
    moviePlayer().setArea(movieRect(player(), true));
}

void movieNotified(const Event& event) {
    // The end of a movie closed since is no news.
    if (event.x == 0 || event.x != moviePlayer().currentMovie()) return;
    if (player() == kMoviePlayerReleasesSelf) {
        moviePlayer().close();
        systemMovie.moviePlaying = 0;
        return;
    }
    // An open movie stays open on its last picture. One that stopped on an error has ended
    // too: the scripts waiting for its end would otherwise wait for ever.
    if (systemMovie.movieOpen) systemMovie.moviePlaying = 0;
}

void releaseSystemMovie() {
    moviePlayer().close();
    SystemMovieState& movie = systemMovie;
    movie.movieFile.clear();
    movie.moviePlaying = 0;
    // The volume goes back to kFullMovieVolume, so a later play starts at full volume unless a
    // volume is given.
    movie.movieVolume = kFullMovieVolume;
    movie.movieOpen = 0;
}

void bindSystemMovieCommands() {
    bindCommand(command::kMovie, playSystemMovieCommand);
    bindCommand(command::kMovieDelete, closeSystemMovieCommand);
    bindCommand(command::kMovieGet, readSystemMovieCommand);
    // Window 0's resizes and movie notices reach this code only through these hooks.
    windowProcedureHooks.mainWindowSized = updateMovieRect;
    windowProcedureHooks.movieNotified = movieNotified;
}

}  // namespace qn
