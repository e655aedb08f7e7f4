// MurmurHash2, 32-bit, seed 0: the key of tree names, labels and archive entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

uint32_t murmurHash2(const void* data, size_t length);

}  // namespace qn
