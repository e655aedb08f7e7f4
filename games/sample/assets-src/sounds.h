// Every sound of the sample game, each made from nothing by one routine as the bytes of the file
// the game reads: Ogg Vorbis, or WAV for the click.
#pragma once

#include <cstdint>
#include <vector>

namespace qn::art {

// The title music opens with a one-bar lead-in; its loop goes back to the bar after it, which
// the scripts give as the sound's loop position (TITLE_LOOP_MS in common.qnh).
constexpr int kTitleLoopStartMs = 2500;

// Music, stereo: endless loops.
std::vector<uint8_t> titleMusic();
std::vector<uint8_t> sceneTheme();

// Effects, mono: the click that moves the text on (WAV), the chime of a choice.
std::vector<uint8_t> clickSound();
std::vector<uint8_t> choiceSound();

// Mina's voice: a short murmur of vowels.
std::vector<uint8_t> voiceLine();

}  // namespace qn::art
