/*
 * Reads an Ogg file held in memory through libogg's sync layer a piece at a time and sends each
 * page to the stream of its serial number in the current link. Each packet's bytes are appended to
 * OggFile::bytes and recorded per stream as offset, size and granule, so packetAt can rebuild an
 * ogg_packet later without any libogg state. A beginning-of-stream page that comes after a data
 * page closes every open stream and starts the next link. readOggMovie first gathers the whole
 * file from the caller's callbacks into one vector, then demultiplexes it.
 */
#include "ogg_demux.h"

#include <algorithm>
#include <map>
#include <new>

namespace qn {

namespace {

// A file naming more streams in one link than this is not a movie; the rest are ignored.
constexpr size_t kMostStreamsPerLink = 64;
// One MiB: both the size handed to the sync layer at a time and the size asked of the read
// callback.
constexpr uint32_t kReadPiece = 1u << 20;

// Pairs libogg's packet reassembly state with its record; it lives only while its link is open.
struct OpenStream {
    size_t index;  // in OggFile::streams
    ogg_stream_state state;
};

}  // namespace

OggFile demuxOgg(const uint8_t* data, size_t size) {
    OggFile file;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::map<uint32_t, OpenStream> open;  // the current link's streams by serial
    int link = 0;
    // Set by any data page, so that a run of beginning pages forms one link and the next beginning
    // page after data opens a new link.
    bool linkHasData = false;
    // Frees libogg's per-stream buffers; it has to run at every link change and once more at the
    // end.
    const auto closeLink = [&] {
        for (auto& [serial, stream] : open) ogg_stream_clear(&stream.state);
        open.clear();
    };

    size_t fed = 0;
    ogg_page page;
    for (;;) {
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0) {
            // All bytes fed and no whole page left: any partial page still buffered is dropped
            // here.
            if (fed == size) break;
            const size_t piece = std::min<size_t>(kReadPiece, size - fed);
            char* buffer = ogg_sync_buffer(&sync, long(piece));
            if (buffer == nullptr) break;
            std::copy(data + fed, data + fed + piece, buffer);
            ogg_sync_wrote(&sync, long(piece));
            fed += piece;
            continue;
        }
        if (got < 0) continue;  // bytes skipped to the next page

        const uint32_t serial = uint32_t(ogg_page_serialno(&page));
        if (ogg_page_bos(&page)) {
            if (linkHasData) {
                closeLink();
                ++link;
                linkHasData = false;
            }
            // A repeated serial or a stream past the limit gets no entry, so its later pages are
            // skipped by the lookup below.
            if (open.contains(serial) || open.size() >= kMostStreamsPerLink) continue;
            // The index is taken before push_back, so it is the position of the record pushed
            // next.
            OpenStream stream{file.streams.size(), {}};
            ogg_stream_init(&stream.state, int(serial));
            file.streams.push_back({serial, link, {}, -1, false});
            open.emplace(serial, stream);
        } else {
            linkHasData = true;
        }
        const auto found = open.find(serial);
        if (found == open.end()) continue;
        OpenStream& stream = found->second;
        if (ogg_stream_pagein(&stream.state, &page) != 0) continue;
        OggStream& record = file.streams[stream.index];
        const int64_t granule = ogg_page_granulepos(&page);
        // Pages on which no packet ends carry -1, so only real positions are kept.
        if (granule >= 0) record.lastGranule = granule;
        // Overwritten by every page taken in, so it reflects the stream's latest page.
        record.ended = ogg_page_eos(&page) != 0;
        ogg_packet packet;
        // packetout answers 1 per packet, -1 for a gap and 0 when no whole packet is left.
        for (int out; (out = ogg_stream_packetout(&stream.state, &packet)) != 0;) {
            if (out < 0) continue;  // a gap: the packets around it still decode
            // The offset is read before the insert, so it points at the packet's first byte.
            record.packets.push_back({file.bytes.size(), size_t(packet.bytes), packet.granulepos});
            file.bytes.insert(file.bytes.end(), packet.packet, packet.packet + packet.bytes);
        }
    }
    closeLink();
    ogg_sync_clear(&sync);
    return file;
}

// `index` must be below stream.packets.size(); the packet points into file.bytes and stays valid
// only while `file` is unchanged.
ogg_packet packetAt(const OggFile& file, const OggStream& stream, size_t index) {
    const OggPacketRef& ref = stream.packets[index];
    ogg_packet packet{};
    // libogg's decoders take a non-const pointer but only read the packet.
    packet.packet = const_cast<unsigned char*>(file.bytes.data() + ref.offset);
    packet.bytes = long(ref.size);
    packet.b_o_s = index == 0;
    // The end mark tells a Vorbis decoder to cut the last block at the final granule position.
    packet.e_o_s = stream.ended && index + 1 == stream.packets.size();
    packet.granulepos = ref.granule;
    packet.packetno = int64_t(index);
    return packet;
}

OggFile readOggMovie(const uint8_t* data, TheoraReadFn read, TheoraSizeFn size) {
    if (read == nullptr || size == nullptr) return {};
    try {
        std::vector<uint8_t> bytes;
        const uint32_t total = size();
        while (bytes.size() < total) {
            const uint32_t offset = uint32_t(bytes.size());
            // Example: a total of 2,500,000 bytes is asked for as 1,048,576, then 1,048,576, then
            // 402,848.
            const uint32_t want = std::min(kReadPiece, total - offset);
            bytes.resize(offset + want);
            // Clamped to `want`, so a callback claiming more than it was asked for cannot push the
            // size past the space just made.
            const uint32_t got = std::min(read(data, bytes.data() + offset, offset, want), want);
            bytes.resize(offset + got);
            if (got < want) break;
        }
        return demuxOgg(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qn
