// The record of a node of the sound tree "S0": a leaf holds one sound, a group only its level,
// audible switch and paused flag, which count for every node below it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interp/task_tree.h"
#include "platform/audio_mixer.h"
#include "resource/file_pipeline.h"
#include "sound/wav_image.h"

namespace qn {

enum SoundState : uint8_t {
    kSoundIdle = 0,
    kSoundLoaded = 1,
    kSoundChanging = 2,   // a volume change (fade) under way
    kSoundPlaying = 3,    // playing steadily
    kSoundFadingOut = 4,  // fading out to stop
};

enum SoundKind : uint8_t { kSoundNone = 0, kSoundOgg = 1, kSoundWav = 2 };
enum SoundDataForm : uint8_t { kFormPcmWav = 0, kFormOgg = 1, kFormConvertedWav = 2 };

constexpr int32_t kFullLevel = 256;
constexpr int32_t kCentre = 256;  // of pan and frequency
constexpr uint32_t kCarryBytes = 4096;

// An Ogg decoder left open on a record's file between refills (its type lives with the
// streaming code); it is released with the file it reads.
struct OggDecoder;
struct OggDecoderRelease {
    void operator()(OggDecoder* decoder) const;
};

struct SoundRecord : NodeRecord {
    std::string fileName;  // the name the file was found under
    uint8_t kind = kSoundNone;
    uint8_t audible = 1;
    uint8_t dataForm = kFormPcmWav;
    uint8_t state = kSoundIdle;
    uint8_t paused = 0;
    int32_t playCount = 0;  // passes to play; 0 endless
    int32_t passesDone = 0;
    int32_t passesLeft = 0;  // passes the decoder still has to produce; 0 endless
    int64_t position = 0;    // bytes heard in this pass, plus the pass's start offset
    int64_t lengthMs = 0;
    int32_t startMs = 0;
    int32_t loopStartMs = 0;
    uint32_t pauseTime = 0;  // the clock when paused, 0 when not
    int32_t endMs = 0;
    int32_t passLoopStartMs = 0;  // the loop and end in force for the pass being heard (0: the fields)
    int32_t passEndMs = 0;
    int32_t pan = kCentre;
    int32_t frequency = kCentre;
    int32_t level = kFullLevel;
    int32_t fadeFrom = 0;
    int32_t fadeTarget = kFullLevel;
    int32_t previousTarget = kFullLevel;
    int32_t fadeTime = 0;
    int32_t fadeStep = 0;  // level change per ms × 1024
    uint32_t fadeStart = 0;
    uint32_t fadeEndMark = 0;

    FileBuffer file;                                         // the whole file as read
    WavPcm wav;                                              // a WAV file's PCM (inside `file`, or converted)
    std::unique_ptr<OggDecoder, OggDecoderRelease> decoder;  // reads `file`: declared after it, freed before it
    int buffer = 0;                                          // the mixer's buffer: one second of PCM
    uint32_t bufferBytes = 0;
    std::vector<uint8_t> halfBuffer;  // buffer / 2 + kCarryBytes
    std::vector<uint8_t> carry;       // kCarryBytes
    uint8_t halfInUse = 1;            // the half the player is in
    uint32_t fillOffset = 0;          // where the next half goes
    uint32_t lastPlayCursor = 0;
    int64_t pcmPosition = 0;  // the decoder's position, in frames
    uint32_t carryBytes = 0;
    int64_t silenceBytes = 0;
    int64_t bytesPerSecond = 0;
    PcmFormat format;

    bool holdsFile() const { return file.data != nullptr || !wav.converted.empty(); }
};

// The node's sound record, or null for the tree's root.
inline SoundRecord* soundRecord(TaskNode* node) {
    return node ? static_cast<SoundRecord*>(node->state.get()) : nullptr;
}

}  // namespace qn
