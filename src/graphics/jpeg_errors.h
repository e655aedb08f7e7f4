// libjpeg's default error handler ends the process; this one jumps back into the encoder or
// decoder that set it up, which then gives up. Warnings (a stream that ends early, a corrupt
// marker the decoder can step over) do not stop the work, and nothing is printed.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qn {

struct JumpingErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf resume;

    // Installs this manager as `info`'s; it must outlive `info`, which may still use it while
    // destroyed.
    template <typename Info>
    void install(Info& info) {
        info.err = jpeg_std_error(&base);
        base.error_exit = [](j_common_ptr common) {
            std::longjmp(reinterpret_cast<JumpingErrorManager*>(common->err)->resume, 1);
        };
        base.output_message = [](j_common_ptr) {};
    }
};

}  // namespace qn
