// What kind of MPEG stream a file of the game folder starts with, for the movie queries.
#pragma once

#include <cstdint>
#include <string_view>

namespace qn {

// 0 when the file does not open; 1 for an MPEG-1 pack header, 2 for MPEG-2; 255 otherwise.
int32_t probeMpegFile(std::string_view scriptName);

}  // namespace qn
