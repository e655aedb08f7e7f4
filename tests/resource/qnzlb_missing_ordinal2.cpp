// A compression library that offers only its first entry point, for the binding tests.
#include "codec_exports.h"

QN_CODEC_EXPORT int32_t QNZLB_Uncompress(uint8_t*, uint32_t*, const uint8_t*, uint32_t) { return -3; }
