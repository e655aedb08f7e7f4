#include "graphics/cg_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text_encoding.h"
#include "interp/errors.h"

namespace qn {

int allocateCg(CgBuffer* buffer, int width, int height, bool reportMemoryAsGeneral) {
    char detail[256];
    if (width > CG_MAX_WIDTH) {
        static const std::string tooLarge = utf8ToSjis("ＣＧサイズが大きすぎます。X=%d, Y=%d");
        releaseCg(buffer);
        std::snprintf(detail, sizeof detail, tooLarge.c_str(), width, height);
        // The text of OutOfMemory takes no argument: the size goes on a line of its own below it,
        // so that the report says which picture was refused.
        return reportErrorText(Severity::Stop, "%s\n%s", errorText(ErrorCode::OutOfMemory), detail);
    }
    if (width < 0 || height < 0) width = height = 0;
    // A new buffer comes zeroed from calloc, which for large blocks hands out fresh pages without
    // writing them: start-up allocates many screen-sized pictures that are written over anyway.
    const bool fresh = buffer->pixels == nullptr;
    void* pixels = fresh ? std::calloc(1, cgAllocationSize(width, height))
                         : std::realloc(buffer->pixels, cgAllocationSize(width, height));
    if (!pixels) {
        // The old block is still held after a failed realloc; the buffer is left without one.
        releaseCg(buffer);
        if (reportMemoryAsGeneral) return reportError(ErrorCode::OutOfMemory, Severity::Stop);
        static const std::string noMemory = utf8ToSjis("メモリ確保エラーです。[%s](%d, %d)");
        std::snprintf(detail, sizeof detail, noMemory.c_str(), "", width, height);
        return reportError(ErrorCode::FileOutOfMemory, Severity::Stop, detail);
    }
    buffer->pixels = static_cast<uint8_t*>(pixels);
    buffer->width = width;
    buffer->height = height;
    if (!fresh) std::memset(buffer->pixels, 0, size_t(width) * 4 * size_t(height));
    return 0;
}

void releaseCg(CgBuffer* buffer) {
    std::free(buffer->pixels);
    *buffer = CgBuffer{};
}

}  // namespace qn
