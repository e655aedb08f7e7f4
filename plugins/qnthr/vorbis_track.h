// The sound decoder behind the "w" entry points: the first Vorbis stream of an Ogg file, decoded
// to interleaved 16-bit PCM.
#pragma once

#include <vorbis/codec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movie_exports.h"
#include "ogg_demux.h"

namespace qn {

class VorbisTrack {
public:
    VorbisTrack() = default;
    VorbisTrack(const VorbisTrack&) = delete;
    VorbisTrack& operator=(const VorbisTrack&) = delete;
    ~VorbisTrack() { unload(); }

    bool load(const uint8_t* data, TheoraReadFn read, TheoraSizeFn size);
    void unload();
    bool loaded() const { return loaded_; }

    int32_t decode(int16_t* out, int32_t frames);
    int32_t position() const { return int32_t(std::min<int64_t>(position_, INT32_MAX)); }
    int32_t totalSamples() const { return int32_t(std::min<int64_t>(total_, INT32_MAX)); }
    int32_t totalMilliseconds() const;
    bool info(TheoraSoundInfo* info) const;
    const char* comment(int32_t index) const;

private:
    bool readHeaders(size_t stream);

    OggFile file_;
    const OggStream* stream_ = nullptr;
    size_t nextPacket_ = 0;
    bool loaded_ = false;
    vorbis_info info_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    std::vector<std::string> comments_;
    int64_t position_ = 0;
    int64_t total_ = 0;  // from the last granule position; the decoded sound is cut there
};

}  // namespace qn
