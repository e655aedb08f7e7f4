// .qcg pictures of every method: stored ones through decodeQcgStored, packed ones unpacked
// here by their codec plug-in, the two parts at once on two workers when there are two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Decodes the .qcg file `data` into `out.cg`; a .qcg picture always uses its alpha channel.
// Returns 0, or -1 after the failure was shown. A part that does not unpack, or whose sizes
// reach outside the file or the picture, shows "Uncompress Status Error 1." or "... 2.".
int decodeQcg(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn
