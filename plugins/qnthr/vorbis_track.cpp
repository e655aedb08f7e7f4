/*
 * Decodes the first Ogg stream whose three header packets Vorbis accepts into interleaved 16-bit
 * samples. load reads the file through the caller's callbacks, tries each stream with readHeaders,
 * then keeps a pointer into file_.streams and the index of the next packet to feed. decode drains
 * already synthesised sound before feeding another packet, and stops at the last granule position.
 * unload clears the libvorbis state only after a successful load, the only case in which info, dsp
 * and block were all set up.
 */
#include "vorbis_track.h"

#include <algorithm>
#include <cmath>

namespace qn {

namespace {

// Vorbis allows up to 255 channels; anything else here is damage.
constexpr int kMostChannels = 255;

}  // namespace

bool VorbisTrack::readHeaders(size_t streamIndex) {
    const OggStream& stream = file_.streams[streamIndex];
    // Fewer than three packets cannot hold the identification, comment and setup headers.
    if (stream.packets.size() < 3) return false;
    ogg_packet first = packetAt(file_, stream, 0);
    if (vorbis_synthesis_idheader(&first) != 1) return false;
    vorbis_info_init(&info_);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    bool good = true;
    for (size_t i = 0; i < 3 && good; ++i) {
        ogg_packet packet = packetAt(file_, stream, i);
        good = vorbis_synthesis_headerin(&info_, &comment, &packet) == 0;
    }
    good = good && info_.channels > 0 && info_.channels <= kMostChannels && info_.rate > 0 &&
           vorbis_synthesis_init(&dsp_, &info_) == 0;
    if (good) {
        vorbis_block_init(&dsp_, &block_);
        // Negative lengths become empty strings; the text is copied because comment is cleared
        // below.
        for (int i = 0; i < comment.comments; ++i)
            comments_.emplace_back(comment.user_comments[i], size_t(std::max(comment.comment_lengths[i], 0)));
    } else {
        // On failure info_ is cleared here, so a stream that returns false leaves nothing for
        // unload to clear.
        vorbis_info_clear(&info_);
    }
    vorbis_comment_clear(&comment);
    return good;
}

bool VorbisTrack::load(const uint8_t* data, TheoraReadFn read, TheoraSizeFn size) {
    unload();
    file_ = readOggMovie(data, read, size);
    // Setting loaded_ ends the loop at the first accepted stream.
    for (size_t s = 0; s < file_.streams.size() && !loaded_; ++s) {
        if (!readHeaders(s)) continue;
        loaded_ = true;
        stream_ = &file_.streams[s];
        nextPacket_ = 3;
        // A negative last granule gives 0, so decode then returns nothing.
        total_ = std::clamp<int64_t>(stream_->lastGranule, 0, INT32_MAX);
    }
    if (!loaded_) file_ = {};
    return loaded_;
}

void VorbisTrack::unload() {
    if (loaded_) {
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_info_clear(&info_);
    }
    loaded_ = false;
    stream_ = nullptr;
    file_ = {};
    comments_.clear();
    nextPacket_ = 0;
    position_ = 0;
    total_ = 0;
}

int32_t VorbisTrack::decode(int16_t* out, int32_t frames) {
    if (!loaded_ || out == nullptr || frames <= 0) return 0;
    const int channels = info_.channels;
    int32_t written = 0;
    while (written < frames && position_ < total_) {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&dsp_, &pcm);
        if (available > 0) {
            // With 1024 available, 300 still wanted and 5000 left, take is 300; the other 724 stay
            // buffered for the next call.
            const int64_t take = std::min<int64_t>({available, frames - written, total_ - position_});
            for (int64_t i = 0; i < take; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // 1.0 scales to 32768 and clamps to 32767.
                    const float sample = std::clamp(pcm[c][i] * 32768.0f, -32768.0f, 32767.0f);
                    *out++ = int16_t(std::lrint(sample));
                }
            }
            vorbis_synthesis_read(&dsp_, int(take));
            written += int32_t(take);
            position_ += take;
            continue;
        }
        // With no packets left, fewer than the asked frames may be returned.
        if (nextPacket_ >= stream_->packets.size()) break;
        ogg_packet packet = packetAt(file_, *stream_, nextPacket_++);
        // A packet vorbis_synthesis rejects is skipped.
        if (vorbis_synthesis(&block_, &packet) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
    }
    return written;
}

int32_t VorbisTrack::totalMilliseconds() const {
    if (!loaded_) return 0;
    // For example, 88200 samples at 44100 Hz give 2000.
    return int32_t(std::min<int64_t>(total_ * 1000 / info_.rate, INT32_MAX));
}

bool VorbisTrack::info(TheoraSoundInfo* out) const {
    if (!loaded_ || out == nullptr) return false;
    out->channels = info_.channels;
    out->rate = int32_t(std::min<long>(info_.rate, INT32_MAX));
    return true;
}

const char* VorbisTrack::comment(int32_t index) const {
    if (index < 0 || size_t(index) >= comments_.size()) return nullptr;
    return comments_[size_t(index)].c_str();
}

}  // namespace qn
