// An Ogg file taken apart into the packets of its logical streams, so that a decoder can start
// again at any packet. Chained files (a new group of streams after the previous group ended)
// number their groups as links.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <vector>

#include "movie_exports.h"

namespace qn {

struct OggPacketRef {
    size_t offset;  // into OggFile::bytes
    size_t size;
    int64_t granule;  // the page's granule position on the packet that ends a page, else -1
};

struct OggStream {
    uint32_t serial;
    int link;
    std::vector<OggPacketRef> packets;
    int64_t lastGranule = -1;  // the last page granule position seen, -1 when none
    bool ended = false;        // its last page was marked as the end of the stream
};

struct OggFile {
    std::vector<uint8_t> bytes;  // the packets' data, one after another
    std::vector<OggStream> streams;
};

// Damaged pages are skipped, a packet cut short at the end is dropped; never fails.
OggFile demuxOgg(const uint8_t* data, size_t size);

// Packet `index` of `stream` as libogg hands packets to decoders.
ogg_packet packetAt(const OggFile& file, const OggStream& stream, size_t index);

// Reads the caller's movie through its callbacks (the read callback is asked for pieces until it
// gives fewer bytes than asked for or the announced size is reached) and demultiplexes it; no
// stream at all when memory runs out.
OggFile readOggMovie(const uint8_t* data, TheoraReadFn read, TheoraSizeFn size);

}  // namespace qn
