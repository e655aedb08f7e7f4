// The sample game's films, each drawn frame by frame and written as the bytes of an Ogg Theora
// file: the opening that plays over the whole picture before the title, with its own music, and
// the falling stars that the hill scene plays into a layer, over and over.
#pragma once

#include <cstdint>
#include <vector>

namespace qn::art {

// The stars' film: black where no meteor is, laid over the sky with the additive blend. One pass
// is a whole loop: a meteor that leaves at the end comes back at the start.
constexpr int kStarsWidth = 800;
constexpr int kStarsHeight = 320;

std::vector<uint8_t> openingMovie();
std::vector<uint8_t> fallingStarsMovie();

}  // namespace qn::art
