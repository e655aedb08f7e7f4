// The PNG pictures games ship most: 8-bit truecolour, with or without an alpha channel, not
// interlaced. libspng unfilters a byte at a time; this decoder inflates the image data with
// zlib a row at a time and unfilters each row a pixel at a time in vector registers, writing
// CG pixels straight away while the row is still in cache.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qnpng {

// Whether decodeTruecolour handles a picture with these header fields and, for one without
// alpha, a transparent colour (tRNS); on processors without the vector routines it handles none.
bool isPlainTruecolour(uint8_t bitDepth, uint8_t colourType, uint8_t interlaceMethod, bool hasTransparentColour);

// Decodes the image data of the PNG file `file` (signature and header already checked) into
// `height` CG rows of `stride` bytes, with alpha 255 for a picture without alpha. False when the
// data are damaged or cut short (rows not yet reached are left as they were): a chunk that does
// not fit the file, an image-data chunk with a wrong CRC, a deflate stream that fails or holds
// too little, an unknown row filter, or no IEND after the data.
bool decodeTruecolour(const uint8_t* file, size_t size, uint32_t width, uint32_t height, bool withAlpha,
                      uint8_t* pixels, size_t stride);

}  // namespace qnpng
