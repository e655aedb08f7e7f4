// The picture decoder behind the "m" entry points: the Theora streams of an Ogg file (one per
// link of a chained file), decoded frame by frame into the caller's rows.
#pragma once

#include <theora/theoradec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movie_exports.h"
#include "ogg_demux.h"
#include "ycbcr_to_bgra.h"

namespace qn {

// Frames larger than this either way are refused at load.
inline constexpr uint32_t kLargestFrameSide = 16384;

// The Theora stream of one link: its headers and where its frames lie in the movie's count.
struct TheoraLink {
    th_info info;
    th_setup_info* setup = nullptr;
    size_t stream = 0;       // in OggFile::streams
    size_t firstPacket = 0;  // the stream's first data packet
    int64_t firstFrame = 0;  // the movie's index of that packet's frame
    int64_t frames = 0;      // data packets in the stream
};

class TheoraMovie {
public:
    TheoraMovie() = default;
    TheoraMovie(const TheoraMovie&) = delete;
    TheoraMovie& operator=(const TheoraMovie&) = delete;
    ~TheoraMovie() { unload(); }

    bool load(const uint8_t* data, TheoraReadFn read, TheoraSizeFn size, TheoraRowFn row, TheoraResizeFn resize,
              void* context);
    void unload();
    bool loaded() const { return !links_.empty(); }

    bool decodeFrame(int32_t index);
    void setTopRowFirst(bool topRowFirst) { topRowFirst_ = topRowFirst; }
    void setDecodeMode(int32_t mode) { decodeMode_ = mode; }
    int32_t writtenFrame() const { return int32_t(written_); }
    int32_t totalFrames() const { return int32_t(totalFrames_); }
    int32_t totalMilliseconds() const;
    bool info(TheoraMovieInfo* info) const;
    // The largest coded frame of any link, in pixels: what decoding will allocate for.
    int64_t largestFrameArea() const;
    const char* comment(int32_t index) const;

private:
    bool restartAt(size_t link);
    bool announceSize(const th_info& info);
    void writeFrame(const th_info& info, th_ycbcr_buffer frame);

    OggFile file_;
    std::vector<TheoraLink> links_;
    std::vector<std::string> comments_;  // the first link's
    int64_t totalFrames_ = 0;

    TheoraRowFn row_ = nullptr;
    TheoraResizeFn resize_ = nullptr;
    void* context_ = nullptr;
    bool topRowFirst_ = false;
    int32_t decodeMode_ = 0;  // kept as asked; every mode decodes exactly
    ConvertRowFn convertRow_ = bestConvertRow();

    th_dec_ctx* decoder_ = nullptr;
    size_t decoderLink_ = 0;
    int64_t fed_ = -1;      // the frame of the last packet given to the decoder
    int fedResult_ = 0;     // and what the decoder answered to it
    int64_t written_ = -1;  // the frame written last
    int32_t announcedWidth_ = -1;
    int32_t announcedHeight_ = -1;
};

}  // namespace qn
