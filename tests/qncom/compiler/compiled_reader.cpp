/*
 * Reads a map of compiled file names to bytes into a CompiledProject and records every
 * inconsistency it finds as a line of text in `problems`, without stopping at the first one. A
 * `Cursor` walks each file's fields in order and yields zeros once it runs past the end, so each
 * reader fills its records first and reports an overrun once at the end. `ProjectReader::run`
 * reads all files before checking anything, because the script checks look up command definitions,
 * labels and variables, and the label checks walk the decoded script commands. Byte code is split
 * into instructions by `decodeInstructions`, which the checks, `disassemble` and the
 * real-condition test all share.
 */
#include "qncom/compiler/compiled_reader.h"

#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/script_key.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

namespace qn::qncom::testing {
namespace {

// Every file's header must hold this value in its four bytes after the magic.
constexpr uint32_t kVersion = 555;
// The command table must have exactly this many entries, and a script command whose slot is this
// or more is rejected.
constexpr int kSlots = 121;
// Count of NUL-terminated texts that follow the command definitions in qnc.qbn.
constexpr int kSystemErrorTexts = 37;
// Variable numbers below this are system variables, which need a kept record; user variables start
// here, so the highest variable number may not be below 999.
constexpr int kFirstUser = 1000;

// Reads fields one after the other; running past the end sets `overrun` and yields zeros.
class Cursor {
public:
    // Holds a reference, so the byte vector must outlive the cursor.
    Cursor(const std::vector<uint8_t>& bytes, size_t pos) : bytes_(bytes), pos_(pos) {}

    // Compares the remaining length instead of adding `count` to `pos_`, so a huge count cannot
    // wrap around and pass.
    bool has(size_t count) const { return pos_ <= bytes_.size() && bytes_.size() - pos_ >= count; }
    // After the first overrun every later take also returns zeros and never moves the position, so
    // a reader can keep going and check `overrun` once.
    const uint8_t* take(size_t count) {
        if (overrun || !has(count)) {
            overrun = true;
            static const uint8_t zeros[256] = {};  // the longest field taken at once
            return zeros;
        }
        const uint8_t* at = bytes_.data() + pos_;
        pos_ += count;
        return at;
    }
    uint8_t u8() { return *take(1); }
    uint16_t u16() { return readU16(take(2)); }
    uint32_t u32() { return readU32(take(4)); }
    int32_t i32() { return readI32(take(4)); }
    int64_t i64() { return readI64(take(8)); }
    double f64() { return readF64(take(8)); }
    // Checks the length before taking, so a long count that does not fit returns an empty string
    // rather than copying from the 256-byte zero buffer.
    std::string text(size_t count) {
        if (!has(count)) {
            overrun = true;
            return {};
        }
        return std::string(reinterpret_cast<const char*>(take(count)), count);
    }
    // Returns the bytes up to but not including the NUL; if the file ends first, it returns what
    // it read and leaves `overrun` set.
    std::string terminated() {
        std::string out;
        while (!overrun) {
            uint8_t c = u8();
            if (overrun || c == 0) break;
            out += static_cast<char>(c);
        }
        return out;
    }
    // Gives an empty vector on overrun instead of copying from the zero buffer.
    std::vector<uint8_t> bytes(size_t count) {
        const uint8_t* at = take(count);
        return overrun ? std::vector<uint8_t>{} : std::vector<uint8_t>(at, at + count);
    }
    size_t pos() const { return pos_; }
    // Used by `finish` to tell that a layout was read completely but stopped short of the file's
    // end.
    bool atEnd() const { return pos_ == bytes_.size(); }

    bool overrun = false;

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_;
};

// Formats into a fixed buffer, so the result is cut at 511 characters.
std::string format(const char* pattern, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Fills the project it was given: each read method parses one file into `p_`, and each check
// method validates what was read, appending to `p_.problems`.
class ProjectReader {
public:
    ProjectReader(const CompiledFiles& files, CompiledProject& project) : files_(files), p_(project) {}
    void run();

private:
    const std::vector<uint8_t>* file(const std::string& name);
    void problem(std::string text) { p_.problems.push_back(std::move(text)); }
    void finish(const std::string& name, const Cursor& at);

    void readDefinitions();
    void readErrors();
    void readConfig();
    void readVariableTableSize();
    void readScriptList();
    void readLabels();
    void readVariables();
    void readScript(int number);

    void checkLabels();
    void checkVariables();
    void checkScript(int number);
    void checkRecordNames(const std::string& where, const CommandRead& command);
    void checkControlFlow(const std::string& where, int script, size_t index, int& textUnits);
    void checkRealAssignment(const std::string& where, const CommandRead& command);
    void checkParameters(const std::string& where, const CommandRead& command, int firstInt);
    void checkCode(const std::string& where, const std::vector<uint8_t>& code, bool allowEmpty);
    void checkVariableOperand(const std::string& where, char opcode, const std::vector<uint8_t>& operand,
                              int indexCount);

    const CompiledFiles& files_;
    CompiledProject& p_;
};

// Reports a missing file or one too short for its header and returns null; a wrong magic or
// version is reported but the bytes are still returned so that reading goes on.
const std::vector<uint8_t>* ProjectReader::file(const std::string& name) {
    auto found = files_.find(name);
    if (found == files_.end()) {
        problem("missing file " + name);
        return nullptr;
    }
    const std::vector<uint8_t>& bytes = found->second;
    // qnv.qbn stores its record count in two bytes, so its header is 10 bytes (magic, version,
    // count) against 12 for the four-byte counts elsewhere.
    bool shortCount = name == "qnv.qbn";
    if (bytes.size() < (shortCount ? 10u : 12u)) {
        problem(name + ": shorter than its header");
        return nullptr;
    }
    if (std::memcmp(bytes.data(), "QNBN", 4) != 0) problem(name + ": magic is not QNBN");
    if (readU32(bytes.data() + 4) != kVersion)
        problem(name + format(": version %u, not 555", readU32(bytes.data() + 4)));
    return &bytes;
}

// An overrun is reported instead of leftovers, since after one the position stops advancing and
// says nothing about the real length.
void ProjectReader::finish(const std::string& name, const Cursor& at) {
    if (at.overrun)
        problem(name + ": the layout runs past the end of the file");
    else if (!at.atEnd())
        problem(name + format(": bytes left over after the layout ends at %zu", at.pos()));
}

// Layout: count, a skipped word, then per command a terminated name, an argument count and per
// argument a terminated name, value type and check code; then the system error texts and a
// 256-byte key table.
void ProjectReader::readDefinitions() {
    const std::vector<uint8_t>* bytes = file("qnc.qbn");
    if (!bytes) return;
    Cursor at(*bytes, 8);
    uint32_t count = at.u32();
    at.u32();
    if (count != kSlots) problem(format("qnc.qbn: %u commands, not 121", count));
    // Reads as many commands as the file says even when the count is not 121, stopping at the
    // first overrun.
    for (uint32_t i = 0; i < count && !at.overrun; ++i) {
        CommandDefinitionRecord command;
        command.name = at.terminated();
        uint8_t arguments = at.u8();
        for (int k = 0; k < arguments && !at.overrun; ++k) {
            ArgumentDefinitionRecord argument;
            argument.name = at.terminated();
            argument.valueType = at.u8();
            argument.checkCode = at.u8();
            // A number no argument uses has no name and nothing to decode.
            if (argument.valueType > 3 ||
                (argument.name.empty() && (argument.valueType != 3 || argument.checkCode != 0)))
                problem(format("qnc.qbn: command %u argument %d has value type %u, check %u", i, k, argument.valueType,
                               argument.checkCode));
            command.arguments.push_back(std::move(argument));
        }
        p_.definitions.commands.push_back(std::move(command));
    }
    for (int i = 0; i < kSystemErrorTexts; ++i) p_.definitions.systemErrorTexts.push_back(at.terminated());
    // Returns the zero buffer on overrun, which is exactly 256 bytes long, so this copy stays
    // within it either way.
    const uint8_t* keys = at.take(256);
    std::memcpy(p_.definitions.keyTable.data(), keys, 256);
    finish("qnc.qbn", at);
}

void ProjectReader::readErrors() {
    const std::vector<uint8_t>* bytes = file("qne.qbn");
    if (!bytes) return;
    Cursor at(*bytes, 8);
    uint32_t count = at.u32();
    at.u32();
    // Too many rows is reported, but every row is still read.
    if (count > 256) problem(format("qne.qbn: %u rows, the table holds 256", count));
    std::set<int32_t> codes;
    // Each row is a signed code followed by its terminated text; a code seen before is reported as
    // a duplicate.
    for (uint32_t i = 0; i < count && !at.overrun; ++i) {
        ErrorRow row;
        row.code = at.i32();
        row.text = at.terminated();
        if (!codes.insert(row.code).second) problem(format("qne.qbn: code %d has two rows", row.code));
        p_.errorRows.push_back(std::move(row));
    }
    finish("qne.qbn", at);
}

void ProjectReader::readConfig() {
    const std::vector<uint8_t>* bytes = file("qncfg.qbn");
    if (!bytes) return;
    // Fields start at offset 16, so bytes 8 to 15 of the header are never read; a file shorter
    // than that shows up as an overrun in `finish`.
    Cursor at(*bytes, 16);
    ConfigFile& c = p_.config;
    c.width = at.i32();
    c.height = at.i32();
    c.displayOption = at.i32();
    for (uint8_t& code : c.imageOrder) code = at.u8();
    for (uint8_t& code : c.soundOrder) code = at.u8();
    // The pointers are listed in the file's field order, one signed 32-bit value each.
    for (int32_t* field : {&c.frameThread, &c.development, &c.sound, &c.resizable, &c.frame, &c.unused60,
                           &c.looseFirstUnpacked, &c.looseFirstPacked, &c.unused72})
        *field = at.i32();
    // The title is a two-byte length followed by that many bytes, with no terminator.
    c.title = at.text(at.u16());
    finish("qncfg.qbn", at);
}

void ProjectReader::readVariableTableSize() {
    const std::vector<uint8_t>* bytes = file("qnt.qbn");
    if (!bytes) return;
    Cursor at(*bytes, 8);
    p_.highestVariable = at.u32();
    p_.buildValue = at.i32();
    finish("qnt.qbn", at);
    // Checked after `finish`, so the range is reported even for a file whose layout was wrong; the
    // lowest value allowed, 999, means no user variables.
    if (p_.highestVariable < kFirstUser - 1 || p_.highestVariable > 65535)
        problem(format("qnt.qbn: highest variable number %u", p_.highestVariable));
}

void ProjectReader::readScriptList() {
    const std::vector<uint8_t>* bytes = file("qnt_list.qbn");
    if (!bytes) return;
    Cursor at(*bytes, 8);
    uint32_t count = at.u32();
    // Each record is a number, a four-byte length with that many name bytes, 16 unused bytes and a
    // value; the number must equal the record's index.
    for (uint32_t i = 0; i < count && !at.overrun; ++i) {
        ScriptListRecord record;
        record.number = at.u32();
        record.name = at.text(at.u32());
        std::memcpy(record.unused.data(), at.take(16), 16);
        record.value = at.u32();
        if (record.number != i) problem(format("qnt_list.qbn: record %u holds script number %u", i, record.number));
        p_.scriptList.push_back(std::move(record));
    }
    finish("qnt_list.qbn", at);
}

void ProjectReader::readLabels() {
    const std::vector<uint8_t>* bytes = file("qnl.qbn");
    if (!bytes) return;
    Cursor at(*bytes, 8);
    uint32_t count = at.u32();
    // The 256 bucket starts come before the labels and are checked later against the label hashes.
    for (uint32_t& start : p_.buckets) start = at.u32();
    for (uint32_t i = 0; i < count && !at.overrun; ++i) {
        LabelRecord label;
        // Each label is a one-byte name length and name, hash, command index, two-byte script
        // number and one byte each for block and loop depth.
        label.name = at.text(at.u8());
        label.hash = at.u32();
        label.commandIndex = at.u32();
        label.script = at.u16();
        label.blockDepth = at.u8();
        label.loopDepth = at.u8();
        p_.labels.push_back(std::move(label));
    }
    finish("qnl.qbn", at);
}

void ProjectReader::readVariables() {
    const std::vector<uint8_t>* bytes = file("qnv.qbn");
    if (!bytes) return;
    Cursor at(*bytes, 8);
    // The count is only two bytes here, matching the 10-byte header accepted by `file`.
    uint16_t count = at.u16();
    for (uint16_t i = 0; i < count && !at.overrun; ++i) {
        VariableDefinition v;
        v.scope = at.u8();
        v.group = at.u8();
        v.script = at.u16();
        v.number = at.u16();
        v.type = at.u8();
        uint8_t dims = at.u8();
        // Stops reading the file at once, so later variables are dropped and no leftover check is
        // made.
        if (dims > 8) {
            problem(format("qnv.qbn: variable %u has %u dimensions", v.number, dims));
            return;
        }
        for (int d = 0; d < dims; ++d) v.dims.push_back(at.i32());
        // The initial value depends on the type: type 3 is byte code with a two-byte length, type
        // 2 an eight-byte real, anything else an eight-byte integer.
        if (v.type == 3)
            v.textInitialCode = at.bytes(at.u16());
        else if (v.type == 2)
            v.realInitial = at.f64();
        else
            v.integerInitial = at.i64();
        p_.variables.push_back(std::move(v));
    }
    finish("qnv.qbn", at);
}

// `run` must resize `p_.scripts` first, since this indexes it by number.
void ProjectReader::readScript(int number) {
    // The number is padded to five digits, so script 7 is read from qnt00007.qbn.
    std::string name = format("qnt%05d.qbn", number);
    const std::vector<uint8_t>* bytes = file(name);
    if (!bytes) return;
    ScriptFile& script = p_.scripts[number];
    // The header is magic, version, command count, four section sizes and one more word, 32 bytes
    // in all.
    if (bytes->size() < 32) return problem(name + ": shorter than its 32-byte header");
    Cursor at(*bytes, 8);
    uint32_t count = at.u32();
    uint32_t sizes[4];
    for (uint32_t& size : sizes) size = at.u32();
    script.header28 = at.u32();
    // A mismatch is reported, but the sections are still split and unscrambled so they are kept;
    // commands are only decoded further down if both sizes fit.
    if (sizes[0] != 4ull * count || sizes[3] != 4ull * count)
        problem(name +
                format(": command and line sections are %u and %u bytes for %u commands", sizes[0], sizes[3], count));
    // Added in 64 bits so four 32-bit sizes cannot wrap; for 3 commands with sizes 12, 24, 10 and
    // 12 the file must be 32 + 58 = 90 bytes.
    if (uint64_t{32} + sizes[0] + sizes[1] + sizes[2] + sizes[3] != bytes->size())
        return problem(name +
                       format(": sections add up to %llu bytes, the file has %zu",
                              static_cast<unsigned long long>(uint64_t{32} + sizes[0] + sizes[1] + sizes[2] + sizes[3]),
                              bytes->size()));
    if (sizes[1] % 12 != 0) return problem(name + ": argument record section is not a whole number of records");
    const std::array<uint8_t, 4> key = scriptKey();
    std::vector<uint8_t>* sections[4] = {&script.commandSection, &script.recordSection, &script.dataSection,
                                         &script.lineSection};
    size_t pos = 32;
    // Each section is copied out and passed to `scrambleSection` on its own, starting right after
    // the header; the size check above keeps every copy inside the file.
    for (int s = 0; s < 4; ++s) {
        sections[s]->assign(bytes->begin() + static_cast<std::ptrdiff_t>(pos),
                            bytes->begin() + static_cast<std::ptrdiff_t>(pos + sizes[s]));
        scrambleSection(*sections[s], key);
        pos += sizes[s];
    }
    // Both sizes must fit before the command and line sections are indexed at four bytes per
    // command.
    if (sizes[0] != 4ull * count || sizes[3] != 4ull * count) return;

    size_t recordCount = script.recordSection.size() / 12;
    size_t nextRecord = 0;
    // A command entry holds the slot, its record count and a two-byte call shape; records are not
    // indexed per command but handed out in order, each command taking the next ones.
    for (uint32_t i = 0; i < count; ++i) {
        CommandRead command;
        const uint8_t* entry = script.commandSection.data() + 4 * i;
        command.slot = entry[0];
        command.callShape = readU16(entry + 2);
        command.line = readI32(script.lineSection.data() + 4 * i);
        for (int k = 0; k < entry[1]; ++k, ++nextRecord) {
            if (nextRecord >= recordCount)
                return problem(name + format(": command %u owns records beyond the section", i));
            const uint8_t* r = script.recordSection.data() + 12 * nextRecord;
            ArgumentRecordRead record;
            record.number = readU16(r);
            record.mode = r[2];
            record.op = r[3];
            record.length = readU32(r + 4);
            record.offset = readU32(r + 8);
            // The record's first four bytes as one word, which a text end compares against its
            // unit mark.
            record.firstWord = readU32(r);
            command.records.push_back(std::move(record));
        }
        script.commands.push_back(std::move(command));
    }
    // Every record in the section must belong to some command.
    if (nextRecord != recordCount)
        problem(name + format(": %zu records, the commands own %zu", recordCount, nextRecord));
}

// Records whose length field is not a byte-code length: jump targets, the unit mark of a text
// end, and the loop's unused first record.
bool carriesCode(uint8_t slot, size_t record) {
    // Returns false for records whose length field is not a byte-code length.
    switch (slot) {
        case kReadIf: return record == 0;
        case kReadElif: return record == 0;
        case kReadLoop: return record == 1;
        case kReadTextEnd: return false;
        default: return true;
    }
}

// Walks the commands in order, checking nesting, line order and each record's byte code, then
// hands each command to the name and control-flow checks; `textUnits` counts text ends across the
// whole script.
void ProjectReader::checkScript(int number) {
    ScriptFile& script = p_.scripts[number];
    std::string name = format("qnt%05d.qbn", number);
    // The word at header offset 28 must equal the script's own number.
    if (script.header28 != static_cast<uint32_t>(number))
        problem(name + format(": header offset 28 holds %u", script.header28));
    if (script.commands.empty()) return problem(name + ": no commands");
    int textUnits = 0;
    // Starting at 1 makes a first command with a line below 1 a problem.
    int32_t previousLine = 1;
    std::vector<uint8_t> open;  // the condition blocks and loops open before each command
    for (size_t i = 0; i < script.commands.size(); ++i) {
        CommandRead& command = script.commands[i];
        std::string where = name + format(" command %zu (slot %u, line %d)", i, command.slot, command.line);
        if (command.slot >= kSlots) {
            problem(where + ": slot beyond the command table");
            continue;
        }
        // Leave and the branch commands jump to the innermost block's end without touching
        // the loop stack, so no loop may be open inside that block.
        if ((command.slot == kReadLeave || command.slot == kReadElif) && (open.empty() || open.back() != kReadIf))
            problem(where + ": leaves the innermost condition block while a loop inside it is open");
        // Runs after the leave check, so an if is pushed only once its own command has been
        // checked.
        if (command.slot == kReadIf || command.slot == kReadLoop) open.push_back(command.slot);
        if ((command.slot == kReadEndIf || command.slot == kReadEndLoop) && !open.empty()) open.pop_back();
        // Lines may repeat but must never decrease.
        if (command.line < previousLine) problem(where + format(": line goes back from %d", previousLine));
        previousLine = command.line;
        for (size_t k = 0; k < command.records.size(); ++k) {
            ArgumentRecordRead& record = command.records[k];
            if (!carriesCode(command.slot, k)) continue;
            // Summed in 64 bits so a large offset plus length cannot wrap and pass.
            if (uint64_t{record.offset} + record.length > script.dataSection.size()) {
                problem(where + format(": record %zu reaches past the data section", k));
                continue;
            }
            record.code.assign(script.dataSection.begin() + record.offset,
                               script.dataSection.begin() + record.offset + record.length);
            // A text record's code is copied but not decoded as byte code.
            if (command.slot == kReadText) {
                if (record.mode != 0 || record.number != 0)
                    problem(where + ": the text record is not argument 0 in mode 0");
                continue;
            }
            if (record.mode < 1 || record.mode > 4) problem(where + format(": record %zu has mode %u", k, record.mode));
            checkCode(where + format(" record %zu", k), record.code, false);
        }
        // Both run on every command, including ones whose records reached past the data section
        // and so kept no code.
        checkRecordNames(where, command);
        checkControlFlow(where, number, i, textUnits);
    }
    // Even a script whose other checks failed must finish with a return that has no records.
    const CommandRead& last = script.commands.back();
    if (last.slot != kReadReturn || !last.records.empty())
        problem(name + ": does not end with a return without values");
}

void ProjectReader::checkRecordNames(const std::string& where, const CommandRead& command) {
    // Text ends are skipped, as are slots the definition table lacks, which happens when qnc.qbn
    // was missing or short.
    if (command.slot == kReadTextEnd || command.slot >= p_.definitions.commands.size()) return;
    const CommandDefinitionRecord& definition = p_.definitions.commands[command.slot];
    std::set<uint16_t> seen;
    for (const ArgumentRecordRead& record : command.records) {
        // A record number must point to a named argument of the command's definition; nameless
        // entries count as undefined.
        if (record.number >= definition.arguments.size() || definition.arguments[record.number].name.empty())
            problem(where + format(": argument %u is not defined for '%s'", record.number, definition.name.c_str()));
        if (!seen.insert(record.number).second) problem(where + format(": argument %u given twice", record.number));
    }
}

// Checks the records each control command needs and its jump targets, which are command indexes
// stored in record length fields.
void ProjectReader::checkControlFlow(const std::string& where, int script, size_t index, int& textUnits) {
    const std::vector<CommandRead>& commands = p_.scripts[script].commands;
    const CommandRead& command = commands[index];
    // Yields -1 for an index outside the script, so it never matches a real slot.
    auto slotAt = [&](uint32_t target) { return target < commands.size() ? commands[target].slot : -1; };
    // True only when the records carry exactly these numbers in this order.
    auto numbered = [&](std::initializer_list<uint16_t> numbers) {
        if (command.records.size() != numbers.size()) return false;
        size_t k = 0;
        for (uint16_t number : numbers)
            if (command.records[k++].number != number) return false;
        return true;
    };
    // A target must be a later command of the given slot; when zero is allowed it means no target.
    auto checkTarget = [&](const char* which, uint32_t target, int slot, bool zeroAllowed) {
        if (zeroAllowed && target == 0) return;
        if (target <= index || slotAt(target) != slot)
            problem(where + format(": target %s = %u is not a later slot %d command", which, target, slot));
    };
    // Conditions are taken with evalInteger, which truncates a real: a real condition must end
    // in an operator that yields 0 or 1, or 0.5 would count as false.
    if ((command.slot == kReadIf || command.slot == kReadElif) && !command.records.empty() &&
        (command.records[0].mode == 2 || command.records[0].mode == 4)) {
        std::vector<Instruction> instructions;
        std::string ignored;
        if (decodeInstructions(command.records[0].code, instructions, ignored) && !instructions.empty() &&
            std::string_view("=!<>ZS&|").find(instructions.back().opcode) == std::string_view::npos)
            problem(where + ": a real condition is truncated to an integer");
    }
    switch (command.slot) {
        case kReadSet: checkRealAssignment(where, command); break;
        case kReadTextValue:
            // The value command appends integers, reals and texts of modes 1 to 3 and nothing else.
            if (command.records.size() != 1 || command.records[0].mode < 1 || command.records[0].mode > 3)
                problem(where + ": a value for the message needs one record of mode 1, 2 or 3");
            break;
        case kReadIf:
            if (!numbered({0, 1, 2})) return problem(where + ": an if needs records 0, 1, 2");
            checkTarget("A", command.records[1].length, kReadElif, true);
            checkTarget("B", command.records[2].length, kReadEndIf, false);
            // Target A is the next elif and must come before the end-if at target B, unless it is
            // zero.
            if (command.records[1].length >= command.records[2].length && command.records[1].length != 0)
                problem(where + ": target A lies beyond target B");
            break;
        case kReadElif:
            // An elif without records is accepted as is.
            if (command.records.empty()) break;
            if (!numbered({0, 1})) return problem(where + ": an elif needs records 0 and 1");
            checkTarget("A", command.records[1].length, kReadElif, true);
            break;
        case kReadLoop:
            if (!numbered({0, 1, 2})) return problem(where + ": a loop needs records 0, 1, 2");
            if (command.records[0].length != 0) problem(where + ": the loop's first record is not empty");
            checkTarget("B", command.records[2].length, kReadEndLoop, false);
            break;
        case kReadTextEnd: {
            if (command.records.size() != 1) return problem(where + ": a text end needs one record");
            // The mark is the script number in the high 16 bits plus a running count: script 2's
            // third text end expects 0x20003.
            uint32_t mark = (static_cast<uint32_t>(script) << 16) + static_cast<uint32_t>(++textUnits);
            if (command.records[0].firstWord != mark)
                problem(where + format(": unit mark %#x, expected %#x", command.records[0].firstWord, mark));
            if (static_cast<int32_t>(command.records[0].length) != command.line)
                problem(where + ": the mark's line is not the command's");
            break;
        }
        case kReadText:
            if (command.records.size() != 1) problem(where + ": a text command needs one record");
            break;
        case kReadJump:
        case kReadCall: {
            if (command.records.empty() || command.records[0].number != 0) return problem(where + ": no label record");
            if (command.records[0].mode != 3) problem(where + ": the label record is not in mode 3");
            std::vector<Instruction> instructions;
            std::string ignored;
            // A constant label name must name a label of the project.
            if (decodeInstructions(command.records[0].code, instructions, ignored) && instructions.size() == 1 &&
                instructions[0].opcode == 'M' && instructions[0].operand.size() >= 2) {
                // Drops the delimiter at each end of the constant, so an operand `"abc"` names the
                // label abc.
                std::string name(instructions[0].operand.begin() + 1, instructions[0].operand.end() - 1);
                if (!p_.findLabel(name)) problem(where + ": label '" + name + "' does not exist");
            }
            // A call's parameters start at 1 because record 0 is the label; a return's start at 0.
            if (command.slot == kReadCall) checkParameters(where, command, 1);
            break;
        }
        case kReadReturn: checkParameters(where, command, 0); break;
        default: break;
    }
}

// The run time evaluates the value of an assignment to a real variable with real arithmetic
// whatever the record's mode, and there %, &, | and ^ leave their left value unchanged.
void ProjectReader::checkRealAssignment(const std::string& where, const CommandRead& command) {
    // Record 0 is the target and record 1 the value; a decoding failure below is left for
    // `checkCode` to report.
    if (command.records.size() != 2) return problem(where + ": an assignment needs a target and a value");
    std::vector<Instruction> target, value;
    std::string ignored;
    if (!decodeInstructions(command.records[0].code, target, ignored) || target.empty() ||
        !decodeInstructions(command.records[1].code, value, ignored))
        return;
    const std::vector<uint8_t>& operand = target[0].operand;
    // The operand is three bytes for these opcodes, as `decodeInstructions` requires, so the
    // prefix byte and the two-byte number are always present.
    if (std::string_view("HVv").find(target[0].opcode) == std::string_view::npos || operand[0] != 0) return;
    const VariableDefinition* variable = p_.findVariable(readU16(operand.data() + 1));
    if (!variable || variable->number < kFirstUser || variable->type != 2) return;
    // V opens an index list and ) closes it; operators inside the indexes are not reported.
    int indexDepth = 0;
    for (const Instruction& in : value) {
        indexDepth += in.opcode == 'V' ? 1 : in.opcode == ')' ? -1 : 0;
        if (indexDepth == 0 && std::string_view("%AO^").find(in.opcode) != std::string_view::npos)
            return problem(where + format(": operator %c in a value the run time computes with reals", in.opcode));
    }
}

// Parameters (a call: integers from 1, reals from 17, texts from 33; a return: from 0, 16, 32)
// are numbered in the order written within each kind, and the shape counts them.
void ProjectReader::checkParameters(const std::string& where, const CommandRead& command, int firstInt) {
    int counts[3] = {0, 0, 0};
    int firstOf[3] = {firstInt, firstInt + 16, firstInt + 32};
    for (const ArgumentRecordRead& record : command.records) {
        if (command.slot == kReadCall && record.number == 0) continue;
        // Kinds are 16 numbers wide: a call's number 18 is (18 - 1) / 16 = kind 1, a real, and
        // must be 17 plus the reals already seen; a call's number 49 gives kind 3 and is rejected.
        int kind = (record.number - firstInt) / 16;
        if (record.number < firstInt || kind > 2)
            return problem(where + format(": parameter number %u", record.number));
        if (record.number != firstOf[kind] + counts[kind])
            problem(where + format(": parameter %u out of order", record.number));
        ++counts[kind];
    }
    // The counts decoded from the call shape must match the records kind by kind.
    CallCounts shape = callCounts(command.callShape);
    if (shape.ints != counts[0] || shape.reals != counts[1] || shape.texts != counts[2])
        problem(where + format(": shape %#x says %d/%d/%d, records give %d/%d/%d", command.callShape, shape.ints,
                               shape.reals, shape.texts, counts[0], counts[1], counts[2]));
}

// Returns the fixed operand length of an opcode, -1 for the text constant whose operand is
// variable (at least its two delimiters), and -2 for a byte the evaluator does not know.
int operandLength(char opcode) {
    switch (opcode) {
        case 'B': return 1;
        case 'W': return 2;
        case 'I': return 4;
        case 'L':
        case 'F': return 8;
        case 'H':
        case 'V':
        case 'v': return 3;
        case 'M': return -1;  // variable
        default: return std::string_view("),Rsi+-*/%AO^&|=!><ZS").find(opcode) != std::string_view::npos ? 0 : -2;
    }
}

// True for a Shift JIS lead byte, whose following byte belongs to the same character.
bool isLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Walks the byte code as the evaluator's value stack would and checks every operand.
void ProjectReader::checkCode(const std::string& where, const std::vector<uint8_t>& code, bool allowEmpty) {
    // Empty code is allowed only where the caller says so, as for a text variable's initial value.
    if (code.empty()) {
        if (!allowEmpty) problem(where + ": empty byte code");
        return;
    }
    std::vector<Instruction> instructions;
    std::string reason;
    if (!decodeInstructions(code, instructions, reason)) return problem(where + ": " + reason);
    // An index list in progress: the stack depth before its variable, the commas seen so far and
    // the variable's operand for the final dimension check.
    struct Open {
        int base;  // stack depth of the placeholder
        int commas;
        std::vector<uint8_t> operand;
    };
    std::vector<Open> open;
    int depth = 0;
    for (const Instruction& in : instructions) {
        switch (in.opcode) {
            case 'M': {
                const std::vector<uint8_t>& t = in.operand;
                uint8_t delimiter = t[0];
                size_t i = 1;
                // Skips two bytes after a lead byte or backslash, except when that would jump onto
                // the last byte; for `"a\"b"` the escaped quote is stepped over and the scan stops
                // at index 5, the last byte.
                while (i < t.size() && t[i] != delimiter)
                    i += (isLead(t[i]) || t[i] == '\\') && i + 1 < t.size() - 1 ? 2 : 1;
                // The delimiter itself may not be a lead byte, and the first unescaped delimiter
                // must be the operand's last byte.
                if (isLead(delimiter) || i != t.size() - 1)
                    problem(where + ": text constant not closed by its delimiter at its end");
                ++depth;
                break;
            }
            case 'B':
            case 'W':
            case 'I':
            case 'L':
            case 'F': ++depth; break;
            case 'H':
            case 'v':
                checkVariableOperand(where, in.opcode, in.operand, -1);
                ++depth;
                break;
            case 'V':
                // Pushes a placeholder for the variable's value; the indexes go above it.
                open.push_back({depth, 0, in.operand});
                ++depth;
                break;
            case ',':
                if (open.empty() || depth != open.back().base + 2 + open.back().commas)
                    return problem(where + ": ',' outside an index list");
                ++open.back().commas;
                break;
            case ')':
                if (open.empty() || depth != open.back().base + 2 + open.back().commas)
                    return problem(where + ": unbalanced ')'");
                // The comma count plus one is the number of indexes given, checked against the
                // variable's dimensions.
                checkVariableOperand(where, 'V', open.back().operand, open.back().commas + 1);
                // The indexes are consumed and only the indexed value remains above the base.
                depth = open.back().base + 1;
                open.pop_back();
                break;
            case 'R':
            case 's':
            case 'i':
                if (depth < 1) return problem(where + ": unary operator on an empty stack");
                break;
            default:
                // Every opcode not handled above is taken as a binary operator: it needs two
                // values and leaves one.
                if (depth < 2) return problem(where + format(": operator %c needs two values", in.opcode));
                --depth;
                break;
        }
    }
    // Well-formed code closes every index list and leaves exactly one value.
    if (!open.empty() || depth != 1) problem(where + format(": byte code leaves %d values", depth));
}

// `indexCount` is -1 where no index list applies, and then the dimensions are not compared.
void ProjectReader::checkVariableOperand(const std::string& where, char opcode, const std::vector<uint8_t>& operand,
                                         int indexCount) {
    // The operand is three bytes, guaranteed by `decodeInstructions`: a prefix byte, then the
    // variable number.
    uint8_t prefix = operand[0];
    int number = readU16(operand.data() + 1);
    if (prefix != 0 && prefix != '`' && prefix != '#') problem(where + format(": prefix byte %u", prefix));
    // A system variable needs a kept (scope 3) record but is not checked against the highest
    // number or its dimensions.
    if (number < kFirstUser) {
        const VariableDefinition* v = p_.findVariable(number);
        if (!v || v->scope != 3) problem(where + format(": system variable %d has no record", number));
        return;
    }
    if (static_cast<uint32_t>(number) > p_.highestVariable)
        return problem(where + format(": variable %d beyond the highest %u", number, p_.highestVariable));
    const VariableDefinition* v = p_.findVariable(number);
    // A user variable with no record passes unless it is beyond the highest number.
    if (opcode == 'V' && v && indexCount != static_cast<int>(v->dims.size()))
        problem(where + format(": %d indices for variable %d of %zu dimensions", indexCount, number, v->dims.size()));
}

// Checks names, hashes, sort order and targets of each label, recomputes its depths from the
// commands before it, then checks the 256 buckets against the hashes.
void ProjectReader::checkLabels() {
    std::set<std::string> names;
    for (size_t i = 0; i < p_.labels.size(); ++i) {
        const LabelRecord& label = p_.labels[i];
        std::string where = "qnl.qbn label '" + label.name + "'";
        if (!names.insert(label.name).second) problem(where + ": defined twice");
        // The stored hash must be `murmurHash2` of the name's bytes.
        if (label.hash != murmurHash2(label.name.data(), label.name.size())) problem(where + ": wrong hash");
        // Labels must be sorted by hash, which the bucket check below relies on.
        if (i > 0 && label.hash < p_.labels[i - 1].hash) problem(where + ": not sorted by hash");
        if (label.script >= p_.scripts.size() || label.commandIndex >= p_.scripts[label.script].commands.size()) {
            problem(where + format(": script %u command %u does not exist", label.script, label.commandIndex));
            continue;
        }
        // The depths are those of the blocks and loops open before the labelled command.
        int block = 0, loop = 0;
        // Counts if/end-if and loop/end-loop commands before the label, so a label right after an
        // if has block depth 1.
        const std::vector<CommandRead>& commands = p_.scripts[label.script].commands;
        for (uint32_t c = 0; c < label.commandIndex; ++c) {
            block += commands[c].slot == kReadIf ? 1 : commands[c].slot == kReadEndIf ? -1 : 0;
            loop += commands[c].slot == kReadLoop ? 1 : commands[c].slot == kReadEndLoop ? -1 : 0;
        }
        if (label.blockDepth != block || label.loopDepth != loop)
            problem(where + format(": depths %u/%u, the commands before it give %d/%d", label.blockDepth,
                                   label.loopDepth, block, loop));
    }
    // Bucket b holds the index of the first label whose top hash byte is b or more: for top bytes
    // 0, 0, 5, bucket 0 is 0, buckets 1 to 5 are 2 and buckets 6 to 255 are 3.
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t first = 0;
        while (first < p_.labels.size() && (p_.labels[first].hash >> 24) < b) ++first;
        if (p_.buckets[b] != first) problem(format("qnl.qbn: bucket %u starts at %u, not %u", b, p_.buckets[b], first));
    }
}

// Checks each variable record's fields, its element count, the order of system and user numbers
// and any initial text code.
void ProjectReader::checkVariables() {
    std::set<int> numbers;
    // Tracks the last user number seen; it starts below 1000 so the first user variable always
    // passes.
    int previousUser = kFirstUser - 1;
    for (const VariableDefinition& v : p_.variables) {
        std::string where = format("qnv.qbn variable %u", v.number);
        if (!numbers.insert(v.number).second) problem(where + ": defined twice");
        if (v.scope < 1 || v.scope > 3 || v.group < 1 || v.group > 4 || v.type < 1 || v.type > 3)
            problem(where + format(": scope %u group %u type %u", v.scope, v.group, v.type));
        if (v.number > p_.highestVariable) problem(where + ": beyond the highest variable number");
        if (v.scope == 2 && v.script >= p_.scripts.size()) problem(where + ": local to a script that does not exist");
        int64_t elements = 1;
        // A dimension below 1 makes the count 0, and the product is capped at 4000001 so it cannot
        // overflow: dimensions 3000 and 2000 give 4000001 and are reported.
        for (int32_t size : v.dims) elements = size < 1 ? 0 : std::min<int64_t>(elements * size, 4000001);
        if (elements < 1 || elements > 4000000) problem(where + ": element count outside 1..4000000");
        // System variables must all come before the first user variable and must be kept (scope
        // 3).
        if (v.number < kFirstUser) {
            if (previousUser >= kFirstUser) problem(where + ": system variable after the user variables");
            if (v.scope != 3) problem(where + ": a system variable record is not kept");
        } else {
            if (v.number <= previousUser) problem(where + ": user variables out of number order");
            previousUser = v.number;
        }
        // An empty initial text is allowed.
        if (v.type == 3) checkCode(where + " initial text", v.textInitialCode, true);
    }
}

// Reads every file first, then checks: script checks need the definitions, labels and variables,
// and label checks need every script's decoded commands.
void ProjectReader::run() {
    readDefinitions();
    readErrors();
    readConfig();
    readVariableTableSize();
    readScriptList();
    readLabels();
    readVariables();
    // The script list decides how many script files are read, so its count must be known before
    // `readScript` indexes `p_.scripts`.
    p_.scripts.resize(p_.scriptList.size());
    for (size_t s = 0; s < p_.scripts.size(); ++s) readScript(static_cast<int>(s));
    // Any script file named with a number past the list is reported, since it is never read.
    for (const auto& [name, bytes] : files_) {
        unsigned number = 0;
        if (std::sscanf(name.c_str(), "qnt%05u.qbn", &number) == 1 && number >= p_.scripts.size())
            problem(name + ": a script file beyond the script list");
    }
    for (size_t s = 0; s < p_.scripts.size(); ++s) checkScript(static_cast<int>(s));
    checkLabels();
    checkVariables();
}

}  // namespace

// Linear search by exact bytes; the first label with the name wins.
const LabelRecord* CompiledProject::findLabel(const std::string& sjisName) const {
    for (const LabelRecord& label : labels)
        if (label.name == sjisName) return &label;
    return nullptr;
}

// Linear search; returns the first record with the number, or null.
const VariableDefinition* CompiledProject::findVariable(int number) const {
    for (const VariableDefinition& v : variables)
        if (v.number == number) return &v;
    return nullptr;
}

// The project is returned even when reading failed part way; callers find out through `problems`.
CompiledProject readCompiledProject(const CompiledFiles& files) {
    CompiledProject project;
    ProjectReader(files, project).run();
    return project;
}

// Each instruction is an opcode byte, a two-byte operand length and the operand; `out` is cleared
// first and on failure keeps the instructions decoded before the bad one. For example, 'I' with
// length 4 takes seven bytes.
bool decodeInstructions(const std::vector<uint8_t>& code, std::vector<Instruction>& out, std::string& problem) {
    out.clear();
    size_t pos = 0;
    while (pos < code.size()) {
        // Three bytes are needed for the opcode and length before anything else is read.
        if (code.size() - pos < 3) {
            problem = format("instruction at %zu cut short", pos);
            return false;
        }
        char opcode = static_cast<char>(code[pos]);
        size_t length = readU16(code.data() + pos + 1);
        int expected = operandLength(opcode);
        if (expected == -2) {
            problem = format("opcode 0x%02x at %zu is not an evaluator opcode", code[pos], pos);
            return false;
        }
        // Fixed-length opcodes must state exactly their length, and a text constant needs room for
        // both delimiters.
        if ((expected >= 0 && length != static_cast<size_t>(expected)) || (expected == -1 && length < 2)) {
            problem = format("opcode %c at %zu has a %zu-byte operand", opcode, pos, length);
            return false;
        }
        // Compared as remaining bytes so a large length cannot overflow the position.
        if (code.size() - pos - 3 < length) {
            problem = format("operand of %c at %zu runs past the end", opcode, pos);
            return false;
        }
        out.push_back({opcode, std::vector<uint8_t>(code.begin() + pos + 3, code.begin() + pos + 3 + length)});
        pos += 3 + length;
    }
    return true;
}

// Renders instructions separated by spaces, such as "I5 I3 +"; code that does not decode yields
// "<bad: ...>" with the reason.
std::string disassemble(const std::vector<uint8_t>& code) {
    std::vector<Instruction> instructions;
    std::string problem;
    if (!decodeInstructions(code, instructions, problem)) return "<bad: " + problem + ">";
    std::string out;
    for (const Instruction& in : instructions) {
        if (!out.empty()) out += ' ';
        const uint8_t* operand = in.operand.data();
        switch (in.opcode) {
            case 'B': out += format("B%d", static_cast<int8_t>(operand[0])); break;
            case 'W': out += format("W%d", readI16(operand)); break;
            case 'I': out += format("I%d", readI32(operand)); break;
            case 'L': out += format("L%lld", static_cast<long long>(readI64(operand))); break;
            case 'F': out += format("F%.17g", readF64(operand)); break;
            case 'M': out += 'M' + std::string(in.operand.begin(), in.operand.end()); break;
            case 'H':
            case 'V':
            case 'v':
                out += in.opcode;
                // A backtick or # prefix is written as it is, any other nonzero prefix as its
                // number in angle brackets, so prefix '#' with number 1200 gives "V#1200".
                if (operand[0] == '`' || operand[0] == '#')
                    out += static_cast<char>(operand[0]);
                else if (operand[0] != 0)
                    out += format("<%u>", operand[0]);
                out += std::to_string(readU16(operand + 1));
                break;
            default: out += in.opcode; break;
        }
    }
    return out;
}

// Integers are bits 3..7 and texts bits 9..13: 2 integers, 5 reals and 1 text give 0x4211, with 5
// = 0b00101 split into 1 in bits 0..2 and 1 in bits 14..15.
CallCounts callCounts(uint16_t shape) {
    // Reals are split: their high three bits sit in bits 0..2, their low two in bits 14..15.
    return {(shape >> 3) & 31, ((shape & 7) << 2) | (shape >> 14), (shape >> 9) & 31};
}

}  // namespace qn::qncom::testing
