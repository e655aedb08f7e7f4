// CRC-32 with the zlib/PNG parameters: reflected polynomial 0xEDB88320, register preset to
// all ones and complemented at the end. Repair blocks of pack archives and the script key use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

// Continues a running CRC over `length` more bytes; start with 0. Splitting a buffer anywhere
// and chaining the pieces gives the CRC of the whole, exactly as zlib's crc32() does.
uint32_t crc32(uint32_t crc, const void* data, size_t length);

}  // namespace qn
