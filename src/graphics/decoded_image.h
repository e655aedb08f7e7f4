// What an image decoder hands over: the picture in CG format and whether its alpha channel is
// to be used when blending. The layer record takes both over after a successful decode.
#pragma once

#include "graphics/cg_buffer.h"

namespace qn {

struct DecodedImage {
    CgBuffer cg;
    bool hasAlpha = false;
};

}  // namespace qn
