/*
 * Encodes interleaved 16-bit samples into an Ogg Vorbis file in memory using libvorbis and libogg.
 * Once the settings are accepted, it queues the three header packets and flushes them onto pages.
 * It then feeds frames to the analyser in pieces of 4096 and drains every finished block into
 * packets and every full page into the file. A final zero-length write closes the stream. All
 * codec state is local to one call and is cleared before returning.
 */
#include "ogg_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace qn {

namespace {

// A page is its header bytes followed by its body bytes, and pages must be appended in the order
// libogg hands them out.
void appendPage(std::vector<uint8_t>& file, const ogg_page& page) {
    file.insert(file.end(), page.header, page.header + page.header_len);
    file.insert(file.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> encodeOggVorbis(const std::vector<int16_t>& samples, const OggEncodeSettings& settings) {
    std::vector<uint8_t> file;
    vorbis_info info;
    vorbis_info_init(&info);
    // Fewer than one channel would make the frame count below a division by zero. A setting the
    // encoder refuses returns the empty vector, after freeing info, the only state created so far.
    if (settings.channels < 1 ||
        vorbis_encode_init_vbr(&info, settings.channels, settings.sampleRate, settings.quality) != 0) {
        vorbis_info_clear(&info);
        return file;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, settings.serial);

    ogg_packet header, commentHeader, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing after the three headers puts them on pages before any audio, so the first audio
    // packet begins a new page.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(file, page);

    const size_t channels = static_cast<size_t>(settings.channels);
    // Samples that do not fill a whole frame are dropped: 5 samples in stereo give 2 frames.
    const size_t frames = samples.size() / channels;
    constexpr size_t kPiece = 4096;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // For example, 10000 frames go in as pieces of 4096, 4096 and 1808, then a piece of 0
        // takes the end branch.
        const size_t piece = std::min(kPiece, frames - done);
        if (piece == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        } else {
            float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(piece));
            for (size_t i = 0; i < piece; ++i) {
                // Each piece is deinterleaved into per-channel buffers and scaled: -32768 becomes
                // -1.0 and 32767 about 0.99997.
                for (size_t c = 0; c < channels; ++c) buffers[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(piece));
            done += piece;
        }
        // Each ready block is analysed and passed through bitrate management before any packets
        // come out. pageout emits only full pages, so output lags behind input.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(file, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // If no end-of-stream page has come out yet, flushing emits the partial last page, and the
        // loop stops either way.
        if (piece == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) appendPage(file, page);
            ended = true;
        }
    }

    // Clears everything in the reverse order of initialisation.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return file;
}

}  // namespace qn
