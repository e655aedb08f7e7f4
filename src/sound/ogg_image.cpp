/*
 * Lets libvorbisfile decode an Ogg Vorbis file held in memory. The four callbacks treat an
 * OggImage as a file: reading, seeking and telling move position within data[0..size), and closing
 * leaves the memory alone. openOggImage rewinds the image and opens the decoder. inspectOggImage
 * opens a temporary decoder on a local image, accepts only one seekable logical stream, fills the
 * format and length, and clears the decoder after any successful open.
 */
#include "sound/ogg_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qn {

namespace {

size_t readImage(void* out, size_t size, size_t count, void* source) {
    OggImage& image = *static_cast<OggImage*>(source);
    if (size == 0) return 0;
    const size_t left = image.size - image.position;
    // Only whole items are copied: with an item size of 4 and 10 bytes left, 2 items (8 bytes)
    // move and the position stops 2 bytes short of the end.
    const size_t items = std::min(count, left / size);
    if (items == 0) return 0;  // an empty image may come without a block at all
    std::memcpy(out, image.data + image.position, items * size);
    image.position += items * size;
    return items;
}

int seekImage(void* source, ogg_int64_t offset, int whence) {
    OggImage& image = *static_cast<OggImage*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<ogg_int64_t>(image.position); break;
        case SEEK_END: base = static_cast<ogg_int64_t>(image.size); break;
        default: return -1;
    }
    // The target base + offset must fall within 0..size, and seeking exactly to size is allowed;
    // SEEK_END with offset -100 on a 60-byte image is refused because -100 < -60.
    if (offset < -base || offset > static_cast<ogg_int64_t>(image.size) - base) return -1;
    image.position = static_cast<size_t>(base + offset);
    return 0;
}

int closeImage(void*) { return 0; }

long tellImage(void* source) { return static_cast<long>(static_cast<OggImage*>(source)->position); }

const ov_callbacks kImageCallbacks{readImage, seekImage, closeImage, tellImage};

}  // namespace

int openOggImage(OggVorbis_File* file, OggImage* image) {
    image->position = 0;
    return ov_open_callbacks(image, file, nullptr, 0, kImageCallbacks);
}

int inspectOggImage(const uint8_t* data, size_t size, OggStreamInfo* info) {
    OggImage image{data, size, 0};
    OggVorbis_File file;
    if (openOggImage(&file, &image) != 0) return kOggNotRecognised;
    int result = 0;
    const vorbis_info* stream = nullptr;
    if (!ov_seekable(&file)) {
        result = kOggNotSeekable;
    } else if (ov_streams(&file) > 1) {
        result = kOggChained;
    } else if (!(stream = ov_info(&file, -1))) {
        result = kOggNoInfo;
    } else {
        // Channels are clamped to the 16-bit range and a negative rate becomes 0, so the narrowing
        // casts cannot wrap.
        info->format.channels = static_cast<uint16_t>(std::clamp(stream->channels, 0, 0xFFFF));
        info->format.sampleRate = static_cast<uint32_t>(std::max(stream->rate, 0L));
        info->format.bitsPerSample = 16;
        const double seconds = ov_time_total(&file, -1);
        // A non-positive total, including a negative library error, leaves the length at 0; 2.5
        // seconds becomes 2500 ms.
        info->lengthMs = seconds > 0 ? static_cast<int64_t>(seconds * 1000) : 0;
    }
    ov_clear(&file);
    return result;
}

}  // namespace qn
