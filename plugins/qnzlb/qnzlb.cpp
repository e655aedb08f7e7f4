// QNZLB: zlib's one-shot uncompress and compress2 behind the engine's 32-bit lengths.
#include <zlib.h>

#include <type_traits>

#include "codec_exports.h"

QN_CODEC_EXPORT int32_t QNZLB_Uncompress(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength) {
    uLongf length = *outLength;
    int result = uncompress(out, &length, in, inLength);
    // On success or a partial fill, `length` never exceeds the capacity, so it fits 32 bits.
    *outLength = static_cast<uint32_t>(length);
    return result;
}

QN_CODEC_EXPORT int32_t QNZLB_Compress(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength,
                                       int32_t level) {
    uLongf length = *outLength;
    int result = compress2(out, &length, in, inLength, level);
    *outLength = static_cast<uint32_t>(length);
    return result;
}

static_assert(std::is_same_v<decltype(&QNZLB_Uncompress), qn::QnzlbUncompressFn>);
static_assert(std::is_same_v<decltype(&QNZLB_Compress), qn::QnzlbCompressFn>);
