// What the sound engine tells the player and the diagnostics.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

// The text of a sound thread error (given negative, shown with its absolute value), in UTF-8.
std::string soundErrorText(int error);
// Shows a sound thread error in a plain "DEBUG Message" box.
void showSoundError(int error);

// The best format a wave device offers, by the device's format bits.
const char* waveFormatName(uint32_t formatBits);

}  // namespace qn
