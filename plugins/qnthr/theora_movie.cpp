/*
 * Plays the first Theora stream of each link of a chained Ogg file as one movie. load pulls in the
 * whole file, reads each candidate stream's headers and gives every accepted link a run of frame
 * numbers that follows on from the previous link's run. decodeFrame finds the link holding a
 * frame, keeps or makes a libtheora decoder for it, feeds packets forward from the last one fed,
 * and starts over at the link's first frame when asked to go back or to change link. Each frame
 * then has its size announced through the resize callback and is converted row by row into buffers
 * the row callback hands out.
 */
#include "theora_movie.h"

#include <algorithm>

namespace qn {

namespace {

// The frame number (from 0) a Theora granule position stands for: the keyframe's number in the
// high bits plus the frames since it in the low ones; streams before version 3.2.1 count from 0,
// later ones from 1. This is th_granule_frame's arithmetic, done from the headers alone so that
// no decoder (with its frame buffers) is made at load.
int64_t granuleFrame(const th_info& info, int64_t granule) {
    // Example: shift 6 and granule (10 << 6) | 3 = 643 give keyframe 10, 3 frames since it, and
    // for version 3.2.1 frame 12.
    const int shift = info.keyframe_granule_shift;
    const int64_t keyframe = granule >> shift;
    const int64_t since = granule - (keyframe << shift);
    const bool countsFromOne = info.version_major > 3 || (info.version_major == 3 && info.version_minor > 2) ||
                               (info.version_major == 3 && info.version_minor == 2 && info.version_subminor >= 1);
    return keyframe + since - (countsFromOne ? 1 : 0);
}

// Refuses oversized frames, a picture rectangle outside the frame, the reserved pixel format and
// any zero rate term; fps_numerator is later used as a divisor.
bool decodable(const th_info& info) {
    return info.frame_width > 0 && info.frame_height > 0 && info.frame_width <= kLargestFrameSide &&
           info.frame_height <= kLargestFrameSide && info.pic_width > 0 && info.pic_height > 0 &&
           info.pic_x + info.pic_width <= info.frame_width && info.pic_y + info.pic_height <= info.frame_height &&
           info.pixel_fmt != TH_PF_RSVD && info.fps_numerator > 0 && info.fps_denominator > 0;
}

// Reads a stream's three headers. Fills `link` and answers true when the stream is Theora that
// this decoder handles and has at least its headers.
bool readHeaders(const OggFile& file, size_t streamIndex, TheoraLink& link, std::vector<std::string>* comments) {
    const OggStream& stream = file.streams[streamIndex];
    th_info_init(&link.info);
    th_comment comment;
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    size_t index = 0;
    // Starting at 1 means a stream without packets ends with no setup and is refused.
    int result = 1;
    while (index < stream.packets.size()) {
        ogg_packet packet = packetAt(file, stream, index);
        result = th_decode_headerin(&link.info, &comment, &setup, &packet);
        // A positive answer is a header; 0 is the first data packet, which is left unconsumed, so
        // `index` stops on it.
        if (result <= 0) break;
        ++index;
    }
    // The loop ends at the first data packet (answered 0), at the end of the stream or at an error;
    // the setup is there once all three headers were read.
    const bool complete = result >= 0 && setup != nullptr && decodable(link.info);
    if (complete && comments != nullptr) {
        for (int i = 0; i < comment.comments; ++i) {
            const char* text = comment.user_comments[i];
            // Lengths come from comment_lengths, with negatives taken as 0, so the text is never
            // read up to a terminator.
            comments->emplace_back(text, size_t(std::max(comment.comment_lengths[i], 0)));
        }
    }
    th_comment_clear(&comment);
    if (!complete) {
        th_setup_free(setup);
        // A refused candidate is left holding nothing that needs freeing.
        th_info_clear(&link.info);
        return false;
    }
    link.setup = setup;
    link.stream = streamIndex;
    // Every packet after the headers counts as one frame.
    link.firstPacket = index;
    link.frames = int64_t(stream.packets.size() - index);
    return true;
}

}  // namespace

bool TheoraMovie::load(const uint8_t* data, TheoraReadFn read, TheoraSizeFn size, TheoraRowFn row,
                       TheoraResizeFn resize, void* context) {
    unload();
    file_ = readOggMovie(data, read, size);
    // The first Theora stream of each link, in order.
    for (size_t s = 0; s < file_.streams.size(); ++s) {
        const int link = file_.streams[s].link;
        // Only the first accepted stream of a link is used; streams come in link order, so
        // checking the last accepted link is enough.
        if (!links_.empty() && file_.streams[links_.back().stream].link == link) continue;
        TheoraLink candidate;
        // Only the first accepted link supplies the comments.
        if (!readHeaders(file_, s, candidate, links_.empty() ? &comments_ : nullptr)) continue;
        // Example: when the first link holds 100 packet frames, the second starts at frame 100.
        candidate.firstFrame = links_.empty() ? 0 : links_.back().firstFrame + links_.back().frames;
        links_.push_back(candidate);
    }
    if (links_.empty()) {
        unload();
        return false;
    }
    // The total comes from each link's last granule, not from packet counts; a link without one
    // adds nothing, and each term and the sum stay within INT32_MAX.
    for (const TheoraLink& link : links_) {
        const int64_t last = file_.streams[link.stream].lastGranule;
        if (last < 0) continue;
        const int64_t frames = std::clamp<int64_t>(granuleFrame(link.info, last) + 1, 0, INT32_MAX);
        totalFrames_ = std::min<int64_t>(totalFrames_ + frames, INT32_MAX);
    }
    row_ = row;
    resize_ = resize;
    context_ = context;
    // Lets the caller size its buffers before the first frame; load succeeds even if this is
    // refused, because a refusal makes decodeFrame ask again.
    announceSize(links_.front().info);
    return true;
}

void TheoraMovie::unload() {
    // unload may run on an empty movie: every release below depends on what is actually held.
    if (decoder_ != nullptr) th_decode_free(decoder_);
    decoder_ = nullptr;
    for (TheoraLink& link : links_) {
        th_setup_free(link.setup);
        th_info_clear(&link.info);
    }
    links_.clear();
    comments_.clear();
    file_ = {};
    totalFrames_ = 0;
    row_ = nullptr;
    resize_ = nullptr;
    context_ = nullptr;
    fed_ = -1;
    fedResult_ = 0;
    written_ = -1;
    announcedWidth_ = -1;
    announcedHeight_ = -1;
}

// Puts fed_ one before the link's first frame, so feeding begins at its first data packet; when
// allocation fails decoder_ is null and the next call tries again.
bool TheoraMovie::restartAt(size_t link) {
    if (decoder_ != nullptr) th_decode_free(decoder_);
    decoder_ = th_decode_alloc(&links_[link].info, links_[link].setup);
    decoderLink_ = link;
    fed_ = links_[link].firstFrame - 1;
    return decoder_ != nullptr;
}

bool TheoraMovie::decodeFrame(int32_t index) {
    if (!loaded() || index < 0 || index == written_) return false;
    // Links are in frame order, so the first one whose run ends past `index` holds it.
    const auto holder = std::find_if(links_.begin(), links_.end(),
                                     [&](const TheoraLink& link) { return index < link.firstFrame + link.frames; });
    if (holder == links_.end()) return false;
    const size_t link = size_t(holder - links_.begin());
    // Moving forward within the same link keeps the decoder; going back or switching link starts
    // from the link's beginning.
    if (decoder_ == nullptr || link != decoderLink_ || index < fed_) {
        if (!restartAt(link)) return false;
    }
    const TheoraLink& current = links_[link];
    const OggStream& stream = file_.streams[current.stream];
    // Every frame in between is fed, because Theora frames depend on earlier ones; example: fed_
    // 10 and index 15 feed frames 11 to 15.
    while (fed_ < index) {
        ++fed_;
        // Example: firstPacket 3, firstFrame 100 and fed_ 102 take packet 5.
        ogg_packet packet = packetAt(file_, stream, current.firstPacket + size_t(fed_ - current.firstFrame));
        fedResult_ = th_decode_packetin(decoder_, &packet, nullptr);
    }
    if (fedResult_ < 0) return false;  // the frame asked for is damaged
    th_ycbcr_buffer frame;
    // When resize refuses, nothing is written and written_ keeps its old value.
    if (th_decode_ycbcr_out(decoder_, frame) != 0 || !announceSize(current.info)) return false;
    writeFrame(current.info, frame);
    written_ = index;
    return true;
}

// A callback returning nonzero refuses the size; without a callback any size is taken as accepted.
bool TheoraMovie::announceSize(const th_info& info) {
    const int32_t width = int32_t(info.pic_width);
    const int32_t height = int32_t(info.pic_height);
    if (width == announcedWidth_ && height == announcedHeight_) return true;
    if (resize_ != nullptr && resize_(context_, width, height) != 0) {
        announcedWidth_ = announcedHeight_ = -1;  // asked again before the next frame
        return false;
    }
    announcedWidth_ = width;
    announcedHeight_ = height;
    return true;
}

void TheoraMovie::writeFrame(const th_info& info, th_ycbcr_buffer frame) {
    if (row_ == nullptr) return;
    // Chroma is halved across for 4:2:2 and 4:2:0, and down for 4:2:0 only.
    const int shiftX = info.pixel_fmt == TH_PF_444 ? 0 : 1;
    const int shiftY = info.pixel_fmt == TH_PF_420 ? 1 : 0;
    const int height = int(info.pic_height);
    for (int y = 0; y < height; ++y) {
        // Rows the callback answers with null are skipped.
        uint8_t* destination = row_(context_, topRowFirst_ ? y : height - 1 - y);
        if (destination == nullptr) continue;
        const int frameY = int(info.pic_y) + y;
        // Example: 4:2:0 with pic_y 8 and y 5 reads luma row 13 and chroma row 6.
        const int chromaY = frameY >> shiftY;
        convertRow_(frame[0].data + ptrdiff_t(frameY) * frame[0].stride,
                    frame[1].data + ptrdiff_t(chromaY) * frame[1].stride,
                    frame[2].data + ptrdiff_t(chromaY) * frame[2].stride, shiftX, int(info.pic_x), int(info.pic_width),
                    destination);
    }
}

int32_t TheoraMovie::totalMilliseconds() const {
    if (!loaded()) return 0;
    const th_info& info = links_.front().info;
    // Example: 300 frames at 30000/1001 give 300 × 1000 × 1001 / 30000 = 10010 ms; the 128-bit
    // product holds INT32_MAX frames × 1000 × a 32-bit denominator, and the first link's rate is
    // used for every frame.
    const __int128 ms = __int128(totalFrames_) * 1000 * info.fps_denominator / info.fps_numerator;
    return int32_t(std::min<__int128>(ms, INT32_MAX));
}

// Reports the first link's picture size and rate, with each rate term capped at INT32_MAX.
bool TheoraMovie::info(TheoraMovieInfo* out) const {
    if (!loaded() || out == nullptr) return false;
    const th_info& info = links_.front().info;
    out->width = int32_t(info.pic_width);
    out->height = int32_t(info.pic_height);
    out->rateNumerator = int32_t(std::min<uint32_t>(info.fps_numerator, INT32_MAX));
    out->rateDenominator = int32_t(std::min<uint32_t>(info.fps_denominator, INT32_MAX));
    return true;
}

// The area of the full coded frame rather than the picture, taken over all links in 64 bits; 0
// when nothing is loaded.
int64_t TheoraMovie::largestFrameArea() const {
    int64_t largest = 0;
    for (const TheoraLink& link : links_)
        largest = std::max(largest, int64_t(link.info.frame_width) * int64_t(link.info.frame_height));
    return largest;
}

const char* TheoraMovie::comment(int32_t index) const {
    // The pointer stays valid until the comments are cleared by the next load or unload.
    if (index < 0 || size_t(index) >= comments_.size()) return nullptr;
    return comments_[size_t(index)].c_str();
}

}  // namespace qn
