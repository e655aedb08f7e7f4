#include "sound/wav_image.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/little_endian.h"

namespace qn {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr size_t kRiffHeaderSize = 12;  // "RIFF", size, form type
constexpr size_t kChunkHeaderSize = 8;  // id, size
constexpr size_t kShortestFormat = 16;  // a format record without its extension size
// The most converted PCM one sound may take; a header that promises more is refused.
constexpr uint64_t kLargestConversion = uint64_t{1} << 30;

struct Chunk {
    const uint8_t* body = nullptr;
    uint32_t size = 0;
    bool complete = false;  // false: the size runs past the end of the RIFF body
};

// Looks for the chunk `id` among the chunks of the RIFF body [begin, end), in whatever order
// they come; each chunk of odd size is followed by one pad byte. Null body when it is missing.
Chunk findChunk(const uint8_t* begin, const uint8_t* end, const char* id) {
    size_t offset = 0;
    const size_t length = static_cast<size_t>(end - begin);
    while (length - offset >= kChunkHeaderSize) {
        const uint8_t* header = begin + offset;
        const uint32_t size = readU32(header + 4);
        const size_t room = length - offset - kChunkHeaderSize;
        if (std::memcmp(header, id, 4) == 0) return {header + kChunkHeaderSize, size, size <= room};
        if (size >= room) break;  // the next chunk header would lie past the end
        offset += kChunkHeaderSize + size + (size & 1);
    }
    return {};
}

// The memory image as a read-only file for libsndfile.
struct VirtualFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t virtualLength(void* file) { return static_cast<VirtualFile*>(file)->size; }

sf_count_t virtualSeek(sf_count_t offset, int whence, void* opaque) {
    VirtualFile& file = *static_cast<VirtualFile*>(opaque);
    sf_count_t base = 0;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = file.position; break;
        case SEEK_END: base = file.size; break;
        default: return -1;
    }
    if (offset < -base || offset > file.size - base) return -1;
    file.position = base + offset;
    return file.position;
}

sf_count_t virtualRead(void* out, sf_count_t count, void* opaque) {
    VirtualFile& file = *static_cast<VirtualFile*>(opaque);
    const sf_count_t bytes = std::clamp<sf_count_t>(count, 0, file.size - file.position);
    std::memcpy(out, file.data + file.position, static_cast<size_t>(bytes));
    file.position += bytes;
    return bytes;
}

sf_count_t virtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t virtualTell(void* file) { return static_cast<VirtualFile*>(file)->position; }

constexpr size_t kConversionFrames = 4096;

// Full scale ±1.0 to 16 bits, clipped; NaN is silence.
int16_t toPcm16(float sample) {
    if (std::isnan(sample)) return 0;
    return static_cast<int16_t>(std::lrintf(std::clamp(sample * 32768.0f, -32768.0f, 32767.0f)));
}

// Decodes the whole image with libsndfile into 16-bit PCM of the same channels and rate.
int convertToPcm16(const uint8_t* image, size_t size, WavPcm* out) {
    SF_VIRTUAL_IO io{virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};
    VirtualFile file{image, static_cast<sf_count_t>(size), 0};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound) return kWavNoConversion;
    PcmFormat format;
    format.channels = static_cast<uint16_t>(std::clamp(info.channels, 0, 0xFFFF));
    format.sampleRate = static_cast<uint32_t>(std::max(info.samplerate, 0));
    format.bitsPerSample = 16;
    if (!format.playable() || info.frames < 0) {
        sf_close(sound);
        return kWavNoConversion;
    }
    const uint64_t frameBytes = format.blockAlign();
    const uint64_t frames = static_cast<uint64_t>(info.frames);
    if (frames > kLargestConversion / frameBytes) {
        sf_close(sound);
        return kWavConversionOutput;
    }
    const auto limit = static_cast<size_t>(frames * frameBytes);
    std::vector<uint8_t>& pcm = out->converted;
    try {
        pcm.reserve(limit);  // filled only as far as the decoder gets, so never touched in vain
    } catch (const std::bad_alloc&) {
        sf_close(sound);
        return kWavConversionOutput;
    }
    // Read as floats at full scale ±1.0 (libsndfile does not scale floating-point data that it
    // reads as integers), so every format gives its true level. A file that decodes to fewer
    // frames than its header promised keeps the frames it had.
    float samples[kConversionFrames * 2];
    while (pcm.size() < limit) {
        const size_t wanted = std::min((limit - pcm.size()) / frameBytes, kConversionFrames);
        const sf_count_t read = sf_readf_float(sound, samples, static_cast<sf_count_t>(wanted));
        if (read <= 0) break;
        const size_t count = static_cast<size_t>(read) * format.channels;
        const size_t at = pcm.size();
        pcm.resize(at + 2 * count);
        for (size_t i = 0; i < count; ++i) writeU16(&pcm[at + 2 * i], static_cast<uint16_t>(toPcm16(samples[i])));
    }
    sf_close(sound);
    out->format = format;
    out->data = pcm.data();
    out->size = static_cast<uint32_t>(pcm.size());
    out->wasConverted = true;
    return 0;
}

}  // namespace

int openWavImage(const uint8_t* image, size_t size, WavPcm* out) {
    *out = WavPcm{};
    if (!image || size == 0) return kWavOpenFailed;
    if (size < kRiffHeaderSize || std::memcmp(image, "RIFF", 4) != 0) return kWavNotRiff;
    if (std::memcmp(image + 8, "WAVE", 4) != 0) return kWavNotWave;
    // The RIFF size counts the form type and the chunks; a size past the image is cut to it.
    const uint64_t riffEnd = uint64_t{readU32(image + 4)} + kChunkHeaderSize;
    const uint8_t* bodyEnd = image + std::max<uint64_t>(std::min<uint64_t>(riffEnd, size), kRiffHeaderSize);
    const uint8_t* body = image + kRiffHeaderSize;

    const Chunk formatChunk = findChunk(body, bodyEnd, "fmt ");
    if (!formatChunk.body || !formatChunk.complete || formatChunk.size < kShortestFormat) return kWavNoFormat;
    const Chunk dataChunk = findChunk(body, bodyEnd, "data");
    if (!dataChunk.body) return kWavNoData;
    if (!dataChunk.complete) return kWavDataUnreadable;

    const uint8_t* record = formatChunk.body;
    const uint16_t formatTag = readU16(record);
    PcmFormat format;
    format.channels = readU16(record + 2);
    format.sampleRate = readU32(record + 4);
    format.bitsPerSample = readU16(record + 14);
    if (formatTag != kFormatPcm || !format.playable()) return convertToPcm16(image, size, out);

    out->format = format;
    out->data = dataChunk.body;
    out->size = dataChunk.size - dataChunk.size % format.blockAlign();
    return 0;
}

}  // namespace qn
