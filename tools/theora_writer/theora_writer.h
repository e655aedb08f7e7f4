// Writes Ogg Theora movies (with an optional Vorbis sound track) from pictures drawn by the
// caller: the sample game's films, and the movies that tests and benchmarks decode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qn {

// Theora's chroma layouts: a chroma sample for each 2 × 2, 2 × 1 or 1 × 1 block of pixels.
enum class MoviePixelFormat { yuv420, yuv422, yuv444 };

struct MovieSpec {
    int width = 0;  // the picture's size
    int height = 0;
    int frames = 0;
    int rateNumerator = 30;
    int rateDenominator = 1;
    MoviePixelFormat format = MoviePixelFormat::yuv420;
    int quality = 48;  // Theora's 0 .. 63; 63 quantises least
    // Where the picture lies in the coded frame, whose sides are whole 16-pixel blocks; an offset
    // of at most 255 pixels.
    int pictureX = 0;
    int pictureY = 0;
    std::vector<std::string> comments;  // "NAME=value"
    // The sound track, when samples are given: interleaved 16-bit frames.
    int soundChannels = 2;
    int soundRate = 44100;
};

// Draws frame `frame` as `width` × `height` BGRA pixels (top row first, rows `stride` bytes
// apart); alpha is ignored.
using DrawMovieFrame = std::function<void(int frame, uint8_t* bgra, int stride)>;

// The movie file's bytes; empty when Theora cannot code a movie of that description.
std::vector<uint8_t> encodeTheoraMovie(const MovieSpec& spec, const DrawMovieFrame& drawFrame,
                                       std::span<const int16_t> pcm = {});

// The same, written to `path`; false when the movie cannot be coded or the file written.
bool writeTheoraMovie(const std::filesystem::path& path, const MovieSpec& spec, const DrawMovieFrame& drawFrame,
                      std::span<const int16_t> pcm = {});

}  // namespace qn
