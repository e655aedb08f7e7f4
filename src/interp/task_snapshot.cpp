/*
 * Turns a task's block, call and loop stacks, its text mark, its command index and its script name
 * into a text snapshot, and turns that text back into a task state. The text is an eight-byte
 * marker, then each stack as a two-letter depth followed by its entries, then the mark, the index
 * and a length-prefixed script name. SnapshotReader reads these fields in the order
 * writeTaskSnapshot wrote them, and records when it runs past the end instead of stopping, so one
 * check after the last read covers every field. The script is found again by name, not by number.
 */
#include "interp/task_snapshot.h"

#include <algorithm>
#include <string_view>

#include "base/shift_jis.h"
#include "interp/control_flow.h"
#include "interp/errors.h"
#include "interp/script_files.h"

namespace qn {

namespace {

// Every snapshot starts with these bytes, and restore rejects text without them as damaged data.
constexpr char kMarker[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// A stored name longer than this is cut to this length before the script lookup.
constexpr size_t kLongestScriptName = 262;

// A value of `letters` nibbles (2 for a byte, 4 for 16 bits, 8 for 32 bits).
void putNumber(std::string& out, uint32_t value, int letters) {
    // Bits above the requested letters are dropped. For example, putNumber(out, 0x2A, 2) writes
    // 'c' (2) and then 'k' (10).
    for (int shift = 4 * (letters - 1); shift >= 0; shift -= 4)
        out += static_cast<char>('a' + ((value >> shift) & 0xF));
}

class SnapshotReader {
public:
    explicit SnapshotReader(std::string_view text) : text_(text) {}

    bool failed() const { return failed_; }

    // Each letter contributes only the low 4 bits of its offset from 'a', so a stray character
    // gives a wrong value but no failure. For example, "ck" reads as 0x2A.
    uint32_t number(int letters) {
        // Checking by subtraction avoids overflow. Once a read comes up short, failed_ stays set
        // and 0 is returned.
        if (text_.size() - at_ < static_cast<size_t>(letters)) {
            failed_ = true;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < letters; ++i) value = value << 4 | (static_cast<uint8_t>(text_[at_++] - 'a') & 0xF);
        return value;
    }
    // Reinterprets 8 letters as two's complement, so negative indices written as uint32_t read
    // back unchanged.
    int32_t signedNumber() { return static_cast<int32_t>(number(8)); }

    std::string_view bytes(size_t count) {
        if (text_.size() - at_ < count) {
            failed_ = true;
            return {};
        }
        std::string_view part = text_.substr(at_, count);
        at_ += count;
        return part;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    bool failed_ = false;
};

// Returns the number of the first non-empty script name equal to `name` ignoring case, or -1.
int scriptNamed(std::string_view name) {
    const std::vector<std::string>& names = scriptFiles.scriptNames;
    for (size_t number = 0; number < names.size(); ++number) {
        if (!names[number].empty() && sjisEqualIgnoringCase(names[number], name)) return static_cast<int>(number);
    }
    return -1;
}

}  // namespace

std::string writeTaskSnapshot(ScriptContext& context) {
    std::string out(kMarker, sizeof kMarker);
    putNumber(out, context.blockDepth, 2);
    for (int d = 0; d < context.blockDepth; ++d) {
        const BlockEntry& entry = context.block(d);
        putNumber(out, entry.savedLoopDepth, 2);
        putNumber(out, static_cast<uint32_t>(entry.headIndex), 8);
        putNumber(out, static_cast<uint32_t>(entry.exitIndex), 8);
    }
    putNumber(out, context.callDepth, 2);
    for (int d = 0; d < context.callDepth; ++d) {
        const CallFrame& frame = context.frame(d);
        putNumber(out, frame.savedBlockDepth, 2);
        putNumber(out, frame.savedLoopDepth, 2);
        putNumber(out, static_cast<uint32_t>(frame.returnIndex), 8);
        // The four 'a' letters are a zero 16-bit field, which restore reads and ignores.
        out += "aaaa";
        putNumber(out, frame.returnScript, 4);
    }
    putNumber(out, context.loopDepth, 2);
    for (int d = 0; d < context.loopDepth; ++d) {
        const LoopEntry& entry = context.loop(d);
        putNumber(out, entry.savedBlockDepth, 2);
        putNumber(out, static_cast<uint32_t>(entry.bodyIndex), 8);
        putNumber(out, static_cast<uint32_t>(entry.endIndex), 8);
        putNumber(out, static_cast<uint32_t>(entry.counter), 8);
        putNumber(out, static_cast<uint32_t>(entry.limit), 8);
    }
    putNumber(out, static_cast<uint32_t>(context.textMark[0]), 8);
    putNumber(out, static_cast<uint32_t>(context.commandIndex), 8);
    // A script number outside the list writes a zero-length name.
    const std::string& name = context.scriptNumber < scriptFiles.scriptNames.size()
                                  ? scriptFiles.scriptNames[context.scriptNumber]
                                  : std::string();
    putNumber(out, static_cast<uint32_t>(name.size()), 8);
    out += name;
    return out;
}

// Entries are written into the context's stacks as they are read. The depths, text mark and
// position are set only after the script is entered and continueAt accepts the index. A failure
// partway through can therefore leave entries changed while the depths stay as before.
bool restoreTaskSnapshot(ScriptContext& context, const char* snapshot, size_t length, const char* commandName) {
    const std::string_view text(snapshot, length);
    auto damaged = [] {
        reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        return false;
    };
    if (text.size() < sizeof kMarker || !std::equal(kMarker, kMarker + sizeof kMarker, text.begin())) return damaged();
    SnapshotReader in(text.substr(sizeof kMarker));

    // Depths beyond the stacks cannot come from a snapshot the engine wrote.
    const uint32_t blockDepth = in.number(2);
    // A depth of kStackDepth or more is rejected before any entry at that depth is written.
    if (blockDepth >= kStackDepth) return damaged();
    for (uint32_t d = 0; d < blockDepth; ++d) {
        BlockEntry& entry = context.block(static_cast<int>(d));
        entry.savedLoopDepth = static_cast<uint8_t>(in.number(2));
        entry.headIndex = in.signedNumber();
        entry.exitIndex = in.signedNumber();
    }
    const uint32_t callDepth = in.number(2);
    if (callDepth >= kStackDepth) return damaged();
    for (uint32_t d = 0; d < callDepth; ++d) {
        CallFrame& frame = context.frame(static_cast<int>(d));
        frame.savedBlockDepth = static_cast<uint8_t>(in.number(2));
        frame.savedLoopDepth = static_cast<uint8_t>(in.number(2));
        frame.returnIndex = in.signedNumber();
        in.number(4);
        frame.returnScript = static_cast<uint16_t>(in.number(4));
        // Each return script must be the number of a loaded script.
        if (frame.returnScript >= scriptFiles.scripts.size()) return damaged();
    }
    const uint32_t loopDepth = in.number(2);
    if (loopDepth >= kStackDepth) return damaged();
    for (uint32_t d = 0; d < loopDepth; ++d) {
        LoopEntry& entry = context.loop(static_cast<int>(d));
        entry.savedBlockDepth = static_cast<uint8_t>(in.number(2));
        entry.bodyIndex = in.signedNumber();
        entry.endIndex = in.signedNumber();
        entry.counter = in.signedNumber();
        entry.limit = in.signedNumber();
    }
    const int32_t textMark = in.signedNumber();
    const int32_t commandIndex = in.signedNumber();
    const uint32_t nameLength = in.number(8);
    std::string_view name = in.bytes(nameLength);
    // This single check covers every read above, including a name shorter than its stored length.
    if (in.failed()) return damaged();
    name = name.substr(0, kLongestScriptName);

    const int script = scriptNamed(name);
    if (script < 0) {
        const std::string shown(name);
        reportScriptError(ErrorCode::NoSuchScript, Severity::Stop, commandName, shown.c_str());
        return false;
    }
    // The script is entered only when the context has no handler tables yet or is in another
    // script. continueAt then moves to the stored command index.
    if ((!context.handlerTables || script != context.scriptNumber) && !enterScript(context, script)) return false;
    if (!continueAt(context, commandIndex)) return false;
    // The depths are set last, so the entries restored above become live only after a successful
    // move.
    context.blockDepth = static_cast<uint8_t>(blockDepth);
    context.callDepth = static_cast<uint8_t>(callDepth);
    context.loopDepth = static_cast<uint8_t>(loopDepth);
    context.textMark[0] = textMark;
    return true;
}

}  // namespace qn
