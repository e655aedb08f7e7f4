// CG buffers: 32-bit pixels in memory order blue, green, red, alpha, not premultiplied, top
// row first, stride width × 4. Every buffer carries one spare row and 4 spare bytes after
// the picture so that row routines may read a little past the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

constexpr int CG_MAX_WIDTH = 8192;

struct CgBuffer {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride() const { return width * 4; }
};

// Bytes allocated for a picture of this size, spare row and bytes included.
inline size_t cgAllocationSize(int width, int height) {
    return size_t(width) * 4 + size_t(width) * 4 * size_t(height) + 4;
}

// Resizes (or allocates) `buffer` for width × height with the picture part cleared. Reports and
// returns -1 when the width exceeds CG_MAX_WIDTH (OutOfMemory with the size) or memory runs out
// (OutOfMemory when `reportMemoryAsGeneral` is set, as decoders ask, FileOutOfMemory otherwise); the buffer
// then holds no pixels.
int allocateCg(CgBuffer* buffer, int width, int height, bool reportMemoryAsGeneral = false);
void releaseCg(CgBuffer* buffer);

}  // namespace qn
