// The sound engine: script commands put operations into the sound queue; the sound thread
// alone touches the mixer's buffers. It carries the operations out, runs the volume fades,
// follows each sound's play position through its passes and loops, and refills the halves of
// the streaming buffers as the player leaves them. Queue and records are guarded by the
// process-wide critical section (`interp.hooks.lock`).
#pragma once

#include <array>
#include <cstdint>

#include "interp/task_tree.h"
#include "platform/audio_mixer.h"
#include "sound/sound_record.h"

namespace qn {

constexpr int kSoundQueueSize = 1024;           // QUEUE_SIZE
constexpr int64_t kSilentOrderKey = 999999999;  // SILENT_ORDER_KEY: the "ROOT" node's order
constexpr int kSoundNameSize = 256;

// Queue operation codes; the value is the entry's number.
enum SoundOp : uint8_t {
    kOpLoad = 1,       // load the file named in the entry
    kOpPlay = 2,       // play, fading in over value ms
    kOpPause = 3,      // paused flag = value, then pause or resume (groups: everything below)
    kOpStop = 4,       // stop, fading out over value ms
    kOpSetLevel = 5,   // level at once
    kOpSetTarget = 6,  // the level the next play fades to
    kOpPassesLeft = 7,
    kOpEnd = 8,
    kOpStart = 9,
    kOpLoopStart = 10,
    kOpPan = 11,
    kOpFrequency = 12,
    kOpProbe = 13,   // nothing: tells whether the node exists
    kOpUnload = 14,  // stop and unload at once
};

struct SoundQueueEntry {
    TaskNode* node = nullptr;  // null once the node has been freed
    uint8_t code = 0;
    int32_t value = 0;
    char name[kSoundNameSize] = {};
    int32_t done = 0;
};

struct SoundEngineState {
    AudioMixer* mixer = nullptr;  // null: the engine runs silent
    std::array<SoundQueueEntry, kSoundQueueSize>* queue = nullptr;
    int readIndex = 0;
    int writeIndex = 0;
    uint8_t globalSoundPause = 0;
    uint32_t lastPassTime = 0;
    bool threadStarted = false;
    int threadJob = 0;  // the sound thread's clock job
    bool threadRunning = false;
    bool threadFinished = false;

    void reset();
};

extern SoundEngineState sound;

// Opens the sound output: 1, or 0 after showing why (with the sound initialisation caption).
int initSound();
// Allocates the queue and starts the sound thread; with sound on, creates the silent "ROOT"
// node that keeps the output busy. 0, or -1 after a report.
int startSoundEngine();
// Waits until the sound thread has ended (it ends with the game), then closes the output.
void stopSoundEngine();

// Queues an operation (under the critical section). A full queue makes the caller wait until
// the sound thread has taken entries out; the entry's index, or -1 after reporting TooManySoundOperations when
// no sound thread is there to do it.
int enqueueSoundOp(TaskNode* node, uint8_t code, int32_t value, const char* name = nullptr);
// Waits (outside the critical section) until the entry is done or the sound thread has ended.
void waitForSoundOp(int entry);
// Waits until the node is idle or the sound thread has ended.
void waitForSoundIdle(TaskNode* node);
// Takes a node that is about to be freed out of the queue (under the critical section).
void forgetSoundNode(TaskNode* node);

// One pass of the sound thread, under the critical section: the global pause, the queue, then
// fades, position tracking and refilling over the whole tree. 0, or a negative error code.
int runSoundPass();

// The node's level (0 unless audible) times its parents' effective levels / 256.
int32_t effectiveLevel(TaskNode* node);
// 4000 × log10(level / 256) hundredths of a decibel, within -10000 .. 0.
int32_t levelToHundredthsDb(int32_t level);

}  // namespace qn
