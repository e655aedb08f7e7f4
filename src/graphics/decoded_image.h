// What an image decoder hands over: the picture in CG format and whether its alpha channel is
// to be used when blending. The layer record takes both over after a successful decode. The
// caller names the file being decoded, so that a decoder's error report can say which it was.
#pragma once

#include "graphics/cg_buffer.h"

namespace qn {

struct DecodedImage {
    CgBuffer cg;
    bool hasAlpha = false;
    const char* fileName = "";  // Shift-JIS, as the game names it; shown in error reports
};

}  // namespace qn
