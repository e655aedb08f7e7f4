/*
 * Serializes a finished compilation into the byte images of the qnbin files. Writer appends
 * little-endian integers, raw bytes and NUL-terminated strings to one vector, and most builders
 * begin with header(); variablesFile writes a 16-bit count that it patches afterwards. Text for
 * the run time goes through sjis, while label names arrive already in Shift-JIS. buildOutputFiles
 * calls each builder once, adds one scrambled file per compiled script, and hands the list to
 * writeOutputFolder.
 */
#include "compiler/output_files.h"

#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/script_key.h"
#include "compiler/expressions.h"
#include "definitions/error_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qn::qncom {
namespace {

// Appends fixed-width values to a vector owned by the caller, lowest byte first, so the vector
// must outlive the writer; u32(0x01020304) appends 04 03 02 01.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        append(bytes, 2);
    }
    void u32(uint32_t v) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
        append(bytes, 4);
    }
    // Low word first, so the eight bytes read back as one little-endian 64-bit value.
    void u64(uint64_t v) { u32(static_cast<uint32_t>(v)), u32(static_cast<uint32_t>(v >> 32)); }
    // Stores the double's bit pattern unchanged; memcpy avoids reading a double through an integer
    // type.
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void bytes(std::string_view text) { append(text.data(), text.size()); }
    void bytes(const std::vector<uint8_t>& data) { append(data.data(), data.size()); }
    void zeros(size_t count) { out_.insert(out_.end(), count, 0); }
    // The 0 byte marks the end, so such a field carries no length.
    void terminated(std::string_view text) { bytes(text), u8(0); }
    // The 12-byte prefix: 4 magic bytes, the format version, then a record count whose meaning
    // each builder chooses.
    void header(uint32_t count) {
        bytes(std::string_view(kFileMagic, 4));
        u32(kFormatVersion);
        u32(count);
    }

private:
    // Grows the file and copies into it: GCC's -O3 inlining of vector::insert reports false
    // overflows here.
    void append(const void* data, size_t size) {
        const size_t at = out_.size();
        out_.resize(at + size);
        // memcpy from a null pointer is undefined even for zero bytes, and an empty source may
        // have a null data(), hence the size test.
        if (size != 0) std::memcpy(out_.data() + at, data, size);
    }

    std::vector<uint8_t>& out_;
};

std::string sjis(std::string_view utf8) {
    std::string out;
    toShiftJis(utf8, out);  // the definition tables are checked to convert
    return out;
}

// Header count is the number of texts, then a zero word, then each text's numeric code and its
// Shift-JIS message, NUL-terminated.
std::vector<uint8_t> errorMessagesFile() {
    std::vector<uint8_t> out;
    Writer w(out);
    auto texts = definitions::errorTexts();
    w.header(static_cast<uint32_t>(texts.size()));
    w.u32(0);
    for (const definitions::ErrorTextDefinition& row : texts) {
        w.u32(static_cast<uint32_t>(row.code));
        w.terminated(sjis(row.text));
    }
    return out;
}

// Fixed layout: count 0, a zero word, width, height and display option as 32-bit values, the 8
// image-order and 4 sound-order bytes, nine 32-bit flags, then a 16-bit length and the Shift-JIS
// title without a terminator.
std::vector<uint8_t> configurationFile(const ProjectConfig& config) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.header(0);
    w.u32(0);
    w.u32(static_cast<uint32_t>(config.width));
    w.u32(static_cast<uint32_t>(config.height));
    w.u32(static_cast<uint32_t>(config.displayOption));
    for (uint8_t code : config.imageOrder) w.u8(code);
    for (uint8_t code : config.soundOrder) w.u8(code);
    // This list's order is the file's field order; the two 0 entries fill slots that no setting
    // feeds.
    for (int32_t flag : {config.frameThread, config.development, config.sound, config.resizable, config.frame, 0,
                         config.looseFirstUnpacked, config.looseFirstPacked, 0})
        w.u32(static_cast<uint32_t>(flag));
    std::string title = sjis(config.title);
    w.u16(static_cast<uint32_t>(title.size()));
    w.bytes(title);
    return out;
}

// Header only: its count is kFirstUserVariable - 1 plus every user variable, Command-scope ones
// included (variablesFile skips those), followed by the project's version setting.
std::vector<uint8_t> variableTableSizeFile(const CompileState& state) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.header(static_cast<uint32_t>(kFirstUserVariable - 1 + state.variables.size()));
    w.u32(static_cast<uint32_t>(state.config.version));
    return out;
}

// One record per script in script-number order: the number, a 32-bit name length, the Shift-JIS
// path without a terminator, 16 zero bytes and a zero word.
std::vector<uint8_t> scriptListFile(const CompileState& state) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.header(static_cast<uint32_t>(state.scriptFiles.size()));
    for (size_t script = 0; script < state.scriptFiles.size(); ++script) {
        std::string name = sjis(state.files[state.scriptFiles[script]].path);
        w.u32(static_cast<uint32_t>(script));
        w.u32(static_cast<uint32_t>(name.size()));
        w.bytes(name);
        w.zeros(16);
        w.u32(0);
    }
    return out;
}

// Hash-indexed label table: labels sorted by the hash of their Shift-JIS name, a 256-entry index
// keyed by the hash's top byte, then one record per label.
std::vector<uint8_t> labelsFile(const CompileState& state) {
    struct Entry {
        uint32_t hash;
        const Label* label;
    };
    std::vector<Entry> entries;
    entries.reserve(state.labels.size());
    for (const Label& label : state.labels)
        entries.push_back({murmurHash2(label.sjisName.data(), label.sjisName.size()), &label});
    // Stable, so labels with equal hashes keep their declaration order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    std::vector<uint8_t> out;
    Writer w(out);
    w.header(static_cast<uint32_t>(entries.size()));
    // Bucket b starts at the first label whose hash's top byte is b or more.
    size_t next = 0;
    // Example: top bytes 00, 03, 03, FF give index 0 for bucket 0, 1 for buckets 1 to 3, and 3 for
    // buckets 4 to 255. Since entries are sorted, labels with top byte b lie from index[b] up to
    // index[b+1], or up to the count when b is 255.
    for (uint32_t bucket = 0; bucket < 256; ++bucket) {
        while (next < entries.size() && (entries[next].hash >> 24) < bucket) ++next;
        w.u32(static_cast<uint32_t>(next));
    }
    for (const Entry& entry : entries) {
        const Label& label = *entry.label;
        // Record: 8-bit name length, the name, its hash, the command index it refers to, its
        // script number, then its block and loop depths.
        w.u8(static_cast<uint32_t>(label.sjisName.size()));
        w.bytes(label.sjisName);
        w.u32(entry.hash);
        w.u32(static_cast<uint32_t>(label.commandIndex));
        w.u16(static_cast<uint32_t>(label.script));
        w.u8(static_cast<uint32_t>(label.blockDepth));
        w.u8(static_cast<uint32_t>(label.loopDepth));
    }
    return out;
}

// Variable definitions: the system variables (so that each has its type), then the user
// variables declared with global, local or keep. Run-time declarations have no record.
std::vector<uint8_t> variablesFile(const CompileState& state) {
    std::vector<uint8_t> out;
    Writer w(out);
    // Written by hand rather than with header(), because this count is 16 bits at bytes 8 and 9
    // and is known only after both loops.
    w.bytes(std::string_view(kFileMagic, 4));
    w.u32(kFormatVersion);
    w.u16(0);  // count, patched below
    uint32_t count = 0;
    for (const definitions::SystemVariable& sys : definitions::systemVariables()) {
        // A Family expands to familySize consecutive numbers starting at sys.number, one record
        // each; number 40 with familySize 3 gives 40, 41 and 42.
        int members = sys.indexing == definitions::SystemIndexing::Family ? sys.familySize : 1;
        for (int k = 0; k < members; ++k, ++count) {
            // System records: scope Keep, group 1, script 0, no dimensions, and a zero or
            // empty-text initial value.
            w.u8(static_cast<uint32_t>(VariableScope::Keep));
            w.u8(1);
            w.u16(0);
            w.u16(static_cast<uint32_t>(sys.number + k));
            w.u8(static_cast<uint32_t>(sys.type));
            w.u8(0);
            if (sys.type == VariableType::Text) {
                std::vector<uint8_t> empty;
                // The empty text is encoded the way text constants are, then length-prefixed like
                // a user text initial value.
                appendTextConstant(empty, "");
                w.u16(static_cast<uint32_t>(empty.size()));
                w.bytes(empty);
            } else {
                w.u64(0);
            }
        }
    }
    for (const Variable& v : state.variables) {
        // Skipped before ++count, so the patched count matches the records actually written.
        if (v.scope == VariableScope::Command) continue;
        ++count;
        w.u8(static_cast<uint32_t>(v.scope));
        w.u8(v.group);
        w.u16(static_cast<uint32_t>(v.scriptNumber));
        w.u16(static_cast<uint32_t>(v.number));
        w.u8(static_cast<uint32_t>(v.type));
        w.u8(static_cast<uint32_t>(v.dimCount));
        // One 32-bit size per dimension; a dimCount of 0 writes none.
        for (int d = 0; d < v.dimCount; ++d) w.u32(static_cast<uint32_t>(v.dims[d]));
        if (v.type == VariableType::Text) {
            w.u16(static_cast<uint32_t>(v.initialCode.size()));
            w.bytes(v.initialCode);
        } else if (v.type == VariableType::Real) {
            w.f64(v.initial.real);
        } else {
            // Negative integers go out as their two's-complement 64-bit pattern.
            w.u64(static_cast<uint64_t>(v.initial.integer));
        }
    }
    // Little-endian patch of the count placeholder that follows the magic (bytes 0-3) and the
    // version (bytes 4-7).
    out[8] = static_cast<uint8_t>(count);
    out[9] = static_cast<uint8_t>(count >> 8);
    return out;
}

// Script file: a header counting commands, then the byte sizes of the four sections and the script
// number (32 bytes in all, which the reserve counts), then commands, argument records, data and
// line table.
std::vector<uint8_t> scriptFile(const ScriptCode& code, int scriptNumber) {
    size_t commandBytes = code.commands.size() * 4;
    size_t recordBytes = code.records.size() * 12;
    size_t lineBytes = code.lines.size() * 4;
    std::vector<uint8_t> out;
    out.reserve(32 + commandBytes + recordBytes + code.data.size() + lineBytes);
    Writer w(out);
    w.header(static_cast<uint32_t>(code.commands.size()));
    // Section sizes in file order: commands, records, data, lines.
    for (size_t size : {commandBytes, recordBytes, code.data.size(), lineBytes}) w.u32(static_cast<uint32_t>(size));
    w.u32(static_cast<uint32_t>(scriptNumber));
    size_t sectionStart[4];
    sectionStart[0] = out.size();
    // The sections are written straight into the reserved block, little-endian.
    out.resize(out.size() + commandBytes + recordBytes);
    uint8_t* at = out.data() + sectionStart[0];
    for (const CommandEntry& entry : code.commands) {
        at[0] = entry.slot;
        at[1] = entry.recordCount;
        writeU16(at + 2, entry.callShape);
        at += 4;
    }
    // Records follow the commands directly, so their start is computed; out.size() already
    // includes both sections.
    sectionStart[1] = sectionStart[0] + commandBytes;
    for (const ArgumentRecord& record : code.records) {
        writeU16(at, record.number);
        at[2] = record.mode;
        at[3] = record.op;
        writeU32(at + 4, record.length);
        writeU32(at + 8, record.offset);
        at += 12;
    }
    sectionStart[2] = out.size();
    w.bytes(code.data);
    sectionStart[3] = out.size();
    // Line table: one 32-bit entry per item of code.lines.
    out.resize(out.size() + lineBytes);
    at = out.data() + sectionStart[3];
    for (int32_t line : code.lines) {
        writeU32(at, static_cast<uint32_t>(line));
        at += 4;
    }
    // Each section is scrambled on its own, the key restarting at its first byte.
    const std::array<uint8_t, 4> key = scriptKey();
    for (int section = 0; section < 4; ++section) {
        // The last section runs to the end of the file; an empty section gives a zero-length span.
        size_t end = section < 3 ? sectionStart[section + 1] : out.size();
        scrambleSection(std::span(out.data() + sectionStart[section], end - sectionStart[section]), key);
    }
    return out;
}

}  // namespace

// Header count of commands, a zero word, then each command's NUL-terminated name and argument
// count, with each argument's name, value type and check code; then the system error texts and a
// 256-byte table, neither of which has its own count.
std::vector<uint8_t> buildCommandDefinitionsFile() {
    const auto& commands = definitions::commandDefinitions();
    std::vector<uint8_t> out;
    Writer w(out);
    w.header(static_cast<uint32_t>(commands.size()));
    w.u32(0);
    for (const definitions::CommandDefinition& command : commands) {
        w.terminated(command.name);
        w.u8(static_cast<uint32_t>(command.arguments.size()));
        for (const definitions::ArgumentDefinition& argument : command.arguments) {
            w.terminated(argument.name);
            w.u8(static_cast<uint32_t>(argument.valueType));
            w.u8(argument.checkCode);
        }
    }
    // Unlike the command and argument names above, these texts pass through sjis.
    for (std::string_view text : definitions::systemErrorTexts()) w.terminated(sjis(text));
    // Key position p reads key code p.
    for (uint32_t position = 0; position < 256; ++position) w.u8(position);
    return out;
}

// Fixed files first, then one file per compiled script in index order.
std::vector<OutputFile> buildOutputFiles(const CompileState& state) {
    std::vector<OutputFile> files;
    files.push_back({"qnc.qbn", buildCommandDefinitionsFile()});
    files.push_back({"qne.qbn", errorMessagesFile()});
    files.push_back({"qncfg.qbn", configurationFile(state.config)});
    files.push_back({"qnt.qbn", variableTableSizeFile(state)});
    files.push_back({"qnt_list.qbn", scriptListFile(state)});
    files.push_back({"qnl.qbn", labelsFile(state)});
    files.push_back({"qnv.qbn", variablesFile(state)});
    for (size_t script = 0; script < state.scripts.size(); ++script) {
        char name[32];
        // Zero-padded to five digits, so script 7 becomes qnt00007.qbn, the shape that
        // isCompiledScriptName in output_folder.cpp recognises.
        std::snprintf(name, sizeof name, "qnt%05zu.qbn", script);
        files.push_back({name, scriptFile(state.scripts[script], static_cast<int>(script))});
    }
    return files;
}

}  // namespace qn::qncom
