/*
 * Implements the three sound commands. Each one decodes its arguments, resolves the path argument
 * against interp.soundPath and looks up a TaskNode under interp.soundRoot. Setting creates the
 * node when needed and turns each given argument into operations queued with enqueueSoundOp,
 * waiting only for load, unload, play and pause. Deleting unloads every sound below the node
 * before removing it, and reading copies answers out of the node's SoundRecord. SoundRecord fields
 * and the node tree are touched only between the optional lock and unlock hooks.
 */
#include "sound/sound_commands.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/command_numbers.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/missing_files.h"
#include "interp/run_loop.h"
#include "interp/variables.h"
#include "resource/file_pipeline.h"
#include "sound/sound_engine.h"

namespace qn {

namespace {

// The three commands name their sound alike.
constexpr int kPathArgument = command::sound::kPath;
// One kPathArgument serves all three commands only because their path arguments share a number;
// the build fails otherwise.
static_assert(command::sound_delete::kPath == kPathArgument && command::sound_get::kPath == kPathArgument);
constexpr int kProbeSound = 1;

// These helpers read the decoded argument at the slot args.position gives for argument k; value32
// truncates the value to 32 bits.
int64_t value(int k) { return args.argValue[args.position(k)]; }
int32_t value32(int k) { return static_cast<int32_t>(value(k)); }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// Either hook may be absent, and locking then does nothing.
void lock() {
    if (interp.hooks.lock) interp.hooks.lock();
}
void unlock() {
    if (interp.hooks.unlock) interp.hooks.unlock();
}

// The result of resolving the path argument: ok is false after a failed resolve, and node is null
// when no such sound or group exists yet.
struct NamedSound {
    bool ok = false;
    bool isGroup = false;
    std::string path;
    TaskNode* node = nullptr;
};

NamedSound findNamedSound() {
    NamedSound sound;
    const ResolvedPath resolved = resolvePath(text(kPathArgument), interp.soundPath, false);
    if (!resolved.ok) return sound;
    sound.ok = true;
    sound.isGroup = resolved.isGroup;
    sound.path = resolved.path;
    // The search is for a group or a leaf, as the resolved path says, so a group path does not
    // find a leaf of the same path.
    sound.node = findNode(interp.soundRoot, sound.path, sound.isGroup ? kFindGroup : kFindLeaf);
    return sound;
}

// Queues the operation, then waits on that entry with waitForSoundOp; it gives -1 only when
// queueing fails.
int queueAndWait(TaskNode* node, uint8_t code, int32_t value, const char* name = nullptr) {
    const int entry = enqueueSoundOp(node, code, value, name);
    if (entry < 0) return -1;
    waitForSoundOp(entry);
    return 0;
}

// The file argument: the node gives up what it plays, the name is looked up among the sounds,
// and the file is loaded. 1 when no such file exists (the command ends there).
int loadSoundFile(TaskNode* node) {
    SoundRecord& record = *soundRecord(node);
    lock();
    const bool idle = record.state == kSoundIdle;
    unlock();
    // The state is read under the lock, but the unload is queued and waited for outside it, so the
    // load below starts from an idle record.
    if (!idle) {
        if (enqueueSoundOp(node, kOpUnload, 0) < 0) return -1;
        waitForSoundIdle(node);
    }
    const std::string name(text(command::sound::kFile));
    std::string found;
    uint8_t type = kTypeNone;
    // A negative value from findMediaFile is a failure and 1 means nothing matched; otherwise
    // found and type name the file and its kind.
    const int probed = findMediaFile(name.c_str(), kProbeSound, found, type);
    if (probed < 0) return -1;
    // A missing file is only warned about; returning 1 makes setSoundCommand end with 0 and skip
    // the remaining arguments.
    if (probed == 1) {
        warnMissingFile("sound", name.c_str());
        return 1;
    }
    if (type != kTypeWav && type != kTypeOgg)
        return reportScriptError(ErrorCode::UnsupportedFileType, Severity::Stop,
                                 commandDefinitions.commandName(command::kSound), found.c_str());
    // A found name of kSoundNameSize bytes or more is refused with the same error as an
    // unsupported type.
    if (found.size() >= kSoundNameSize)
        return reportScriptError(ErrorCode::UnsupportedFileType, Severity::Stop,
                                 commandDefinitions.commandName(command::kSound), found.c_str());
    lock();
    // The kind is recorded under the lock before kOpLoad is queued with the found name.
    record.kind = type == kTypeWav ? kSoundWav : kSoundOgg;
    unlock();
    return queueAndWait(node, kOpLoad, 0, found.c_str());
}

// An argument whose value is queued, truncated to 32 bits, as a single operation with this code.
struct SimpleOperation {
    int argument;
    uint8_t code;
};

// Arguments that become one operation each, in the order they are queued.
constexpr SimpleOperation kPositionOperations[] = {{command::sound::kStartPosition, kOpStart},
                                                   {command::sound::kLoopPosition, kOpLoopStart},
                                                   {command::sound::kEndPosition, kOpEnd}};
constexpr SimpleOperation kOutputOperations[] = {
    {command::sound::kPan, kOpPan}, {command::sound::kFrequency, kOpFrequency}, {command::sound::kProbe, kOpProbe}};

// Stops at the first failed queueing; the operations queued before it stay queued.
int queueGiven(TaskNode* node, const SimpleOperation* operations, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (args.given(operations[i].argument) &&
            enqueueSoundOp(node, operations[i].code, value32(operations[i].argument)) < 0)
            return -1;
    }
    return 0;
}

// Creating the node and attaching a fresh SoundRecord happen under one lock, so a node is never
// found there without its record. It gives null when createNode fails.
TaskNode* createSoundNode(const NamedSound& named) {
    lock();
    TaskNode* node = createNode(interp.soundRoot, named.path.c_str(), named.isGroup, 0);
    if (node) node->state = std::make_unique<SoundRecord>();
    unlock();
    return node;
}

}  // namespace

int setSoundCommand() {
    if (decodeArguments(command::kSound) != 0) return -1;
    const NamedSound named = findNamedSound();
    if (!named.ok) return -1;
    // A group has no file of its own; naming one is a stopping error.
    if (named.isGroup && args.given(command::sound::kFile))
        return reportScriptError(ErrorCode::SoundFileOnGroup, Severity::Stop,
                                 commandDefinitions.commandName(command::kSound));
    TaskNode* node = named.node;
    if (!node) {
        // A missing leaf is created only when a file is given, and is otherwise ignored with 0; a
        // missing group is always created.
        if (!named.isGroup && !args.given(command::sound::kFile)) return 0;
        node = createSoundNode(named);
        if (!node) return -1;
    }
    SoundRecord& record = *soundRecord(node);

    if (args.given(command::sound::kFile)) {
        const int loaded = loadSoundFile(node);
        if (loaded != 0) return loaded < 0 ? -1 : 0;
    }
    // Changing audibility stores the flag and queues the stored level again as kOpSetLevel, read
    // under the same lock.
    if (args.given(command::sound::kAudible)) {
        lock();
        record.audible = static_cast<uint8_t>(value(command::sound::kAudible));
        const int32_t level = record.level;
        unlock();
        if (enqueueSoundOp(node, kOpSetLevel, level) < 0) return -1;
    }
    // The engine receives operations in this order: positions, play count, pan, frequency and
    // probe, volume, then play or stop, then pause.
    if (queueGiven(node, kPositionOperations, std::size(kPositionOperations)) != 0) return -1;
    if (args.given(command::sound::kPlayCount)) {
        lock();
        record.playCount = value32(command::sound::kPlayCount);
        unlock();
        // The play count is both kept in the record, where readSoundCommand reads it, and queued
        // as kOpPassesLeft.
        if (enqueueSoundOp(node, kOpPassesLeft, value32(command::sound::kPlayCount)) < 0) return -1;
    }
    if (queueGiven(node, kOutputOperations, std::size(kOutputOperations)) != 0) return -1;
    if (args.given(command::sound::kVolume)) {
        // With play given, the volume is queued as kOpSetTarget instead of kOpSetLevel.
        const uint8_t code = args.given(command::sound::kPlay) ? kOpSetTarget : kOpSetLevel;
        if (enqueueSoundOp(node, code, value32(command::sound::kVolume)) < 0) return -1;
    }
    // The fade defaults to 0 and goes with both play and stop.
    const int32_t fade = args.given(command::sound::kFade) ? value32(command::sound::kFade) : 0;
    if (args.given(command::sound::kPlay)) {
        // A play value of 1 waits for the engine, while any other value queues a stop without
        // waiting.
        if (value(command::sound::kPlay) == 1) {
            if (queueAndWait(node, kOpPlay, fade) != 0) return -1;
        } else if (enqueueSoundOp(node, kOpStop, fade) < 0) {
            return -1;
        }
    }
    // Pause also waits; every value other than 1 is queued as 0.
    if (args.given(command::sound::kPause) &&
        queueAndWait(node, kOpPause, value(command::sound::kPause) == 1 ? 1 : 0) != 0)
        return -1;
    return 0;
}

int deleteSoundCommand() {
    if (decodeArguments(command::kSoundDelete) != 0) return -1;
    const NamedSound named = findNamedSound();
    if (!named.ok) return -1;
    TaskNode* node = named.node;
    if (!node) return 0;
    // Everything below a group stops first, then the group goes with it.
    std::vector<TaskNode*> sounds{node};
    // Each node's children are appended after it, so every descendant lands after its parent. For
    // a group G with leaves a and b, the list is [G, a, b]; walking it backwards unloads b and
    // then a, and skips G.
    for (size_t i = 0; i < sounds.size(); ++i) {
        for (TaskNode* child = sounds[i]->firstChild; child; child = child->nextSibling) sounds.push_back(child);
    }
    for (auto it = sounds.rbegin(); it != sounds.rend(); ++it) {
        if ((*it)->isGroup) continue;
        if (enqueueSoundOp(*it, kOpUnload, 0) < 0) return -1;
        waitForSoundIdle(*it);
    }
    // Only once every sound has been unloaded are all the nodes forgotten and the top node
    // unlinked and destroyed, in one locked section.
    lock();
    for (TaskNode* n : sounds) forgetSoundNode(n);
    TaskNode* parent = node->parent;
    removeFromIndex(parent, node);
    unlinkNode(parent, node);
    destroyNode(node);
    unlock();
    return 0;
}

namespace {

using SoundField = int64_t (*)(const SoundRecord&);

// An argument number and the function that reads its answer from a record; a null field stands for
// the file name text.
struct SoundSelector {
    int argument;
    SoundField field;
};

// Amplitude of one channel of the frame at the play cursor: 0 .. 32768 for 16-bit samples,
// 0 .. 128 for 8-bit ones; -1 when it cannot be read.
int64_t amplitudeAt(const SoundRecord& record, int channel) {
    const PcmFormat& format = record.format;
    // Gives -1 when there is no buffer, no mixer, or a format that cannot be played, and also when
    // the cursor or the frame cannot be read.
    if (!record.buffer || !sound.mixer || !format.playable()) return -1;
    uint32_t cursor = 0;
    uint8_t frame[4] = {};
    if (!sound.mixer->playCursor(record.buffer, &cursor) ||
        !sound.mixer->read(record.buffer, cursor, frame, format.blockAlign()))
        return -1;
    // A mono sound answers both amplitude selectors from its one channel.
    if (format.channels == 1) channel = 0;
    // 8-bit samples are unsigned around 128: a byte of 0 gives 128 and a byte of 200 gives 72.
    if (format.bitsPerSample == 8) return std::abs(int{frame[channel]} - 128);
    // 16-bit samples are little-endian and signed; the bytes 0x00 0x80 make -32768, which gives
    // 32768, the top of the range.
    return std::abs(int{static_cast<int16_t>(frame[2 * channel] | frame[2 * channel + 1] << 8)});
}

// Selectors 1 to 7: the first one given is the answer.
constexpr SoundSelector kExclusiveSelectors[] = {
    {command::sound_get::kLoaded, [](const SoundRecord& r) -> int64_t { return r.kind != kSoundNone; }},
    {command::sound_get::kAudible, [](const SoundRecord& r) -> int64_t { return r.audible; }},
    {command::sound_get::kPlaying, [](const SoundRecord& r) -> int64_t { return r.state >= kSoundChanging; }},
    {command::sound_get::kPaused, [](const SoundRecord& r) -> int64_t { return r.paused; }},
    {command::sound_get::kLevel, [](const SoundRecord& r) -> int64_t { return r.level; }},
    {command::sound_get::kPan, [](const SoundRecord& r) -> int64_t { return r.pan; }},
    {command::sound_get::kFrequency, [](const SoundRecord& r) -> int64_t { return r.frequency; }},
};

// Without those, each of these given is written in turn (the file name, without a field, is a
// text). The same variable takes them all: the last one stays.
constexpr SoundSelector kListedSelectors[] = {
    {command::sound_get::kKind, [](const SoundRecord& r) -> int64_t { return r.kind; }},
    {command::sound_get::kFile, nullptr},
    {command::sound_get::kStartPosition, [](const SoundRecord& r) -> int64_t { return r.startMs; }},
    {command::sound_get::kLoopPosition, [](const SoundRecord& r) -> int64_t { return r.loopStartMs; }},
    {command::sound_get::kEndPosition, [](const SoundRecord& r) -> int64_t { return r.endMs; }},
    {command::sound_get::kPlayCount, [](const SoundRecord& r) -> int64_t { return r.playCount; }},
    {command::sound_get::kPasses, [](const SoundRecord& r) -> int64_t { return r.passesDone; }},
    {command::sound_get::kPosition,
     [](const SoundRecord& r) -> int64_t { return r.position * 1000 / r.bytesPerSecond; }},
    {command::sound_get::kLength, [](const SoundRecord& r) -> int64_t { return r.lengthMs; }},
    {command::sound_get::kChannels, [](const SoundRecord& r) -> int64_t { return r.format.channels; }},
    {command::sound_get::kBits, [](const SoundRecord& r) -> int64_t { return r.format.bitsPerSample; }},
    {command::sound_get::kRate, [](const SoundRecord& r) -> int64_t { return r.format.sampleRate; }},
    {command::sound_get::kAmplitude1, [](const SoundRecord& r) { return amplitudeAt(r, 0); }},
    {command::sound_get::kAmplitude2, [](const SoundRecord& r) { return amplitudeAt(r, 1); }},
    {command::sound_get::kDataForm, [](const SoundRecord& r) -> int64_t { return r.dataForm; }},
};

// One value to write: a number or, when isText, a text.
struct Answer {
    int64_t number = 0;
    bool isText = false;
    std::string text;
};

// The answers the selectors given ask for, read from the record as it is now.
std::vector<Answer> answersFor(const SoundRecord& record) {
    // The exclusive selectors are checked in table order and the first given one wins; the listed
    // ones are then not looked at.
    for (const SoundSelector& selector : kExclusiveSelectors) {
        if (args.given(selector.argument)) return {Answer{selector.field(record), false, {}}};
    }
    std::vector<Answer> answers;
    for (const SoundSelector& selector : kListedSelectors) {
        if (!args.given(selector.argument)) continue;
        if (!selector.field) {
            answers.push_back(Answer{0, true, record.fileName});
        } else if (selector.argument == command::sound_get::kPosition && record.bytesPerSecond == 0) {
            answers.push_back(Answer{0, false, {}});  // no format yet: the variable is cleared
        } else {
            answers.push_back(Answer{selector.field(record), false, {}});
        }
    }
    return answers;
}

}  // namespace

int readSoundCommand() {
    if (decodeArguments(command::kSoundGet) != 0) return -1;
    // The destination variable and element come from the slot of the var argument.
    const int p = args.position(command::sound_get::kVar);
    const int32_t variable = args.argVariable[p];
    const int64_t element = args.argElement[p];
    const NamedSound named = findNamedSound();
    if (!named.ok) return -1;
    // An unknown sound clears the destination: a defined text variable gets an empty text, and
    // anything else gets 0.
    if (!named.node) {
        const bool isText = variables.isDefinedUser(variable) && variables[variable].type == kTypeText;
        const int result = isText ? setTextElement(variable, element, "", 0) : setIntElement(variable, element, 0);
        return result == 0 ? 0 : -1;
    }
    // The answers are gathered under the lock and written afterwards, so the variable writes
    // happen outside it.
    lock();
    const std::vector<Answer> answers = answersFor(*soundRecord(named.node));
    unlock();
    // Writing stops at the first failure, and any answers written before it stay.
    for (const Answer& answer : answers) {
        const int result = answer.isText ? setTextElement(variable, element, answer.text.data(),
                                                          static_cast<uint32_t>(answer.text.size()))
                                         : setIntElement(variable, element, answer.number);
        if (result != 0) return -1;
    }
    return 0;
}

// Each command number is bound to its handler, so the run loop can dispatch it.
void bindSoundCommands() {
    bindCommand(command::kSound, setSoundCommand);
    bindCommand(command::kSoundDelete, deleteSoundCommand);
    bindCommand(command::kSoundGet, readSoundCommand);
}

}  // namespace qn
