// QNTHR: Ogg Theora layer movies with libtheora, and their Vorbis sound track with libvorbis.
// The entry points only check the handle and pass on to the picture and sound decoders.
#include <new>

#include "movie_exports.h"
#include "theora_movie.h"
#include "vorbis_track.h"

using qn::TheoraMovie;
using qn::VorbisTrack;

namespace {

// Handles come from the matching create: m_ functions take a TheoraMovie, w_ functions a
// VorbisTrack.
TheoraMovie* movie(void* decoder) { return static_cast<TheoraMovie*>(decoder); }
VorbisTrack* track(void* decoder) { return static_cast<VorbisTrack*>(decoder); }

}  // namespace

// --- the picture ---------------------------------------------------------------------------------

QN_MOVIE_EXPORT void* theoralib_m_create() { return new (std::nothrow) TheoraMovie; }

// Deleting a null pointer does nothing, so a failed create may still be freed.
QN_MOVIE_EXPORT void theoralib_m_free(void* decoder) { delete movie(decoder); }

// Returns the movie to its empty state; the handle itself stays usable for another load.
QN_MOVIE_EXPORT void theoralib_m_init(void* decoder) {
    if (decoder != nullptr) movie(decoder)->unload();
}

QN_MOVIE_EXPORT int32_t theoralib_m_load(void* decoder, const uint8_t* data, qn::TheoraReadFn read,
                                         qn::TheoraSizeFn size, uint8_t* /*frameBuffer*/, qn::TheoraRowFn row,
                                         qn::TheoraResizeFn resize, void* context) {
    // Frames are written through `row` alone: the buffer behind it may move at every resize.
    return decoder != nullptr && movie(decoder)->load(data, read, size, row, resize, context) ? 1 : 0;
}

QN_MOVIE_EXPORT int32_t theoralib_m_exists(void* decoder) {
    return decoder != nullptr && movie(decoder)->loaded() ? 1 : 0;
}

// Answers 0 also when `index` is the frame written last, since the caller's buffers already hold
// it.
QN_MOVIE_EXPORT int32_t theoralib_m_decodeframe(void* decoder, int32_t index) {
    return decoder != nullptr && movie(decoder)->decodeFrame(index) ? 1 : 0;
}

// Nonzero sends picture rows to the row callback top first; zero sends the bottom row to row 0.
QN_MOVIE_EXPORT void theoralib_m_setvrevers(void* decoder, int32_t topRowFirst) {
    if (decoder != nullptr) movie(decoder)->setTopRowFirst(topRowFirst != 0);
}

QN_MOVIE_EXPORT void theoralib_m_setdecodemode(void* decoder, int32_t mode) {
    if (decoder != nullptr) movie(decoder)->setDecodeMode(mode);
}

// -1 either for a null handle or before any frame has been written.
QN_MOVIE_EXPORT int32_t theoralib_m_nowframe(void* decoder) {
    return decoder != nullptr ? movie(decoder)->writtenFrame() : -1;
}

QN_MOVIE_EXPORT int32_t theoralib_m_totalframe(void* decoder) {
    return decoder != nullptr ? movie(decoder)->totalFrames() : 0;
}

QN_MOVIE_EXPORT int32_t theoralib_m_totaltime(void* decoder) {
    return decoder != nullptr ? movie(decoder)->totalMilliseconds() : 0;
}

// Fails with a null `info` or before a successful load.
QN_MOVIE_EXPORT int32_t theoralib_m_info(void* decoder, qn::TheoraMovieInfo* info) {
    return decoder != nullptr && movie(decoder)->info(info) ? 1 : 0;
}

// The text belongs to the movie and lasts until its next load, init or free; out-of-range indices
// give null.
QN_MOVIE_EXPORT const char* theoralib_m_comment(void* decoder, int32_t index) {
    return decoder != nullptr ? movie(decoder)->comment(index) : nullptr;
}

// --- the sound track -----------------------------------------------------------------------------

QN_MOVIE_EXPORT void* theoralib_w_create() { return new (std::nothrow) VorbisTrack; }

// Deleting a null pointer does nothing, so a failed create may still be freed.
QN_MOVIE_EXPORT void theoralib_w_free(void* decoder) { delete track(decoder); }

// Empties the track but keeps the handle for another load.
QN_MOVIE_EXPORT void theoralib_w_init(void* decoder) {
    if (decoder != nullptr) track(decoder)->unload();
}

QN_MOVIE_EXPORT int32_t theoralib_w_load(void* decoder, const uint8_t* data, qn::TheoraReadFn read,
                                         qn::TheoraSizeFn size) {
    return decoder != nullptr && track(decoder)->load(data, read, size) ? 1 : 0;
}

QN_MOVIE_EXPORT int32_t theoralib_w_exists(void* decoder) {
    return decoder != nullptr && track(decoder)->loaded() ? 1 : 0;
}

// `frames` is passed on to the track unchanged; a null handle decodes nothing and answers 0.
QN_MOVIE_EXPORT int32_t theoralib_w_decodesample(void* decoder, int16_t* out, int32_t frames) {
    return decoder != nullptr ? track(decoder)->decode(out, frames) : 0;
}

QN_MOVIE_EXPORT int32_t theoralib_w_nowsample(void* decoder) {
    return decoder != nullptr ? track(decoder)->position() : 0;
}

QN_MOVIE_EXPORT int32_t theoralib_w_totalsample(void* decoder) {
    return decoder != nullptr ? track(decoder)->totalSamples() : 0;
}

QN_MOVIE_EXPORT int32_t theoralib_w_totaltime(void* decoder) {
    return decoder != nullptr ? track(decoder)->totalMilliseconds() : 0;
}

// Answers 1 only when the track fills `info`; a null handle answers 0.
QN_MOVIE_EXPORT int32_t theoralib_w_info(void* decoder, qn::TheoraSoundInfo* info) {
    return decoder != nullptr && track(decoder)->info(info) ? 1 : 0;
}

// Null for a null handle; otherwise whatever the track answers for `index`.
QN_MOVIE_EXPORT const char* theoralib_w_comment(void* decoder, int32_t index) {
    return decoder != nullptr ? track(decoder)->comment(index) : nullptr;
}
