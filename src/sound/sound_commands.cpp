#include "sound/sound_commands.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

constexpr int kSetSoundSlot = 89;
constexpr int kDeleteSoundSlot = 90;
constexpr int kReadSoundSlot = 91;

constexpr int kPathArgument = 0;
constexpr int kAudibleArgument = 1;
constexpr int kFileArgument = 2;
constexpr int kPlayArgument = 3;
constexpr int kPauseArgument = 4;
constexpr int kFadeArgument = 5;
constexpr int kPlayCountArgument = 9;
constexpr int kVolumeArgument = 10;
constexpr int kResultArgument = 23;
constexpr int kProbeSound = 1;

int64_t value(int k) { return args.argValue[args.position(k)]; }
int32_t value32(int k) { return static_cast<int32_t>(value(k)); }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

void lock() {
    if (interp.hooks.lock) interp.hooks.lock();
}
void unlock() {
    if (interp.hooks.unlock) interp.hooks.unlock();
}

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
    sound.node = findNode(interp.soundRoot, sound.path, sound.isGroup ? kFindGroup : kFindLeaf);
    return sound;
}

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
    if (!idle) {
        if (enqueueSoundOp(node, kOpUnload, 0) < 0) return -1;
        waitForSoundIdle(node);
    }
    const std::string name(text(kFileArgument));
    std::string found;
    uint8_t type = kTypeNone;
    const int probed = findMediaFile(name.c_str(), kProbeSound, found, type);
    if (probed < 0) return -1;
    if (probed == 1) {
        warnMissingFile("sound", name.c_str());
        return 1;
    }
    if (type != kTypeWav && type != kTypeOgg)
        return reportScriptError(ErrorCode::UnsupportedFileType, Severity::Stop,
                                 commandDefinitions.commandName(kSetSoundSlot), found.c_str());
    if (found.size() >= kSoundNameSize)
        return reportScriptError(ErrorCode::UnsupportedFileType, Severity::Stop,
                                 commandDefinitions.commandName(kSetSoundSlot), found.c_str());
    lock();
    record.kind = type == kTypeWav ? kSoundWav : kSoundOgg;
    unlock();
    return queueAndWait(node, kOpLoad, 0, found.c_str());
}

struct SimpleOperation {
    int argument;
    uint8_t code;
};

// Arguments that become one operation each, in the order they are queued.
constexpr SimpleOperation kPositionOperations[] = {{6, kOpStart}, {7, kOpLoopStart}, {8, kOpEnd}};
constexpr SimpleOperation kOutputOperations[] = {{11, kOpPan}, {12, kOpFrequency}, {13, kOpProbe}};

int queueGiven(TaskNode* node, const SimpleOperation* operations, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (args.given(operations[i].argument) &&
            enqueueSoundOp(node, operations[i].code, value32(operations[i].argument)) < 0)
            return -1;
    }
    return 0;
}

TaskNode* createSoundNode(const NamedSound& named) {
    lock();
    TaskNode* node = createNode(interp.soundRoot, named.path.c_str(), named.isGroup, 0);
    if (node) node->state = std::make_unique<SoundRecord>();
    unlock();
    return node;
}

}  // namespace

int setSoundCommand() {
    if (decodeArguments(kSetSoundSlot) != 0) return -1;
    const NamedSound named = findNamedSound();
    if (!named.ok) return -1;
    if (named.isGroup && args.given(kFileArgument))
        return reportScriptError(ErrorCode::SoundFileOnGroup, Severity::Stop,
                                 commandDefinitions.commandName(kSetSoundSlot));
    TaskNode* node = named.node;
    if (!node) {
        if (!named.isGroup && !args.given(kFileArgument)) return 0;
        node = createSoundNode(named);
        if (!node) return -1;
    }
    SoundRecord& record = *soundRecord(node);

    if (args.given(kFileArgument)) {
        const int loaded = loadSoundFile(node);
        if (loaded != 0) return loaded < 0 ? -1 : 0;
    }
    if (args.given(kAudibleArgument)) {
        lock();
        record.audible = static_cast<uint8_t>(value(kAudibleArgument));
        const int32_t level = record.level;
        unlock();
        if (enqueueSoundOp(node, kOpSetLevel, level) < 0) return -1;
    }
    if (queueGiven(node, kPositionOperations, std::size(kPositionOperations)) != 0) return -1;
    if (args.given(kPlayCountArgument)) {
        lock();
        record.playCount = value32(kPlayCountArgument);
        unlock();
        if (enqueueSoundOp(node, kOpPassesLeft, value32(kPlayCountArgument)) < 0) return -1;
    }
    if (queueGiven(node, kOutputOperations, std::size(kOutputOperations)) != 0) return -1;
    if (args.given(kVolumeArgument)) {
        const uint8_t code = args.given(kPlayArgument) ? kOpSetTarget : kOpSetLevel;
        if (enqueueSoundOp(node, code, value32(kVolumeArgument)) < 0) return -1;
    }
    const int32_t fade = args.given(kFadeArgument) ? value32(kFadeArgument) : 0;
    if (args.given(kPlayArgument)) {
        if (value(kPlayArgument) == 1) {
            if (queueAndWait(node, kOpPlay, fade) != 0) return -1;
        } else if (enqueueSoundOp(node, kOpStop, fade) < 0) {
            return -1;
        }
    }
    if (args.given(kPauseArgument) && queueAndWait(node, kOpPause, value(kPauseArgument) == 1 ? 1 : 0) != 0) return -1;
    return 0;
}

int deleteSoundCommand() {
    if (decodeArguments(kDeleteSoundSlot) != 0) return -1;
    const NamedSound named = findNamedSound();
    if (!named.ok) return -1;
    TaskNode* node = named.node;
    if (!node) return 0;
    // Everything below a group stops first, then the group goes with it.
    std::vector<TaskNode*> sounds{node};
    for (size_t i = 0; i < sounds.size(); ++i) {
        for (TaskNode* child = sounds[i]->firstChild; child; child = child->nextSibling) sounds.push_back(child);
    }
    for (auto it = sounds.rbegin(); it != sounds.rend(); ++it) {
        if ((*it)->isGroup) continue;
        if (enqueueSoundOp(*it, kOpUnload, 0) < 0) return -1;
        waitForSoundIdle(*it);
    }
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

struct SoundSelector {
    int argument;
    SoundField field;
};

// Amplitude of one channel of the frame at the play cursor: 0 .. 32768 for 16-bit samples,
// 0 .. 128 for 8-bit ones; -1 when it cannot be read.
int64_t amplitudeAt(const SoundRecord& record, int channel) {
    const PcmFormat& format = record.format;
    if (!record.buffer || !sound.mixer || !format.playable()) return -1;
    uint32_t cursor = 0;
    uint8_t frame[4] = {};
    if (!sound.mixer->playCursor(record.buffer, &cursor) ||
        !sound.mixer->read(record.buffer, cursor, frame, format.blockAlign()))
        return -1;
    if (format.channels == 1) channel = 0;
    if (format.bitsPerSample == 8) return std::abs(int{frame[channel]} - 128);
    return std::abs(int{static_cast<int16_t>(frame[2 * channel] | frame[2 * channel + 1] << 8)});
}

// Selectors 1 to 7: the first one given is the answer.
constexpr SoundSelector kExclusiveSelectors[] = {
    {1, [](const SoundRecord& r) -> int64_t { return r.kind != kSoundNone; }},
    {2, [](const SoundRecord& r) -> int64_t { return r.audible; }},
    {3, [](const SoundRecord& r) -> int64_t { return r.state >= kSoundChanging; }},
    {4, [](const SoundRecord& r) -> int64_t { return r.paused; }},
    {5, [](const SoundRecord& r) -> int64_t { return r.level; }},
    {6, [](const SoundRecord& r) -> int64_t { return r.pan; }},
    {7, [](const SoundRecord& r) -> int64_t { return r.frequency; }},
};

constexpr int kPositionSelector = 15;

// Without those, each of these given is written in turn (the file name, without a field, is a
// text). The same variable takes them all: the last one stays.
constexpr SoundSelector kListedSelectors[] = {
    {9, [](const SoundRecord& r) -> int64_t { return r.kind; }},
    {8, nullptr},
    {10, [](const SoundRecord& r) -> int64_t { return r.startMs; }},
    {11, [](const SoundRecord& r) -> int64_t { return r.loopStartMs; }},
    {12, [](const SoundRecord& r) -> int64_t { return r.endMs; }},
    {13, [](const SoundRecord& r) -> int64_t { return r.playCount; }},
    {14, [](const SoundRecord& r) -> int64_t { return r.passesDone; }},
    {kPositionSelector, [](const SoundRecord& r) -> int64_t { return r.position * 1000 / r.bytesPerSecond; }},
    {16, [](const SoundRecord& r) -> int64_t { return r.lengthMs; }},
    {17, [](const SoundRecord& r) -> int64_t { return r.format.channels; }},
    {18, [](const SoundRecord& r) -> int64_t { return r.format.bitsPerSample; }},
    {19, [](const SoundRecord& r) -> int64_t { return r.format.sampleRate; }},
    {20, [](const SoundRecord& r) { return amplitudeAt(r, 0); }},
    {21, [](const SoundRecord& r) { return amplitudeAt(r, 1); }},
    {22, [](const SoundRecord& r) -> int64_t { return r.dataForm; }},
};

struct Answer {
    int64_t number = 0;
    bool isText = false;
    std::string text;
};

// The answers the selectors given ask for, read from the record as it is now.
std::vector<Answer> answersFor(const SoundRecord& record) {
    for (const SoundSelector& selector : kExclusiveSelectors) {
        if (args.given(selector.argument)) return {Answer{selector.field(record), false, {}}};
    }
    std::vector<Answer> answers;
    for (const SoundSelector& selector : kListedSelectors) {
        if (!args.given(selector.argument)) continue;
        if (!selector.field) {
            answers.push_back(Answer{0, true, record.fileName});
        } else if (selector.argument == kPositionSelector && record.bytesPerSecond == 0) {
            answers.push_back(Answer{0, false, {}});  // no format yet: the variable is cleared
        } else {
            answers.push_back(Answer{selector.field(record), false, {}});
        }
    }
    return answers;
}

}  // namespace

int readSoundCommand() {
    if (decodeArguments(kReadSoundSlot) != 0) return -1;
    const int p = args.position(kResultArgument);
    const int32_t variable = args.argVariable[p];
    const int64_t element = args.argElement[p];
    const NamedSound named = findNamedSound();
    if (!named.ok) return -1;
    if (!named.node) {
        const bool isText = variables.isDefinedUser(variable) && variables[variable].type == kTypeText;
        const int result = isText ? setTextElement(variable, element, "", 0) : setIntElement(variable, element, 0);
        return result == 0 ? 0 : -1;
    }
    lock();
    const std::vector<Answer> answers = answersFor(*soundRecord(named.node));
    unlock();
    for (const Answer& answer : answers) {
        const int result = answer.isText ? setTextElement(variable, element, answer.text.data(),
                                                          static_cast<uint32_t>(answer.text.size()))
                                         : setIntElement(variable, element, answer.number);
        if (result != 0) return -1;
    }
    return 0;
}

void bindSoundCommands() {
    bindCommand(kSetSoundSlot, setSoundCommand);
    bindCommand(kDeleteSoundSlot, deleteSoundCommand);
    bindCommand(kReadSoundSlot, readSoundCommand);
}

}  // namespace qn
