/*
 * Runs the sound thread's side of the engine. Script calls append operations to a ring buffer
 * under the shared lock. Each clock-job turn takes the lock and runs a pass: it follows the
 * window-driven global pause, drains the queue through `operate`, then walks the sound tree to
 * advance fades, follow play positions and refill stream halves. A node's volume is its own level
 * times its ancestors' effective levels, sent to the mixer in hundredths of a decibel. Pausing
 * frees the buffer and data but keeps the position, and resuming reopens the sound and seeks back
 * to it. `startSoundEngine` must run before anything is queued, and `stopSoundEngine` waits for
 * the thread to end before resetting the state.
 */
#include "sound/sound_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/exit_codes.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/platform.h"
#include "sound/sound_errors.h"
#include "sound/sound_messages.h"
#include "sound/sound_stream.h"

namespace qn {

SoundEngineState sound;

// Frees the queue before the assignment wipes the pointer to it; the defaults leave the mixer null
// and both indices at 0.
void SoundEngineState::reset() {
    delete queue;
    *this = SoundEngineState{};
}

namespace {

// The wait in ms that a turn returns when the queue is empty after its pass.
constexpr uint32_t kIdleSleepMs = 20;
// The shorter wait returned while operations are still queued, so a backlog drains sooner.
constexpr uint32_t kBusySleepMs = 3;

// The hooks may be unset; locking and unlocking then do nothing.
void lock() {
    if (interp.hooks.lock) interp.hooks.lock();
}
void unlock() {
    if (interp.hooks.unlock) interp.hooks.unlock();
}

// Calls `visit` on the node and everything below it, each group before its children.
template <typename Visit>
int forEachInSubtree(TaskNode* node, Visit visit) {
    // The tree's root has no record, so it is never visited, but its children still are; the first
    // non-zero result stops the whole walk and is returned.
    if (soundRecord(node)) {
        if (const int result = visit(node); result != 0) return result;
    }
    for (TaskNode* child = node->firstChild; child; child = child->nextSibling) {
        if (const int result = forEachInSubtree(child, visit); result != 0) return result;
    }
    return 0;
}

// Fade starts and pause stamps are taken from this millisecond clock and compared as unsigned
// differences.
uint32_t now() { return backend().ticks(); }

// A time of 0 stands for "at once": the whole change in one millisecond.
int32_t stepOf(int64_t change, int32_t timeMs) { return static_cast<int32_t>(change * 1024 / std::max(timeMs, 1)); }

// A group's level counts for every node below it, so the effective level is recomputed for each
// sound in the subtree; sounds without a buffer get it when they start or resume.
void applyVolume(TaskNode* node) {
    forEachInSubtree(node, [](TaskNode* n) {
        SoundRecord& record = *soundRecord(n);
        if (record.buffer) sound.mixer->setVolume(record.buffer, levelToHundredthsDb(effectiveLevel(n)));
        return 0;
    });
}

// Pan runs 0..512 with 256 as centre, and values outside that range fall back to centre. Pan 128
// gives levelToHundredthsDb(128) = -1204, passed unchanged; pan 384 mirrors to 128 and passes
// +1204; centre passes 0.
void applyPan(SoundRecord& record) {
    int32_t pan = record.pan;
    if (pan < 0 || pan > 512) pan = kCentre;
    const int32_t attenuation = levelToHundredthsDb(pan <= 256 ? pan : 512 - pan);
    sound.mixer->setPan(record.buffer, pan <= 256 ? attenuation : -attenuation);
}

// Frequency 0..512 scales the native rate linearly by up to half of it. At 44100 Hz, 384 gives
// 44100 + 128 × 22050 / 256 = 55125, 0 gives 22050 and 512 gives 66150.
void applyFrequency(SoundRecord& record) {
    int32_t frequency = record.frequency;
    if (frequency < 0 || frequency > 512) frequency = kCentre;
    const int64_t rate = record.format.sampleRate;
    sound.mixer->setFrequency(record.buffer, static_cast<uint32_t>(rate + (frequency - 256) * (rate / 2) / 256));
}

// runFade derives the level from the time elapsed since fadeStart, so `from` must be the level at
// this moment.
void startFade(SoundRecord& record, int32_t from, int32_t target, int32_t step, int32_t timeMs) {
    record.fadeFrom = from;
    record.fadeTarget = target;
    record.fadeStep = step;
    record.fadeTime = timeMs;
    record.fadeStart = now();
}

// Level, fade settings and file name are kept, so a later play of the idle sound reads the same
// file again.
void unloadNow(SoundRecord& record) {
    if (record.buffer) sound.mixer->stop(record.buffer);
    releaseStreamBuffer(record);
    releaseSoundData(record);
    record.state = kSoundIdle;
    record.pauseTime = 0;
    record.passesDone = 0;
    record.position = 0;
}

// Starts an idle or loaded sound from its start position, fading in from silence.
int startPlaying(TaskNode* node, SoundRecord& record, int32_t fadeMs, SoundError playError) {
    // A sound whose passes ran out is idle but still holds its data, so only its stream buffer is
    // recreated; otherwise the file is opened again.
    if (record.buffer == 0) {
        const int result = record.holdsFile() ? createStreamBuffer(record) : openSound(node, record);
        if (result != 0) return result;
    }
    // A fresh play restarts the pass count and clears the previous play's per-pass loop and end
    // values and its pending silence.
    record.passesDone = 0;
    record.passesLeft = record.playCount;
    record.passEndMs = record.passLoopStartMs = 0;
    record.silenceBytes = 0;
    // Seeks to the start and fills the first half before the buffer plays.
    if (const int result = primeStream(record, record.startMs, kPlayOpenFailed); result != 0) return result;
    // Without a fade the sound starts at its level: its first moments must not be lost.
    record.level = fadeMs > 0 ? 0 : record.fadeTarget;
    // Volume, pan and frequency are set before play, so the first samples are heard with them.
    applyVolume(node);
    applyPan(record);
    applyFrequency(record);
    if (!sound.mixer->play(record.buffer)) return playError;
    // The fade always runs up from 0. For example, a target of 256 over 500 ms gives a step of 256
    // × 1024 / 500 = 524; with 0 ms, runFade finishes the change on its next pass.
    startFade(record, 0, record.fadeTarget, stepOf(record.fadeTarget, fadeMs), fadeMs);
    record.state = kSoundChanging;
    return 0;
}

// The node itself or any ancestor being paused or not audible keeps a sound from resuming.
bool pausedOrSilencedAbove(TaskNode* node) {
    for (; node; node = node->parent) {
        const SoundRecord* record = soundRecord(node);
        if (record && (record->paused || record->audible != 1)) return true;
    }
    return false;
}

// Pausing gives the buffer and the data back; the position is kept to resume from.
int pauseNode(TaskNode*, SoundRecord& record) {
    // Only a sound past loaded that is not already paused has a buffer to stop. Its position is
    // first brought up to the cursor, so resuming continues from where it was heard.
    if (record.state <= kSoundLoaded || record.pauseTime != 0) return 0;
    if (const int result = catchUpPosition(record, kPauseNoBuffer, kPauseCursorFailed); result != 0) return result;
    sound.mixer->stop(record.buffer);
    releaseStreamBuffer(record);
    releaseSoundData(record);
    // The max keeps the stamp non-zero, since 0 means not paused.
    record.pauseTime = std::max(now(), 1u);
    return 0;
}

int resumeNode(TaskNode* node, SoundRecord& record) {
    if (record.pauseTime == 0 || sound.globalSoundPause || pausedOrSilencedAbove(node)) return 0;
    // Converts the byte position back to ms for openSound and primeStream to seek to; primeStream
    // then recomputes the position from it.
    record.startMs = static_cast<int32_t>(record.bytesPerSecond ? record.position * 1000 / record.bytesPerSecond : 0);
    record.position = 0;
    if (const int result = openSound(node, record); result != 0) return result;
    if (const int result = primeStream(record, record.startMs, kPlayOpenFailed); result != 0) return result;
    if (record.buffer == 0) return kResumeNoBuffer;
    applyVolume(node);
    applyPan(record);
    applyFrequency(record);
    if (!sound.mixer->play(record.buffer)) return kResumeFailed;
    record.pauseTime = 0;
    return 0;
}

// Groups are skipped: only sounds are paused, and a group's own flag acts through
// pausedOrSilencedAbove.
int pauseOrResumeSubtree(TaskNode* node, bool pause) {
    return forEachInSubtree(node, [pause](TaskNode* n) {
        SoundRecord& record = *soundRecord(n);
        if (n->isGroup) return 0;
        return pause ? pauseNode(n, record) : resumeNode(n, record);
    });
}

// The operations: 1 done, 0 to be tried again on the next pass, or a negative error.
int operate(TaskNode* node, SoundQueueEntry& entry) {
    SoundRecord& record = *soundRecord(node);
    const int32_t value = entry.value;
    const bool idle = record.state == kSoundIdle;
    switch (entry.code) {
        case kOpLoad:
            // Loading over a sound that isn't idle unloads it and returns 0, so the entry stays at
            // the head and the load itself runs on the next pass.
            if (!idle) {
                unloadNow(record);
                return 0;
            }
            // A sound that played its passes out still holds its data.
            releaseStreamBuffer(record);
            releaseSoundData(record);
            record.fileName = entry.name;
            record.startMs = record.loopStartMs = record.endMs = 0;
            record.passEndMs = record.passLoopStartMs = 0;
            record.position = 0;
            record.passesLeft = record.playCount;
            record.pan = record.frequency = kCentre;
            record.halfInUse = 1;
            if (const int result = openSound(node, record); result != 0) return result;
            // The end defaults to the whole length, capped to fit an int32.
            record.endMs = static_cast<int32_t>(std::min<int64_t>(record.lengthMs, INT32_MAX));
            record.state = kSoundLoaded;
            return 1;
        case kOpPlay:
            switch (record.state) {
                case kSoundIdle:
                    // A sound that was never loaded has nothing to play, so the entry is simply
                    // done.
                    if (record.fileName.empty()) return 1;
                    if (const int result = startPlaying(node, record, value, kPlayFailed); result != 0) return result;
                    return 1;
                case kSoundLoaded:
                    if (const int result = startPlaying(node, record, value, kPlayLoadedFailed); result != 0)
                        return result;
                    return 1;
                case kSoundChanging:
                case kSoundPlaying: {
                    // Playing again re-aims the fade at the current target from the current level.
                    // The step is sized for the whole change from the last target, so `value` ms
                    // is the time for that full change: playing at 256 with a target of 64 over
                    // 1000 ms gives a step of -192 × 1024 / 1000 = -196.
                    const int32_t from = record.state == kSoundChanging ? record.previousTarget : record.level;
                    startFade(record, record.level, record.fadeTarget, stepOf(record.fadeTarget - from, value), value);
                    record.state = kSoundChanging;
                    return 1;
                }
                // A sound that is fading out is cut off at once.
                default: unloadNow(record); return 1;
            }
        case kOpPause:
            // The flag is stored on groups as well as sounds; 1 pauses everything below, and any
            // other value resumes.
            record.paused = static_cast<uint8_t>(value);
            if (const int result = pauseOrResumeSubtree(node, value == 1); result != 0) return result;
            return 1;
        case kOpStop:
            // Idle or loaded sounds have nothing to fade out.
            if (record.state < kSoundChanging) return 1;
            // As with play, the step covers the full drop from the previous target or level;
            // runFade unloads the sound once the level reaches 0.
            startFade(record, record.level, 0,
                      stepOf(-int64_t{record.state == kSoundChanging ? record.previousTarget : record.level}, value),
                      value);
            record.state = kSoundFadingOut;
            return 1;
        case kOpSetLevel:
            // Level, target and previous target are set together, so a later play or stop fades
            // from a consistent value.
            record.level = record.fadeTarget = record.previousTarget = value;
            applyVolume(node);
            return 1;
        case kOpSetTarget:
            // The target is only stored; the next play's fade uses it.
            record.previousTarget = record.fadeTarget;
            record.fadeTarget = value;
            return 1;
        case kOpPassesLeft:
            // These settings only count for a sound holding data; on an idle sound they are
            // dropped, and a load resets them.
            if (!idle) record.passesLeft = value;
            return 1;
        case kOpEnd:
            if (!idle) record.endMs = static_cast<int32_t>(std::min<int64_t>(value, record.lengthMs));
            return 1;
        case kOpStart:
            // A start or loop start at or past the length falls back to 0.
            if (!idle) record.startMs = value < record.lengthMs ? value : 0;
            return 1;
        case kOpLoopStart:
            if (!idle) record.loopStartMs = value < record.lengthMs ? value : 0;
            return 1;
        case kOpPan:
            record.pan = value;
            // Without a buffer the value is only stored, and it is applied when the sound starts.
            if (record.buffer) applyPan(record);
            return 1;
        case kOpFrequency:
            record.frequency = value;
            if (record.buffer) applyFrequency(record);
            return 1;
        case kOpUnload: unloadNow(record); return 1;
        // Other codes, such as the probe, do nothing.
        default: return 1;
    }
}

// Without a sound output the operations change nothing: every sound stays idle.
int drainQueue() {
    auto& queue = *sound.queue;
    while (sound.readIndex != sound.writeIndex) {
        SoundQueueEntry& entry = queue[size_t(sound.readIndex)];
        int result = 1;
        // Entries whose node was forgotten or has no record, or any entry when there is no mixer,
        // are marked done without effect, which still releases their waiters.
        if (entry.node && soundRecord(entry.node) && sound.mixer) result = operate(entry.node, entry);
        if (result < 0) return result;
        // A 0 leaves the entry at the head, keeping queue order, and it is tried again on the next
        // pass.
        if (result == 0) break;
        entry.done = 1;
        sound.readIndex = (sound.readIndex + 1) % kSoundQueueSize;
    }
    return 0;
}

// The fade of a changing or fading-out sound; one that pauses has its start moved on by the
// time spent paused.
int runFade(TaskNode* node, SoundRecord& record, uint32_t passTime, uint32_t sincePass) {
    // While paused, the fade's start moves on by the time since the last pass, so the fade resumes
    // where it stood instead of jumping.
    if (record.pauseTime != 0 || sound.globalSoundPause) {
        record.fadeStart += sincePass;
        return 0;
    }
    // From 0 towards 256 with a step of 524, after 250 ms the level is 250 × 524 / 1024 = 127.
    const int64_t elapsed = static_cast<uint32_t>(passTime - record.fadeStart);
    int64_t level = elapsed * record.fadeStep / 1024 + record.fadeFrom;
    // A change of no time is made at once, not one pass of the thread later.
    const bool reached =
        record.fadeTime <= 0 || (record.fadeStep >= 0 ? level >= record.fadeTarget : level <= record.fadeTarget);
    if (reached) {
        level = record.fadeTarget;
        record.fadeEndMark = passTime;
    }
    record.level = static_cast<int32_t>(level);
    applyVolume(node);
    if (!reached) return 0;
    // A finished change becomes steady play; a finished fade-out resets the levels to full for the
    // next play and unloads the sound.
    if (record.state == kSoundChanging) {
        record.state = kSoundPlaying;
    } else {
        record.level = record.fadeTarget = record.previousTarget = kFullLevel;
        record.fadeFrom = 0;
        unloadNow(record);
    }
    return 0;
}

int updateNode(TaskNode* node, uint32_t passTime, uint32_t sincePass) {
    SoundRecord& record = *soundRecord(node);
    // Only sounds that are changing, playing or fading out are updated.
    if (record.state < kSoundChanging) return 0;
    if (record.state != kSoundPlaying) {
        if (const int result = runFade(node, record, passTime, sincePass); result != 0) return result;
    }
    // The fade may just have unloaded the sound, and a paused sound has no buffer to follow.
    if (record.state < kSoundChanging || record.pauseTime != 0 || sound.globalSoundPause) return 0;
    bool stopped = false;
    // Once the last pass has ended the buffer is gone, so there is nothing to refill.
    if (const int result = trackPosition(record, &stopped); result != 0 || stopped) return result;
    return refillStream(record);
}

// Without run-in-background, an inactive window pauses all sound; inactivePause pauses it in
// either case. A missing window hook counts as active.
void followGlobalPause() {
    const bool inactive = interp.hooks.gameWindowActive && !interp.hooks.gameWindowActive();
    const uint8_t paused = interp.runInBackground ? interp.inactivePause : (interp.inactivePause || inactive);
    if (paused == sound.globalSoundPause) return;
    sound.globalSoundPause = paused;
    // The tree is walked only on a change; resuming still skips sounds held by their own or an
    // ancestor's flag.
    for (TaskNode* child = interp.soundRoot->firstChild; child; child = child->nextSibling)
        pauseOrResumeSubtree(child, paused != 0);
}

// Used when the thread ends, since no later pass would stop the sounds.
void silenceEverything() {
    forEachInSubtree(interp.soundRoot, [](TaskNode* node) {
        unloadNow(*soundRecord(node));
        return 0;
    });
}

bool queueEmpty() { return sound.readIndex == sound.writeIndex; }

// One turn of the sound thread: a pass, or the end when the game ends or a pass fails.
int32_t soundThreadTurn() {
    // The whole pass runs under the lock, so enqueues and waits never see a record half-updated.
    lock();
    sound.threadRunning = true;
    int result = 0;
    if (!interp.quitRequested) result = runSoundPass();
    const bool ending = interp.quitRequested || result < 0;
    if (ending) silenceEverything();
    const bool empty = queueEmpty();
    unlock();
    // The return is the wait before the next turn, or -1 once ending.
    if (!ending) return static_cast<int32_t>(empty ? kIdleSleepMs : kBusySleepMs);
    // A failed pass ends the game: the failure is noted, quit is requested and the error is shown,
    // all outside the lock.
    if (result < 0) {
        noteFailure(kExitScriptError);
        interp.quitRequested = 1;
        showSoundError(result);
    }
    lock();
    // This flag releases every waitUntil loop and makes a full queue report an error instead of
    // waiting.
    sound.threadFinished = true;
    unlock();
    return -1;
}

int createSilentRoot() {
    // openSound recognises kSilentOrderKey and builds a one-second silent WAV instead of reading a
    // file.
    TaskNode* node = createNode(interp.soundRoot, "ROOT", false, kSilentOrderKey);
    if (!node) return -1;
    auto record = std::make_unique<SoundRecord>();
    record->fileName.assign(1, ' ');
    record->kind = kSoundWav;
    node->state = std::move(record);
    // Level 2 is about -8429 hundredths of a dB; playCount stays 0, so the silence loops without
    // end.
    for (const auto& [code, value] : {std::pair{kOpSetLevel, 2}, {kOpLoad, 0}, {kOpPlay, 0}}) {
        if (enqueueSoundOp(node, code, value, " ") < 0) return -1;
    }
    return 0;
}

}  // namespace

// Level 256 gives 0, and each halving adds about -1204 (128 gives -1204, 64 gives -2408). Levels
// above 256 clamp to 0, and levels of 0 or below are silent.
int32_t levelToHundredthsDb(int32_t level) {
    if (level <= 0) return kSilentHundredthsDb;
    const double hundredths = 4000.0 * std::log10(level / 256.0);
    return static_cast<int32_t>(std::clamp(hundredths, double{kSilentHundredthsDb}, 0.0));
}

int32_t effectiveLevel(TaskNode* node) {
    const SoundRecord* record = soundRecord(node);
    // The tree's root has no record, counts as full level and ends the recursion.
    if (!record) return kFullLevel;
    const int64_t own = record->audible == 1 ? record->level : 0;
    // A sound at 128 under a group at 128 gives 128 × 128 / 256 = 64.
    return static_cast<int32_t>(own * effectiveLevel(node->parent) / 256);
}

int runSoundPass() {
    // On the first pass sincePass is 0, so no paused fade is shifted by time from before the
    // thread ran.
    const uint32_t passTime = now();
    const uint32_t sincePass = sound.lastPassTime ? passTime - sound.lastPassTime : 0;
    sound.lastPassTime = passTime;
    followGlobalPause();
    // The queue is drained first, so operations queued since the last pass count in this one.
    if (const int result = drainQueue(); result != 0) return result;
    if (!sound.mixer) return 0;
    return forEachInSubtree(interp.soundRoot, [&](TaskNode* node) { return updateNode(node, passTime, sincePass); });
}

int enqueueSoundOp(TaskNode* node, uint8_t code, int32_t value, const char* name) {
    for (;;) {
        lock();
        // One slot always stays empty so that full and empty can be told apart: at most 1023
        // entries wait.
        const int next = (sound.writeIndex + 1) % kSoundQueueSize;
        if (sound.queue && next != sound.readIndex) break;
        // A full queue: the script waits while the sound thread works through it.
        const bool draining = sound.queue && sound.threadStarted && !sound.threadFinished;
        unlock();
        // With no thread to drain the queue the wait would never end, so the overflow is reported
        // instead.
        if (!draining) return reportError(ErrorCode::TooManySoundOperations, Severity::Stop);
        // Sleeps outside the lock so the thread can take entries out.
        backend().sleepMs(1);
    }
    // The entry is written while the lock is still held, so the thread never sees it half-filled.
    const int index = sound.writeIndex;
    SoundQueueEntry& entry = (*sound.queue)[size_t(index)];
    entry.node = node;
    entry.code = code;
    entry.value = value;
    // Longer names are cut to fit the field, and a null name becomes empty.
    std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
    entry.done = 0;
    sound.writeIndex = (index + 1) % kSoundQueueSize;
    const int job = sound.threadJob;
    unlock();
    // The thread would otherwise sleep out its idle time first: a script that waits for the
    // operation would hold its frame up that long.
    backend().hurryClockJob(job);
    // The index lets waitForSoundOp watch this entry's done flag, which drainQueue sets.
    return index;
}

namespace {

// Checks the condition under the lock every millisecond, and also returns once the thread has
// finished or was never started.
template <typename Finished>
void waitUntil(Finished finished) {
    for (;;) {
        lock();
        const bool over = finished() || sound.threadFinished || !sound.threadStarted;
        unlock();
        if (over) return;
        backend().sleepMs(1);
    }
}

}  // namespace

void waitForSoundOp(int entry) {
    if (entry < 0) return;
    waitUntil([entry] { return (*sound.queue)[size_t(entry)].done != 0; });
}

void waitForSoundIdle(TaskNode* node) {
    // A sound becomes idle on unload, at the end of its last pass, or when a fade-out completes.
    waitUntil([node] { return soundRecord(node)->state == kSoundIdle; });
}

// Cleared entries stay in the queue and are consumed as done without touching the node.
void forgetSoundNode(TaskNode* node) {
    if (!sound.queue) return;
    for (SoundQueueEntry& entry : *sound.queue) {
        if (entry.node == node) entry.node = nullptr;
    }
}

// On failure, shows a fixed caption and message converted from UTF-8 to Shift-JIS, and returns 0.
int initSound() {
    std::string why;
    sound.mixer = backend().openAudio(&why);
    if (sound.mixer) return 1;
    showMessage(
        utf8ToSjis("サウンド初期化エラー").c_str(), "%s",
        utf8ToSjis(
            "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。")
            .c_str());
    return 0;
}

int startSoundEngine() {
    // The queue exists before the clock job starts, since every turn drains it.
    sound.queue = new std::array<SoundQueueEntry, kSoundQueueSize>();
    sound.readIndex = sound.writeIndex = 0;
    sound.threadStarted = true;
    sound.threadJob = backend().startClockJob(soundThreadTurn, kIdleSleepMs);
    // Without a mixer there is no silent root; operations are still marked done, without effect.
    if (sound.mixer && createSilentRoot() != 0) return -1;
    return 0;
}

void stopSoundEngine() {
    if (sound.threadStarted) {
        // With quit requested, the next turn silences everything and sets threadFinished, which is
        // all this never-true wait waits for.
        interp.quitRequested = 1;
        waitUntil([] { return false; });
        backend().waitClockJobs();
    }
    if (sound.mixer) backend().closeAudio();
    // Reset only after the thread is done, so no turn touches the freed queue.
    sound.reset();
}

}  // namespace qn
