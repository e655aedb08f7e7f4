// libFuzzer target: the GIF decoder, each input taken as a whole .gif file.
#include "fuzz_decoder.h"
#include "graphics/decode_gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn::decodeFuzzInput(qn::decodeGif, data, size);
    return 0;
}
