// The interface between the run time and its four codec plug-in libraries: file names, export
// names and the C signatures of every entry point. Included by the plug-ins, which define the
// entry points, and by the run time's binder, which looks them up.
//
// Naming. The engine knows its libraries by their Windows names and binds some entry points by
// ordinal. Here a library is the shared library whose file name is the lower-cased stem of that
// name with the "lib" prefix and ".so" ("QNZLB.DLL" -> "libqnzlb.so"), and an ordinal becomes an
// export with a fixed name:
//
//   library       ordinal / export               export name here
//   QNZLB.DLL     1 one-shot decompress           QNZLB_Uncompress
//                 2 one-shot compress             QNZLB_Compress
//   QNPNG.DLL     1, 2, 3                         QNPNG_PRELOAD, QNPNG_LOAD, QNPNG_END
//                 (picture saving)                QNPNG_SAVE
//   QNSNP.DLL     by name                         QNSnp_CompressedLength, QNSnp_Compress,
//                                                 QNSnp_UncompressedLength, QNSnp_Uncompress
//   QNWBP.DLL     1 decoder version               QNWBP_Version
//                 2 width and height              QNWBP_GetInfo
//                 3 decode                        QNWBP_Decode
//                 4 encode                        QNWBP_Encode
//
// Lengths are 32-bit, as in the engine's own file formats. Pictures are CG pixels: 4 bytes a
// pixel in memory order blue, green, red, alpha, not premultiplied, top row first.
#pragma once

#include <cstdint>

#define QN_CODEC_EXPORT extern "C" __attribute__((visibility("default")))

namespace qn {

// --- QNZLB.DLL: zlib streams -------------------------------------------------------------------
inline constexpr char kQnzlbFile[] = "libqnzlb.so";
inline constexpr char kQnzlbUncompressName[] = "QNZLB_Uncompress";
inline constexpr char kQnzlbCompressName[] = "QNZLB_Compress";
// `outLength` holds the capacity on entry and the bytes written on return. Results are zlib's:
// 0 success, -3 corrupt or incomplete input, -5 output does not fit, -4 out of memory,
// -2 bad level.
using QnzlbUncompressFn = int32_t (*)(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength);
using QnzlbCompressFn = int32_t (*)(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength,
                                    int32_t level);

// --- QNSNP.DLL: Snappy blocks ------------------------------------------------------------------
inline constexpr char kQnsnpFile[] = "libqnsnp.so";
inline constexpr char kQnsnpCompressedLengthName[] = "QNSnp_CompressedLength";
inline constexpr char kQnsnpCompressName[] = "QNSnp_Compress";
inline constexpr char kQnsnpUncompressedLengthName[] = "QNSnp_UncompressedLength";
inline constexpr char kQnsnpUncompressName[] = "QNSnp_Uncompress";
// Results are Snappy's: 0 success, 1 invalid input, 2 output buffer too small.
// The largest compressed length of `inLength` bytes (saturates at 0xFFFFFFFF).
using QnsnpCompressedLengthFn = uint32_t (*)(uint32_t inLength);
// `outLength` holds the capacity on entry and the bytes written on return.
using QnsnpCompressFn = int32_t (*)(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength);
using QnsnpUncompressedLengthFn = int32_t (*)(const uint8_t* in, uint32_t inLength, uint32_t* result);
using QnsnpUncompressFn = int32_t (*)(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength);

// --- QNPNG.DLL: PNG ----------------------------------------------------------------------------
inline constexpr char kQnpngFile[] = "libqnpng.so";
inline constexpr char kQnpngPreloadName[] = "QNPNG_PRELOAD";
inline constexpr char kQnpngLoadName[] = "QNPNG_LOAD";
inline constexpr char kQnpngEndName[] = "QNPNG_END";
inline constexpr char kQnpngSaveName[] = "QNPNG_SAVE";
// Error codes of PRELOAD and LOAD.
inline constexpr int32_t kQnpngRefused = 101;   // not a PNG, damaged or cut short
inline constexpr int32_t kQnpngTooLarge = 102;  // width or height above 8192
inline constexpr int32_t kQnpngMaxSide = 8192;
// A decode runs PRELOAD, LOAD, END on one thread; the file bytes must stay in place until END.
// PRELOAD reads the header and gives the size and whether the picture lacks an alpha channel
// (then LOAD writes alpha 255). LOAD decodes into `height` rows of `stride` bytes and returns 0,
// or kQnpngRefused when the data turn out damaged (rows not yet reached are left as they were).
// END releases the decode and may be called at any time.
using QnpngPreloadFn = int32_t (*)(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                                   int32_t* noAlpha);
using QnpngLoadFn = int32_t (*)(int32_t noAlpha, uint8_t* pixels, int32_t height, int32_t stride);
using QnpngEndFn = void (*)();
// Encodes CG pixels as an 8-bit PNG (with an alpha channel when `withAlpha`), zlib level 0..9,
// into `out`; returns the bytes written, or 0 on failure or when `outCapacity` is too small.
// A buffer of max(1 MiB, 1.2 × width × height × 4) bytes always suffices.
using QnpngSaveFn = uint32_t (*)(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                 int32_t withAlpha, int32_t level, uint8_t* out, uint32_t outCapacity);

// --- QNWBP.DLL: WebP ---------------------------------------------------------------------------
inline constexpr char kQnwbpFile[] = "libqnwbp.so";
inline constexpr char kQnwbpVersionName[] = "QNWBP_Version";
inline constexpr char kQnwbpGetInfoName[] = "QNWBP_GetInfo";
inline constexpr char kQnwbpDecodeName[] = "QNWBP_Decode";
inline constexpr char kQnwbpEncodeName[] = "QNWBP_Encode";
inline constexpr int32_t kQnwbpLossless = -1;  // the quality that asks for lossless encoding
// The decoder's version, 0xMMmmpp.
using QnwbpVersionFn = int32_t (*)();
// 0 and the size, or -1 (width and height 0) when the bytes are not a WebP picture.
using QnwbpGetInfoFn = int32_t (*)(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// Decodes into width × height CG pixels (stride width × 4); 0, or -1 when the picture is damaged
// or its size differs from the one given.
using QnwbpDecodeFn = int32_t (*)(const uint8_t* data, uint8_t* pixels, uint32_t size, int32_t width, int32_t height);
// Encodes width × height CG pixels with the given method (0..6) and quality (0..100, or
// kQnwbpLossless) into `out`; returns the bytes written, or 0 on failure or when `outCapacity`
// is too small. A buffer of max(1 MiB, 1.2 × width × height × 4) bytes suffices.
using QnwbpEncodeFn = uint32_t (*)(const uint8_t* pixels, uint8_t* out, uint32_t outCapacity, int32_t width,
                                   int32_t height, int32_t method, int32_t quality);

}  // namespace qn
