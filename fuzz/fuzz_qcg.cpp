// libFuzzer target: the .qcg header check and the stored picture, each input taken as a whole
// .qcg file.
#include "fuzz_decoder.h"
#include "graphics/decode_qcg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn::decodeFuzzInput(qn::decodeQcgStored, data, size);
    return 0;
}
