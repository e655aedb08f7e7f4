// QNSNP: the Snappy block format through Snappy's C interface, with the engine's 32-bit lengths.
#include <snappy-c.h>

#include <cstddef>
#include <type_traits>

#include "codec_exports.h"

namespace {

// The engine passes every length as 32 bits, so any size_t length from Snappy has to be capped or
// refused at this bound.
constexpr size_t kMaxLength = UINT32_MAX;

// Snappy's C interface takes char pointers; the bytes themselves are read unchanged.
const char* bytes(const uint8_t* data) { return reinterpret_cast<const char*>(data); }

}  // namespace

QN_CODEC_EXPORT uint32_t QNSnp_CompressedLength(uint32_t inLength) {
    // Snappy's bound is about n + n/6 + 32, so a 4,000,000,000-byte input gives about
    // 4,666,666,698, which is capped to UINT32_MAX.
    size_t bound = snappy_max_compressed_length(inLength);
    return static_cast<uint32_t>(bound < kMaxLength ? bound : kMaxLength);
}

// `*outLength` carries the room in `out` on entry and the compressed length on success; on any
// other status it is left unchanged, and the status comes back as its snappy_status value.
QN_CODEC_EXPORT int32_t QNSnp_Compress(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    size_t length = *outLength;
    snappy_status status = snappy_compress(bytes(in), inLength, reinterpret_cast<char*>(out), &length);
    if (status == SNAPPY_OK) *outLength = static_cast<uint32_t>(length);
    return status;
}

QN_CODEC_EXPORT int32_t QNSnp_UncompressedLength(const uint8_t* in, uint32_t inLength, uint32_t* result) {
    size_t length = 0;
    snappy_status status = snappy_uncompressed_length(bytes(in), inLength, &length);
    // A stored length that does not fit in 32 bits is reported as damaged input, never truncated.
    if (status != SNAPPY_OK || length > kMaxLength) return SNAPPY_INVALID_INPUT;
    *result = static_cast<uint32_t>(length);
    return SNAPPY_OK;
}

QN_CODEC_EXPORT int32_t QNSnp_Uncompress(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    // Snappy checks the stored length against the capacity before writing anything.
    size_t length = *outLength;
    snappy_status status = snappy_uncompress(bytes(in), inLength, reinterpret_cast<char*>(out), &length);
    if (status == SNAPPY_OK) *outLength = static_cast<uint32_t>(length);
    return status;
}

static_assert(std::is_same_v<decltype(&QNSnp_CompressedLength), qn::QnsnpCompressedLengthFn>);
static_assert(std::is_same_v<decltype(&QNSnp_Compress), qn::QnsnpCompressFn>);
static_assert(std::is_same_v<decltype(&QNSnp_UncompressedLength), qn::QnsnpUncompressedLengthFn>);
static_assert(std::is_same_v<decltype(&QNSnp_Uncompress), qn::QnsnpUncompressFn>);
