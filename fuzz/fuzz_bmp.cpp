// libFuzzer target: the bitmap decoder, each input taken as a whole .bmp file.
#include "fuzz_decoder.h"
#include "graphics/decode_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn::decodeFuzzInput(qn::decodeBmp, data, size);
    return 0;
}
