// BGRA to Y'CbCr is the inverse of the layer-movie plug-in's conversion: BT.601, video range,
//
//   Y' = ((66 R + 129 G + 25 B + 128) >> 8) + 16
//   Cb = ((-38 R - 74 G + 112 B + 128) >> 8) + 128
//   Cr = ((112 R - 94 G - 18 B + 128) >> 8) + 128
//
// with the chroma of a block made from the rounded mean of its pixels' R, G and B. Coded pixels
// outside the picture repeat its nearest edge pixel.
#include "theora_writer.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "ogg_encode.h"

namespace qn {

namespace {

// Each stream in the multiplexed file needs its own serial; the Vorbis one is handed to the sound
// encoder so its pages already carry it.
constexpr int kTheoraSerial = 1;
constexpr int kVorbisSerial = 2;
// The largest picture offset validSpec accepts on either axis, matching the header's limit of 255
// pixels.
constexpr int kLargestPictureOffset = 255;

// A finished Ogg page kept with the time its last packet ends, so the picture and sound pages can
// be merged into time order.
struct Page {
    std::vector<uint8_t> bytes;
    double endTime;  // seconds; header pages -1
};

// ogg_page only points into libogg's buffers, which the next pageout or flush reuses, so header
// and body are copied out at once.
Page copyPage(const ogg_page& page, double endTime) {
    Page copy{{}, endTime};
    copy.bytes.assign(page.header, page.header + page.header_len);
    copy.bytes.insert(copy.bytes.end(), page.body, page.body + page.body_len);
    return copy;
}

struct YCbCr {
    int y, cb, cr;
};

// For white (255, 255, 255), Y' = (220 × 255 + 128) >> 8 = 219, plus 16 gives 235; the Cb and Cr
// weights each sum to 0, giving 128.
YCbCr toYCbCr(int r, int g, int b) {
    return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
            ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

// One frame's planes, made from a drawn picture.
class FramePlanes {
public:
    // A shift of 1 halves that chroma axis: 4:4:4 keeps both, 4:2:2 halves only the width, 4:2:0
    // halves both. Frame sides are multiples of 16, so the shifts divide them exactly.
    FramePlanes(const th_info& info, const MovieSpec& spec)
        : info_(info),
          spec_(spec),
          shiftX_(info.pixel_fmt == TH_PF_444 ? 0 : 1),
          shiftY_(info.pixel_fmt == TH_PF_420 ? 1 : 0) {
        const int width = int(info.frame_width), height = int(info.frame_height);
        const int chromaWidth = width >> shiftX_, chromaHeight = height >> shiftY_;
        planes_[0] = {width, height, width, nullptr};
        planes_[1] = planes_[2] = {chromaWidth, chromaHeight, chromaWidth, nullptr};
        luma_.resize(size_t(width) * size_t(height));
        cb_.resize(size_t(chromaWidth) * size_t(chromaHeight));
        cr_.resize(cb_.size());
        planes_[0].data = luma_.data();
        planes_[1].data = cb_.data();
        planes_[2].data = cr_.data();
    }

    // Luma comes from each pixel. Each chroma sample comes from the rounded mean colour of its
    // block; for 4:2:0, count is 4, so a block summing to 1022 in red gives (1022 + 2) / 4 = 256.
    // The returned planes point into this object's buffers, so they stay valid only until the next
    // fill.
    th_img_plane* fill(const std::vector<uint8_t>& bgra) {
        const int width = int(info_.frame_width), height = int(info_.frame_height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* pixel = at(bgra, x, y);
                luma_[size_t(y) * size_t(width) + size_t(x)] = uint8_t(toYCbCr(pixel[2], pixel[1], pixel[0]).y);
            }
        }
        const int blockWidth = 1 << shiftX_, blockHeight = 1 << shiftY_, count = blockWidth * blockHeight;
        for (int cy = 0; cy < planes_[1].height; ++cy) {
            for (int cx = 0; cx < planes_[1].width; ++cx) {
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < blockHeight; ++dy) {
                    for (int dx = 0; dx < blockWidth; ++dx) {
                        const uint8_t* pixel = at(bgra, cx * blockWidth + dx, cy * blockHeight + dy);
                        for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
                    }
                }
                const YCbCr value =
                    toYCbCr((sum[2] + count / 2) / count, (sum[1] + count / 2) / count, (sum[0] + count / 2) / count);
                const size_t index = size_t(cy) * size_t(planes_[1].width) + size_t(cx);
                cb_[index] = uint8_t(value.cb);
                cr_[index] = uint8_t(value.cr);
            }
        }
        return planes_;
    }

private:
    // Frame coordinates are shifted by the picture offset and clamped into the picture, so padding
    // repeats the nearest edge; with pictureX = 8, frame columns 0 to 8 all read picture column 0.
    const uint8_t* at(const std::vector<uint8_t>& bgra, int frameX, int frameY) const {
        const int x = std::clamp(frameX - spec_.pictureX, 0, spec_.width - 1);
        const int y = std::clamp(frameY - spec_.pictureY, 0, spec_.height - 1);
        return &bgra[(size_t(y) * size_t(spec_.width) + size_t(x)) * 4];
    }

    // Both are held by reference, so a FramePlanes must not outlive the th_info and MovieSpec it
    // was built from.
    const th_info& info_;
    const MovieSpec& spec_;
    int shiftX_, shiftY_;
    th_ycbcr_buffer planes_;
    std::vector<uint8_t> luma_, cb_, cr_;
};

// yuv420, and any value outside the enum, falls through to TH_PF_420.
th_pixel_fmt pixelFormat(MoviePixelFormat format) {
    switch (format) {
        case MoviePixelFormat::yuv422: return TH_PF_422;
        case MoviePixelFormat::yuv444: return TH_PF_444;
        case MoviePixelFormat::yuv420: break;
    }
    return TH_PF_420;
}

// The last two tests keep pictureX + width at or below 2^20 − 16, so the frame size, rounded up to
// 16, stays within 2^20 − 16.
bool validSpec(const MovieSpec& spec) {
    return spec.width > 0 && spec.height > 0 && spec.frames > 0 && spec.rateNumerator > 0 && spec.rateDenominator > 0 &&
           spec.quality >= 0 && spec.quality <= 63 && spec.pictureX >= 0 && spec.pictureY >= 0 &&
           spec.pictureX <= kLargestPictureOffset && spec.pictureY <= kLargestPictureOffset &&
           spec.width <= (1 << 20) - 16 - spec.pictureX && spec.height <= (1 << 20) - 16 - spec.pictureY;
}

// The sound track's pages, split from a Vorbis file made by the sound encoder: headers first.
bool vorbisPages(const MovieSpec& spec, std::span<const int16_t> pcm, std::vector<Page>& headers,
                 std::vector<Page>& data) {
    // Vorbis data is coded as a complete Ogg file, then split back into pages so they can be
    // interleaved with the picture pages.
    OggEncodeSettings settings;
    settings.channels = spec.soundChannels;
    settings.sampleRate = spec.soundRate;
    settings.serial = kVorbisSerial;
    const std::vector<uint8_t> file = encodeOggVorbis(std::vector<int16_t>(pcm.begin(), pcm.end()), settings);
    if (file.empty()) return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes into the sync buffer in one piece, so pageout can return every page in
    // this one loop.
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::copy(file.begin(), file.end(), buffer);
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        // Header pages are flushed with granule position 0 before the first sound.
        const int64_t granule = ogg_page_granulepos(&page);
        // A page with granule −1 ends no packet, so it takes the previous data page's time and
        // stays in place when the pages are merged.
        if (granule == 0 && data.empty())
            headers.push_back(copyPage(page, -1));
        else if (granule >= 0)
            data.push_back(copyPage(page, double(granule) / spec.soundRate));
        else
            data.push_back(copyPage(page, data.empty() ? 0 : data.back().endTime));
    }
    ogg_sync_clear(&sync);
    // A file that yields no header pages counts as failure.
    return !headers.empty();
}

}  // namespace

std::vector<uint8_t> encodeTheoraMovie(const MovieSpec& spec, const DrawMovieFrame& drawFrame,
                                       std::span<const int16_t> pcm) {
    if (!validSpec(spec)) return {};
    th_info info;
    th_info_init(&info);
    info.pic_width = uint32_t(spec.width);
    info.pic_height = uint32_t(spec.height);
    info.pic_x = uint32_t(spec.pictureX);
    info.pic_y = uint32_t(spec.pictureY);
    // Frame sides round up to whole 16-pixel blocks: pic_x 8 plus width 100 gives (108 + 15) & ~15
    // = 112.
    info.frame_width = (info.pic_x + info.pic_width + 15) & ~15u;
    info.frame_height = (info.pic_y + info.pic_height + 15) & ~15u;
    info.fps_numerator = uint32_t(spec.rateNumerator);
    info.fps_denominator = uint32_t(spec.rateDenominator);
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = pixelFormat(spec.format);
    info.quality = spec.quality;
    info.target_bitrate = 0;
    // The unique_ptr frees the encoder on every return path; info still has to be cleared by hand.
    std::unique_ptr<th_enc_ctx, void (*)(th_enc_ctx*)> encoder(th_encode_alloc(&info), th_encode_free);
    if (encoder == nullptr) {
        th_info_clear(&info);
        return {};
    }

    std::vector<Page> soundHeaders, soundData;
    // Sound is coded before any frame is drawn, and a failure there returns an empty movie.
    if (!pcm.empty() && !vorbisPages(spec, pcm, soundHeaders, soundData)) {
        th_info_clear(&info);
        return {};
    }

    ogg_stream_state stream;
    ogg_stream_init(&stream, kTheoraSerial);
    std::vector<Page> pictureHeaders, pictureData;
    ogg_page page;
    ogg_packet packet;
    th_comment comment;
    th_comment_init(&comment);
    for (const std::string& text : spec.comments) {
        std::string copy = text;
        // th_comment_add takes a non-const char*, so each text is copied first.
        th_comment_add(&comment, copy.data());
    }
    // The first header alone on the stream's first page, the other two on pages of their own.
    for (bool first = true; th_encode_flushheader(encoder.get(), &comment, &packet) > 0; first = false) {
        ogg_stream_packetin(&stream, &packet);
        if (first)
            while (ogg_stream_flush(&stream, &page) != 0) pictureHeaders.push_back(copyPage(page, -1));
    }
    while (ogg_stream_flush(&stream, &page) != 0) pictureHeaders.push_back(copyPage(page, -1));
    th_comment_clear(&comment);

    // Rows are packed with no padding: the stride is exactly four bytes per pixel.
    const int stride = spec.width * 4;
    std::vector<uint8_t> bgra(size_t(stride) * size_t(spec.height));
    FramePlanes planes(info, spec);
    // Without flush, only full pages come out; the final call flushes whatever remains.
    const auto takePages = [&](bool flush) {
        while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
            // A page that ends no frame (part of a large one) goes with the page before it.
            const int64_t granule = ogg_page_granulepos(&page);
            // th_granule_time gives the time in seconds of the frame the granule names.
            const double time = granule >= 0          ? th_granule_time(encoder.get(), granule)
                                : pictureData.empty() ? 0
                                                      : pictureData.back().endTime;
            pictureData.push_back(copyPage(page, time));
        }
    };
    bool good = true;
    for (int frame = 0; frame < spec.frames && good; ++frame) {
        drawFrame(frame, bgra.data(), stride);
        good = th_encode_ycbcr_in(encoder.get(), planes.fill(bgra)) == 0;
        // The second argument tells the encoder it has the last frame, so it can mark the end of
        // the stream.
        while (good && th_encode_packetout(encoder.get(), frame == spec.frames - 1, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            takePages(false);
        }
    }
    takePages(true);
    ogg_stream_clear(&stream);
    th_info_clear(&info);
    // A frame the encoder rejected leaves a partial stream, which is dropped.
    if (!good) return {};

    // Every stream's first page, then the rest of the headers, then the data pages in time order.
    std::vector<uint8_t> file;
    const auto append = [&](const Page& p) { file.insert(file.end(), p.bytes.begin(), p.bytes.end()); };
    // Ogg puts every stream's first page before any other page, so each stream's opening page
    // comes first.
    append(pictureHeaders.front());
    if (!soundHeaders.empty()) append(soundHeaders.front());
    std::for_each(pictureHeaders.begin() + 1, pictureHeaders.end(), append);
    if (!soundHeaders.empty()) std::for_each(soundHeaders.begin() + 1, soundHeaders.end(), append);
    std::vector<Page> data;
    // merge needs both lists sorted by endTime, which holds because each list follows its own
    // granule order. When times are equal, the picture page comes first.
    std::merge(pictureData.begin(), pictureData.end(), soundData.begin(), soundData.end(), std::back_inserter(data),
               [](const Page& a, const Page& b) { return a.endTime < b.endTime; });
    std::for_each(data.begin(), data.end(), append);
    return file;
}

bool writeTheoraMovie(const std::filesystem::path& path, const MovieSpec& spec, const DrawMovieFrame& drawFrame,
                      std::span<const int16_t> pcm) {
    // No file is created when coding fails.
    const std::vector<uint8_t> movie = encodeTheoraMovie(spec, drawFrame, pcm);
    if (movie.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    // The stream's state after the flush covers both the write and the flush.
    return bool(out.flush());
}

}  // namespace qn
