#include "graphics/cg_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_encoding.h"
#include "interp/errors.h"

namespace qn {

int allocateCg(CgBuffer* buffer, int width, int height, bool reportMemoryAsGeneral) {
    char detail[256];
    if (width > CG_MAX_WIDTH) {
        std::snprintf(detail, sizeof detail, utf8ToSjis("ＣＧサイズが大きすぎます。X=%d, Y=%d").c_str(), width, height);
        return reportError(100010, 1, detail);
    }
    if (width < 0 || height < 0) width = height = 0;
    void* pixels = std::realloc(buffer->pixels, cgAllocationSize(width, height));
    if (!pixels) {
        if (reportMemoryAsGeneral) return reportError(100010, 1);
        std::snprintf(detail, sizeof detail, utf8ToSjis("メモリ確保エラーです。[%s](%d, %d)").c_str(), "", width, height);
        return reportError(104030, 1, detail);
    }
    buffer->pixels = static_cast<uint8_t*>(pixels);
    buffer->width = width;
    buffer->height = height;
    std::memset(buffer->pixels, 0, size_t(width) * 4 * size_t(height));
    return 0;
}

void releaseCg(CgBuffer* buffer) {
    std::free(buffer->pixels);
    *buffer = CgBuffer{};
}

}  // namespace qn
