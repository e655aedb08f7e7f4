#include "sound/sound_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/little_endian.h"
#include "sound/ogg_image.h"
#include "sound/sound_engine.h"

namespace qn {

namespace {

constexpr uint32_t kReadPiece = 4096;
// Where a seek that would reach the end of a sound lands instead: this far before it.
constexpr int32_t kEndMargin = 10;

// The silent sound of the "ROOT" node: one second of 8-bit mono at 8000 Hz, all at the middle.
constexpr uint32_t kSilentDataBytes = 4000;
constexpr uint32_t kSilentFileBytes = 44 + kSilentDataBytes;

FileBuffer silentWav() {
    FileBuffer file;
    file.data = static_cast<uint8_t*>(std::malloc(kSilentFileBytes));
    if (!file.data) return file;
    file.size = kSilentFileBytes;
    uint8_t* p = file.data;
    std::memcpy(p, "RIFF", 4);
    writeU32(p + 4, kSilentFileBytes - 8);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    writeU32(p + 16, 16);
    writeU16(p + 20, 1);     // PCM
    writeU16(p + 22, 1);     // mono
    writeU32(p + 24, 8000);  // frames a second
    writeU32(p + 28, 8000);  // bytes a second
    writeU16(p + 32, 1);     // block
    writeU16(p + 34, 8);     // bits
    std::memcpy(p + 36, "data", 4);
    writeU32(p + 40, kSilentDataBytes);
    std::memset(p + 44, 128, kSilentDataBytes);
    return file;
}

int64_t msToBytes(const SoundRecord& record, int64_t ms) { return ms * record.bytesPerSecond / 1000; }

int64_t bytesToMs(const SoundRecord& record, int64_t bytes) {
    return record.bytesPerSecond ? bytes * 1000 / record.bytesPerSecond : 0;
}

// The loop start in force: one at or beyond the end starts later passes from 0.
int32_t loopStartWithin(int32_t loopStartMs, int32_t endMs) { return loopStartMs >= endMs ? 0 : loopStartMs; }

}  // namespace

// The decoder reads the image through `image`, so both live at one fixed address.
struct OggDecoder {
    OggVorbis_File ogg{};
    OggImage image;
};

void OggDecoderRelease::operator()(OggDecoder* decoder) const {
    ov_clear(&decoder->ogg);
    delete decoder;
}

namespace {

// The decoded PCM of a sound: the record's Ogg decoder, or the WAV's PCM read in place. The
// Ogg decoder is opened on the memory image once and then stays with the record, because
// opening one (parsing the headers and building the codebooks) costs as much as decoding a
// good part of a half; between refills it stands where the last one left it.
class PcmSource {
public:
    explicit PcmSource(SoundRecord& record) : record_(record) {}

    bool open() {
        if (record_.kind != kSoundOgg || record_.decoder) return true;
        auto decoder = std::make_unique<OggDecoder>();
        decoder->image = OggImage{record_.file.data, static_cast<size_t>(record_.file.size), 0};
        if (openOggImage(&decoder->ogg, &decoder->image) != 0) return false;
        record_.decoder.reset(decoder.release());
        return true;
    }
    // Moves to a frame or a time; false when the decoder refuses. A decoder already at the
    // frame is left alone: a seek would only decode the same samples again.
    bool seekFrame(int64_t frame) {
        if (record_.kind == kSoundOgg) return ov_pcm_tell(ogg()) == frame || ov_pcm_seek(ogg(), frame) == 0;
        frame_ = std::clamp<int64_t>(frame, 0, wavFrames());
        return true;
    }
    bool seekMs(int64_t ms) {
        if (record_.kind == kSoundOgg) return ov_time_seek(ogg(), static_cast<double>(ms) / 1000.0) == 0;
        frame_ = std::min<int64_t>(ms * record_.format.sampleRate / 1000, wavFrames());
        return true;
    }
    int64_t frame() {
        if (record_.kind == kSoundOgg) return ov_pcm_tell(ogg());
        return frame_;
    }
    // Up to `bytes` bytes (whole frames) into `out`: the count, 0 at the end, or an error.
    long read(uint8_t* out, uint32_t bytes) {
        if (record_.kind == kSoundOgg) {
            int section = 0;
            const long got = ov_read(ogg(), reinterpret_cast<char*>(out), static_cast<int>(bytes), 0, 2, 1, &section);
            if (got == OV_HOLE) return kOggHole;
            if (got == OV_EBADLINK) return kOggBadLink;
            return got;
        }
        const uint32_t block = record_.format.blockAlign();
        const int64_t frames = std::min<int64_t>(bytes / block, wavFrames() - frame_);
        if (frames <= 0) return 0;
        std::memcpy(out, record_.wav.data + frame_ * block, size_t(frames) * block);
        frame_ += frames;
        return static_cast<long>(frames * block);
    }

private:
    OggVorbis_File* ogg() { return &record_.decoder->ogg; }
    int64_t wavFrames() const { return record_.wav.size / record_.format.blockAlign(); }

    SoundRecord& record_;
    int64_t frame_ = 0;
};

// Positions the source at `ms` for play, resume or a loop: a time at or past the end lands just
// before it; a sound shorter than that margin is preceded by the missing time as silence.
bool seekTo(SoundRecord& record, PcmSource& source, int64_t ms) {
    if (ms >= record.lengthMs) ms = record.lengthMs - kEndMargin;
    if (ms < 0) {
        record.silenceBytes += msToBytes(record, -ms);
        record.silenceBytes -= record.silenceBytes % std::max<int>(record.format.blockAlign(), 1);
    }
    const bool sought = source.seekMs(std::max<int64_t>(ms, 0));
    record.pcmPosition = source.frame();
    return sought;
}

}  // namespace

int createStreamBuffer(SoundRecord& record) {
    if (!record.carry.empty()) return kCarryExists;
    if (!record.halfBuffer.empty()) return kHalfExists;
    const uint32_t bytes = record.format.playable() ? record.format.bytesPerSecond() : 0;
    record.buffer = bytes ? sound.mixer->createBuffer(record.format, bytes) : 0;
    if (record.buffer == 0) return kBufferNotCreated;
    record.bufferBytes = bytes;
    record.carry.assign(kCarryBytes, 0);
    record.halfBuffer.assign(bytes / 2 + kCarryBytes, 0);
    record.carryBytes = 0;
    record.halfInUse = 1;
    record.fillOffset = 0;
    record.lastPlayCursor = 0;
    return 0;
}

void releaseStreamBuffer(SoundRecord& record) {
    if (record.buffer != 0 && sound.mixer) sound.mixer->releaseBuffer(record.buffer);
    record.buffer = 0;
    record.bufferBytes = 0;
    record.carry = {};
    record.halfBuffer = {};
    record.carryBytes = 0;
    record.silenceBytes = 0;
}

void releaseSoundData(SoundRecord& record) {
    record.decoder.reset();
    record.file = FileBuffer{};
    record.wav = WavPcm{};
}

int openSound(TaskNode* node, SoundRecord& record) {
    if (record.holdsFile()) return kDataHeld;
    if (node->order == kSilentOrderKey) {
        record.file = silentWav();
    } else if (readResource(record.fileName.c_str(), record.file) != 0) {
        return kFileUnreadable;
    }
    const uint8_t* data = record.file.data;
    const size_t size = static_cast<size_t>(record.file.size);
    if (record.kind == kSoundOgg) {
        OggStreamInfo info;
        if (const int result = inspectOggImage(data, size, &info); result != 0) return result;
        record.dataForm = kFormOgg;
        record.format = info.format;
        record.lengthMs = info.lengthMs;
    } else {
        if (const int result = openWavImage(data, size, &record.wav); result != 0) return result;
        record.dataForm = record.wav.wasConverted ? kFormConvertedWav : kFormPcmWav;
        // The converted PCM stands in for the file.
        if (record.wav.wasConverted) record.file = FileBuffer{};
        record.format = record.wav.format;
        const int64_t bytesPerSecond = record.format.bytesPerSecond();
        record.lengthMs = bytesPerSecond ? int64_t{record.wav.size} * 1000 / bytesPerSecond : 0;
    }
    record.bytesPerSecond = record.format.bytesPerSecond();
    return createStreamBuffer(record);
}

namespace {

// Fills `record.halfBuffer` with the next half second of sound: carried bytes, pending silence,
// then decoded PCM through passes and loops. Bytes past the half are carried to the next one.
int decodeHalf(SoundRecord& record, PcmSource& source) {
    const uint32_t half = record.bufferBytes / 2;
    const uint32_t block = record.format.blockAlign();
    uint8_t* out = record.halfBuffer.data();
    uint32_t filled = record.carryBytes;
    std::memcpy(out, record.carry.data(), record.carryBytes);
    record.carryBytes = 0;
    const uint32_t silence = static_cast<uint32_t>(std::min<int64_t>(record.silenceBytes, half - filled));
    std::memset(out + filled, 0, silence);
    filled += silence;
    record.silenceBytes -= silence;

    const int64_t endFrame = int64_t{record.endMs} * record.format.sampleRate / 1000;
    bool restarted = false;  // a loop that gives no sound at all must not spin
    while (filled < half) {
        const int64_t framesToEnd = endFrame - source.frame();
        const uint32_t want = static_cast<uint32_t>(std::clamp<int64_t>(framesToEnd * block, 0, kReadPiece));
        const long got = want ? source.read(out + filled, want - want % block) : 0;
        if (got < 0) return static_cast<int>(got);
        if (got > 0) {
            filled += static_cast<uint32_t>(got);
            restarted = false;
            continue;
        }
        if (record.passesLeft == 1 || restarted) {
            std::memset(out + filled, 0, half - filled);
            filled = half;
            break;
        }
        if (record.passesLeft > 0) record.passesLeft -= 1;
        record.passEndMs = record.endMs;
        record.passLoopStartMs = loopStartWithin(record.loopStartMs, record.endMs);
        if (!seekTo(record, source, record.passLoopStartMs)) return kLoopSeekFailed;
        restarted = true;
    }
    record.pcmPosition = source.frame();
    if (filled > half) {
        record.carryBytes = filled - half;
        std::memcpy(record.carry.data(), out + half, record.carryBytes);
    }
    return 0;
}

int fillHalf(SoundRecord& record, uint32_t offset, SoundError openFailure, SoundError seekFailure) {
    PcmSource source(record);
    if (!source.open()) return openFailure;
    if (!source.seekFrame(record.pcmPosition)) return seekFailure;
    if (const int result = decodeHalf(record, source); result != 0) return result;
    if (!sound.mixer->write(record.buffer, offset, record.halfBuffer.data(), record.bufferBytes / 2))
        return kBufferLockFailed;
    return 0;
}

// The cursor's advance since the last look, across the buffer's end.
int advanceOf(SoundRecord& record, uint32_t cursor) {
    const uint32_t last = record.lastPlayCursor;
    record.lastPlayCursor = cursor;
    return static_cast<int>(cursor >= last ? cursor - last : cursor + record.bufferBytes - last);
}

}  // namespace

int primeStream(SoundRecord& record, int32_t startMs, SoundError openFailure) {
    if (startMs >= record.endMs) startMs = 0;
    {
        // Playing starts on a decoder opened afresh.
        record.decoder.reset();
        PcmSource source(record);
        if (!source.open()) return openFailure;
        // A seek that fails here leaves the decoder at the start.
        seekTo(record, source, startMs);
    }
    record.position = msToBytes(record, startMs < record.lengthMs ? startMs : record.lengthMs - kEndMargin);
    record.halfInUse = 1;
    return fillHalf(record, 0, kRefillOpenFailed, kRefillSeekFailed);
}

int refillStream(SoundRecord& record) {
    if (record.buffer == 0) return kRefillNoBuffer;
    uint32_t cursor = 0;
    if (!sound.mixer->playCursor(record.buffer, &cursor)) return kRefillCursorFailed;
    const uint32_t middle = record.bufferBytes / 2;
    if (record.halfInUse == 1 && cursor < middle) {
        record.halfInUse = 2;
        record.fillOffset = middle;
    } else if (record.halfInUse == 2 && cursor >= middle) {
        record.halfInUse = 1;
        record.fillOffset = 0;
    } else {
        return 0;
    }
    return fillHalf(record, record.fillOffset, kRefillOpenFailed, kRefillSeekFailed);
}

int catchUpPosition(SoundRecord& record, SoundError missingBufferError, SoundError cursorError) {
    if (record.buffer == 0) return missingBufferError;
    uint32_t cursor = 0;
    if (!sound.mixer->playCursor(record.buffer, &cursor)) return cursorError;
    record.position += advanceOf(record, cursor);
    return 0;
}

int trackPosition(SoundRecord& record, bool* stopped) {
    *stopped = false;
    if (const int result = catchUpPosition(record, kTrackNoBuffer, kTrackCursorFailed); result != 0) return result;
    const int32_t endMs = record.passEndMs ? record.passEndMs : record.endMs;
    if (bytesToMs(record, record.position) < endMs) return 0;
    record.passesDone += 1;
    if (record.passesDone == record.playCount) {
        record.passesDone = 0;
        record.position = 0;
        releaseStreamBuffer(record);
        record.state = kSoundIdle;
        *stopped = true;
        return 0;
    }
    const int32_t loopStartMs = record.passLoopStartMs ? record.passLoopStartMs : record.loopStartMs;
    record.position = msToBytes(record, loopStartWithin(loopStartMs, endMs));
    return 0;
}

}  // namespace qn
