// The system movie commands: a movie file played over window 0 in a rectangle of the game
// picture, by one of two playback methods that the engine settings choose (`moviePlayer`):
// 0 keeps the movie open, showing its last picture, until it is closed; 1 releases the movie
// by itself when it ends. Both play through the platform's movie player.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qn {

constexpr uint8_t kMoviePlayerKeepsOpen = 0;     // the first method: open until slot 71
constexpr uint8_t kMoviePlayerReleasesSelf = 1;  // the second: released at its end

// Slot 70: play or stop the movie, set its rectangle and volume.
int playSystemMovieCommand();
// Slot 71: stop and close the movie; the settings start over.
int closeSystemMovieCommand();
// Slot 72: one value of the movie, or the kind of MPEG file, into the variable of argument 7.
int readSystemMovieCommand();

// The movie's rectangle in window 0's client pixels for `player`; `resizing` gives the
// rectangle as it is re-placed after window 0 changed size.
Rect movieRect(uint8_t player, bool resizing);
// The volume 0..256 as each method expresses it: the first in thousandths, the second in
// hundredths of a decibel (-10000 silent). And both as the factor the player takes.
int32_t keptOpenVolume(int32_t movieVolume);
int32_t releasingVolume(int32_t movieVolume);
double movieVolumeFactor(uint8_t player, int32_t movieVolume);

// While a system movie occupies window 0 the frame tick neither composes nor presents.
bool movieOccupiesWindow();
// Re-places a playing movie after window 0 changed size.
void updateMovieRect();
// The end of a movie, as window 0 is told of it.
void movieNotified(const Event& event);
// Closes the movie at shutdown.
void releaseSystemMovie();

// Binds slots 70 to 72 and lets window 0's events reach the movie.
void bindSystemMovieCommands();

}  // namespace qn
