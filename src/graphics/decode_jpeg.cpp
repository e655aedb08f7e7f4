#include "graphics/decode_jpeg.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "graphics/jpeg_errors.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr JDIMENSION kMaxSide = 8192;

int refuse(ErrorCode code, const DecodedImage& out) { return reportError(code, Severity::Stop, out.fileName); }

// Between setjmp and the end of the decode only plain locals live, so a jump skips no
// destructor. Returns 0, or -1 after a report.
int decompress(jpeg_decompress_struct& info, JumpingErrorManager& errorManager, const uint8_t* data, size_t size,
               DecodedImage& out) {
    if (setjmp(errorManager.resume)) return refuse(ErrorCode::JpegUnreadable, out);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > kMaxSide || info.image_height > kMaxSide) return refuse(ErrorCode::PictureTooLarge, out);
    if (info.num_components != 1 && info.num_components != 3) return refuse(ErrorCode::JpegUnreadable, out);
    // libjpeg-turbo writes blue, green, red and an opaque fourth byte itself, for grey
    // pictures too.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (allocateCg(&out.cg, int(info.output_width), int(info.output_height), true) != 0) return -1;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.cg.pixels + size_t(info.output_scanline) * size_t(out.cg.stride());
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return 0;
}

}  // namespace

int decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out) {
    // The error manager outlives the decode object, which may still use it while destroyed.
    JumpingErrorManager errorManager;
    jpeg_decompress_struct info{};
    errorManager.install(info);
    const int result = decompress(info, errorManager, data, size, out);
    jpeg_destroy_decompress(&info);
    return result;
}

}  // namespace qn
