// The interface between the run time and its layer-movie and touch plug-in libraries: file names,
// export names and the C signatures of every entry point. Included by the plug-ins, which define
// the entry points, and by the run time's bindings, which look them up by name.
//
// Library names: "TheoraLib.dll" is libqnthr.so, "qntch.dll" is libqntch.so.
//
// The layer-movie library decodes an Ogg Theora movie (with an optional Vorbis sound track) that
// the caller holds in memory and reads only through the caller's callbacks. Two decoders: one for
// the picture ("m") and one for the sound ("w"). Frames are written as 32-bit pixels in memory
// order blue, green, red, alpha (alpha 255) through the caller's row callback, top row first
// once `theoralib_m_setvrevers (decoder, 1)` was called (bottom row first otherwise). Handles
// are opaque; a null handle is accepted by every entry point and does nothing.
#pragma once

#include <cstdint>

#define QN_MOVIE_EXPORT extern "C" __attribute__((visibility("default")))

namespace qn {

// --- TheoraLib.dll: layer movies ----------------------------------------------------------------
inline constexpr char kQnthrFile[] = "libqnthr.so";

// Callbacks the caller gives. `data` is the movie bytes handed to the load call.
// Copies `count` bytes from data + offset to `destination` (fewer at the end); answers the count.
using TheoraReadFn = uint32_t (*)(const uint8_t* data, uint8_t* destination, uint32_t offset, uint32_t count);
// The movie's size in bytes.
using TheoraSizeFn = uint32_t (*)();
// The start of row `row` of the frame buffer.
using TheoraRowFn = uint8_t* (*)(void* context, int32_t row);
// Announces the frame size before a frame of that size is written: 0 when the buffer is ready,
// -1 when it could not be made (no frame is written then).
using TheoraResizeFn = int32_t (*)(void* context, int32_t width, int32_t height);

// What `theoralib_m_info` reports; the frame rate as a fraction, the picture region's size.
struct TheoraMovieInfo {
    int32_t width;
    int32_t height;
    int32_t rateNumerator;
    int32_t rateDenominator;
};
// What `theoralib_w_info` reports.
struct TheoraSoundInfo {
    int32_t channels;
    int32_t rate;
};

using TheoraCreateFn = void* (*)();
using TheoraFreeFn = void (*)(void* decoder);
// Forgets the loaded movie; the decoder can load another.
using TheoraInitFn = void (*)(void* decoder);
// Reads the movie's headers through `read` and `size`, announces the frame size through
// `resize` and keeps `frameBuffer`, `row` and `context` for the frames to come; 1 on success,
// 0 when the data holds no Theora stream the library decodes.
using TheoraMovieLoadFn = int32_t (*)(void* decoder, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size,
                                      uint8_t* frameBuffer, TheoraRowFn row, TheoraResizeFn resize, void* context);
// 1 while a movie is loaded.
using TheoraExistsFn = int32_t (*)(void* decoder);
// Decodes up to frame `index` (counted from 0; frames in between are decoded but not converted;
// an index below the current one starts again from the beginning) and writes it: 1 when a
// frame was written, 0 when the index is the frame written last, lies past the end, or the
// data is damaged there.
using TheoraDecodeFrameFn = int32_t (*)(void* decoder, int32_t index);
// 1: frames are written top row first; 0: bottom row first.
using TheoraSetReversedFn = void (*)(void* decoder, int32_t topRowFirst);
// Kept for the caller to read back; every mode decodes exactly.
using TheoraSetDecodeModeFn = void (*)(void* decoder, int32_t mode);
// The index of the frame written last (-1 before the first).
using TheoraNowFrameFn = int32_t (*)(void* decoder);
// Frame count, found at load from the last granule position of the stream.
using TheoraTotalFramesFn = int32_t (*)(void* decoder);
// Length in milliseconds.
using TheoraTotalTimeFn = int32_t (*)(void* decoder);
using TheoraMovieInfoFn = int32_t (*)(void* decoder, TheoraMovieInfo* info);
// The stream's comment `index` ("NAME=value", UTF-8), null past the last; valid until the next
// load or free.
using TheoraCommentFn = const char* (*)(void* decoder, int32_t index);

// The sound track: the same data, its Vorbis stream.
using TheoraSoundLoadFn = int32_t (*)(void* decoder, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size);
// Decodes up to `frames` sample frames of interleaved 16-bit PCM into `out`; answers the frames
// written, 0 at the end.
using TheoraDecodeSampleFn = int32_t (*)(void* decoder, int16_t* out, int32_t frames);
// The position in sample frames of the next sample `theoralib_w_decodesample` gives.
using TheoraNowSampleFn = int32_t (*)(void* decoder);
using TheoraTotalSampleFn = int32_t (*)(void* decoder);
using TheoraSoundInfoFn = int32_t (*)(void* decoder, TheoraSoundInfo* info);

inline constexpr char kTheoraMovieCreateName[] = "theoralib_m_create";
inline constexpr char kTheoraMovieFreeName[] = "theoralib_m_free";
inline constexpr char kTheoraMovieInitName[] = "theoralib_m_init";
inline constexpr char kTheoraMovieLoadName[] = "theoralib_m_load";
inline constexpr char kTheoraMovieExistsName[] = "theoralib_m_exists";
inline constexpr char kTheoraMovieDecodeFrameName[] = "theoralib_m_decodeframe";
inline constexpr char kTheoraMovieSetReversedName[] = "theoralib_m_setvrevers";
inline constexpr char kTheoraMovieSetDecodeModeName[] = "theoralib_m_setdecodemode";
inline constexpr char kTheoraMovieNowFrameName[] = "theoralib_m_nowframe";
inline constexpr char kTheoraMovieTotalFrameName[] = "theoralib_m_totalframe";
inline constexpr char kTheoraMovieTotalTimeName[] = "theoralib_m_totaltime";
inline constexpr char kTheoraMovieInfoName[] = "theoralib_m_info";
inline constexpr char kTheoraMovieCommentName[] = "theoralib_m_comment";
inline constexpr char kTheoraSoundCreateName[] = "theoralib_w_create";
inline constexpr char kTheoraSoundFreeName[] = "theoralib_w_free";
inline constexpr char kTheoraSoundInitName[] = "theoralib_w_init";
inline constexpr char kTheoraSoundLoadName[] = "theoralib_w_load";
inline constexpr char kTheoraSoundExistsName[] = "theoralib_w_exists";
inline constexpr char kTheoraSoundDecodeSampleName[] = "theoralib_w_decodesample";
inline constexpr char kTheoraSoundNowSampleName[] = "theoralib_w_nowsample";
inline constexpr char kTheoraSoundTotalSampleName[] = "theoralib_w_totalsample";
inline constexpr char kTheoraSoundTotalTimeName[] = "theoralib_w_totaltime";
inline constexpr char kTheoraSoundInfoName[] = "theoralib_w_info";
inline constexpr char kTheoraSoundCommentName[] = "theoralib_w_comment";

// --- qntch.dll: touch gestures ------------------------------------------------------------------
inline constexpr char kQntchFile[] = "libqntch.so";

// A touch event as the window system reports it. `kind` 1 finger down, 2 finger up, 3 finger
// moved, 4 a gesture of several fingers; the position in the window's client pixels; `fingers`
// the fingers on the surface; the time in ms of the engine's clock.
enum TouchKind : int32_t { kTouchDown = 1, kTouchUp = 2, kTouchMotion = 3, kTouchMultiGesture = 4 };
struct TouchGesture {
    int32_t kind;
    int32_t fingers;
    int32_t x;
    int32_t y;
    uint32_t timeMs;
};

inline constexpr char kQntchVersionName[] = "QNTCH_DLLVersion";
inline constexpr char kQntchDecodeGestureName[] = "QNTCH_DecodeGesture";
inline constexpr char kQntchRegisterName[] = "QNTCH_RegisterTouchWindow";
inline constexpr char kQntchUnregisterName[] = "QNTCH_UnregisterTouchWindow";
inline constexpr char kQntchTouchInfoName[] = "QNTCH_TouchInfo";

using QntchVersionFn = int32_t (*)();
// Feeds one touch event; non-zero when the events so far make a tap of two fingers (put down
// and lifted again within a short time, without moving), which the caller treats as a left
// click. A tap of one finger is the window system's own click already.
using QntchDecodeGestureFn = int32_t (*)(const TouchGesture* gesture);
using QntchRegisterFn = int32_t (*)(void* window);
using QntchUnregisterFn = int32_t (*)(void* window);
// The number of fingers on the surface now.
using QntchTouchInfoFn = int32_t (*)();

}  // namespace qn
