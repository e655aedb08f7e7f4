// The system movie: one movie file shown over window 0 in a rectangle of the game picture, with
// its own sound track. The layer-movie commands read and write part of this record too (the
// size they keep for the queries, the query of the playing flag and the volume).
#pragma once

#include <cstdint>
#include <string>

namespace qn {

constexpr int32_t kFullMovieVolume = 256;

struct SystemMovieState {
    std::string movieFile;  // as given to the play command, folded, with '\\' separators
    int32_t movieX = 0;     // top-left corner in game pixels
    int32_t movieY = 0;
    int32_t movieWidth = 0;  // size in game pixels
    int32_t movieHeight = 0;
    int32_t movieVolume = kFullMovieVolume;  // 0..256
    uint8_t moviePlaying = 0;
    int32_t movieOpen = 0;  // the first playback method: a movie is open until it is closed
};

extern SystemMovieState systemMovie;

}  // namespace qn
