/*
 * Runs the save, load and save_discard script commands, working from the shared `args` state that
 * decodeArguments fills, so every helper here must run after it. saveCommand checks an optional
 * memory slot first; the bundle value stages the slots' bundle and returns at once. Otherwise it
 * stages at most one block under a DNO that is not yet staged, then writes everything staged to
 * the memory slot if one was given, else to the file if one was given. loadCommand reads bytes
 * from a memory slot or a save file, finds the block for the DNO, and restores it into a layer
 * (picture blocks only) or into variables.
 */
#include "graphics/save_commands.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/expression_opcodes.h"
#include "definitions/command_numbers.h"
#include "graphics/layer_command.h"
#include "graphics/layer_save.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/run_loop.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/save_files.h"
#include "resource/save_load.h"
#include "resource/save_staging.h"

namespace qn {

namespace {

// The save command's twelve group switches: group 1 integer, real, text, then group 2, 3 and 4.
constexpr int kGroupSwitches = command::save::kGroup4Text - command::save::kGroup1Int + 1;
// stageBlock splits a switch index k into group k / 3 + 1 and type k % 3 + 1, so the switches must
// be exactly these twelve, in four runs of three.
static_assert(kGroupSwitches == 12);

// Position 0 stands for an argument that was not given, which reads as an empty view.
std::string_view argumentText(int argument) {
    const int p = args.position(argument);
    return p ? std::string_view(args.argText[p], args.argTextLength[p]) : std::string_view();
}

// Reads the decoded value at the argument's position without checking that the argument was given.
int64_t argumentValue(int argument) { return args.argValue[args.position(argument)]; }

// A memory slot number: 0..499, else reported as out of range. -1 after the report.
int memorySlot(int command, int argument) {
    const int64_t slot = argumentValue(argument);
    if (slot >= 0 && slot < kMemorySlotCount) return static_cast<int>(slot);
    // The report carries the value and the bounds 0 and kMemorySlotCount − 1; its result is
    // returned as the failure. For example, 499 is accepted and 500 is reported.
    return reportScriptError(ErrorCode::ArgumentOutOfRange, Severity::Stop, commandDefinitions.commandName(command),
                             commandDefinitions.argumentName(command, argument), static_cast<long long>(slot), 0LL,
                             static_cast<long long>(kMemorySlotCount - 1));
}

// The variable an argument names, and whether it names the whole variable: a variable written
// without indices (`name`, `` `name ``) is the whole of it, an element (`name[i]`) only that
// element. The compiled expression of a bare name is one `H` (or `v`) instruction, that of an
// element starts with `V` and ends with its closing `)`; anything else (a constant, a sum)
// names no variable, and the evaluator's last variable would be some earlier one.
struct NamedVariable {
    bool named = false;
    int32_t number = 0;
    int64_t element = 0;
    bool whole = true;
};
NamedVariable namedVariable(int argument) {
    const int p = args.position(argument);
    // The argument's compiled expression sits in the current context's argument data at the
    // decoded offset.
    const uint8_t* code = interp.currentContext->argumentData + static_cast<uint32_t>(args.argOffset[p]);
    const auto length = static_cast<uint32_t>(args.argLength[p]);
    constexpr uint32_t kNameLength = 6;  // opcode, 16-bit operand length, prefix, 16-bit number
    const bool bare = length == kNameLength &&
                      (code[0] == opcodeByte(Opcode::Variable) || code[0] == opcodeByte(Opcode::WholeVariable));
    // An element form is longer than six bytes, starts with Element and ends with CloseElement
    // followed by a zero 16-bit operand length.
    const bool element = length > kNameLength && code[0] == opcodeByte(Opcode::Element) &&
                         code[length - 3] == opcodeByte(Opcode::CloseElement) && code[length - 2] == 0 &&
                         code[length - 1] == 0;
    // The number and element come from the decoder, and they mean something only when `named` is
    // true.
    return {bare || element, args.argVariable[p], args.argElement[p], bare};
}

// The block the save command stages for its DNO: a group of variables, a layer's picture or one
// variable. Nothing when none of them is given. 0, or -1 after a report.
int stageBlock(int dno) {
    // A group switch wins over path and var. When several switches are given, group and type are
    // each the largest seen. For example, switches k = 1 (group 1 real) and k = 5 (group 2 text)
    // give group 2 and type 3.
    int group = 0;
    int type = 0;
    for (int k = 0; k < kGroupSwitches; ++k) {
        if (!args.given(command::save::kGroup1Int + k)) continue;
        group = std::max(group, k / 3 + 1);
        type = std::max(type, k % 3 + 1);
    }
    if (group) return stageVariableGroup(dno, static_cast<uint8_t>(group), static_cast<uint8_t>(type));
    if (args.given(command::save::kPath)) {
        const NamedLayer layer = findNamedLayer(command::save::kPath, command::save::kNumber);
        if (!layer.ok) return -1;
        // Both a missing node and a node without layer state are reported as NoSuchItem with the
        // path.
        const NodeState* record = layer.node ? layerState(layer.node) : nullptr;
        if (!record)
            return reportScriptError(ErrorCode::NoSuchItem, Severity::Stop,
                                     commandDefinitions.commandName(command::kSave), layer.path.c_str());
        SaveBytes plain;
        // Any failure to get the plain picture bytes is reported as running out of memory.
        if (!layerPicturePlain(*record, plain)) return saveOutOfMemory();
        return stagePicture(dno, plain.data, plain.size);
    }
    if (args.given(command::save::kVar)) {
        const NamedVariable variable = namedVariable(command::save::kVar);
        // A constant or a sum names no variable, so its decoded number is not trusted here.
        if (!variable.named || !variables.isDefinedUser(variable.number))
            return reportScriptErrorPlain(ErrorCode::NoSuchVariable, Severity::Stop);
        return stageVariable(dno, variable.number, variable.whole, variable.element);
    }
    // Giving none of group, path or var stages nothing and still succeeds.
    return 0;
}

}  // namespace

// The slot is checked before the DNO, so an out-of-range slot stops the command before anything is
// staged.
int saveCommand() {
    if (decodeArguments(command::kSave) != 0) return -1;
    int slot = -1;
    if (args.given(command::save::kMemorySlot)) {
        if (argumentValue(command::save::kMemorySlot) == kBundleSlotArgument) return stageMemorySlotBundle();
        if ((slot = memorySlot(command::kSave, command::save::kMemorySlot)) < 0) return -1;
    }
    if (args.given(command::save::kDno)) {
        const auto dno = static_cast<int>(argumentValue(command::save::kDno));
        // A DNO that is already staged is reported rather than replaced.
        if (isStaged(dno))
            return reportScriptError(ErrorCode::SaveBlockAlreadyStaged, Severity::Stop,
                                     commandDefinitions.commandName(command::kSave),
                                     commandDefinitions.argumentName(command::kSave, command::save::kDno), dno);
        if (stageBlock(dno) != 0) return -1;
    }
    // When both a memory slot and a file are given, only the slot is written.
    if (slot >= 0) return writeStagedToMemorySlot(slot);
    // With neither destination given, the staged blocks stay for a later save.
    if (!args.given(command::save::kFile)) return 0;
    SaveFileName file;
    if (resolveSaveFileName(argumentText(command::save::kFile), file) != 0) return -1;
    return writeStagedToFile(file);
}

// The DNO is read unconditionally, and a memory slot takes precedence over a file.
int loadCommand() {
    if (decodeArguments(command::kLoad) != 0) return -1;
    const auto dno = static_cast<int>(argumentValue(command::load::kDno));
    SaveSource source;
    SaveBytes fileBytes;
    SaveFileName file;
    if (args.given(command::load::kMemorySlot)) {
        const int slot = memorySlot(command::kLoad, command::load::kMemorySlot);
        if (slot < 0) return -1;
        // "(mem)" is the name used in later reports, and `true` marks the memory source.
        source = {memorySlotImage(slot), "(mem)", true};
    } else {
        if (resolveSaveFileName(argumentText(command::load::kFile), file) != 0) return -1;
        switch (readSaveFile(file, fileBytes)) {
            case SaveFileRead::kRead: break;
            case SaveFileRead::kNoMemory: return loadOutOfMemory();
            default:
                return reportScriptError(
                    ErrorCode::ArgumentFileUnopened, Severity::Stop, commandDefinitions.commandName(command::kLoad),
                    commandDefinitions.argumentName(command::kLoad, command::load::kFile), file.name.c_str());
        }
        // The source only views fileBytes and file.name, so both must outlive every use of
        // `source` below.
        source = {{fileBytes.data, fileBytes.size}, file.name.c_str(), false};
    }
    BlockView block;
    if (findSavedBlock(source, dno, block) != 0) return -1;
    // The bundle DNO restores all memory slots only when read from a file. In a memory slot it
    // goes on as an ordinary block.
    if (dno == kBundleDno && !source.memorySlot)
        return restoreMemorySlotBundle(block.payload, block.header.payloadLength);

    if (args.given(command::load::kPath)) {
        if (block.header.kind != kBlockPicture)
            return reportScriptErrorPlain(ErrorCode::VariableIntoLayer, Severity::Stop);
        const NamedLayer layer = findNamedLayer(command::load::kPath, command::load::kNumber);
        if (!layer.ok) return -1;
        // A layer set cannot take a picture, so it is rejected before any decompression.
        if (layer.isSet)
            return reportScriptError(ErrorCode::ArgumentOnLayerSet, Severity::Stop,
                                     commandDefinitions.commandName(command::kLoad),
                                     commandDefinitions.argumentName(command::kLoad, command::load::kPath));
        SaveBytes plain;
        if (uncompressPicture(source, dno, block, plain) != 0) return -1;
        // The layer number defaults to 1 when it is not given.
        const int64_t order = args.given(command::load::kNumber) ? argumentValue(command::load::kNumber) : 1;
        if (restoreLayerPicture(layer, order, plain.data, plain.size) != 0) return -1;
        // Restoring may take long: the frame pacing starts over rather than catching up.
        frame.lastFrameMark = backend().ticks();
        return 0;
    }
    // Without a path, a picture block has nowhere to go and is reported.
    if (block.header.kind == kBlockPicture)
        return reportScriptErrorPlain(ErrorCode::PictureIntoVariable, Severity::Stop);
    // Without var, the target stays default-constructed.
    RestoreTarget target;
    if (args.given(command::load::kVar)) {
        const NamedVariable variable = namedVariable(command::load::kVar);
        target = {variable.number, variable.whole, variable.element, source.name};
    }
    return restoreVariableBlock(source, dno, block, target);
}

int discardSaveCommand() {
    // Always succeeds, even when nothing is staged.
    discardStagedBlocks();
    return 0;
}

void bindSaveCommands() {
    bindCommand(command::kLoad, loadCommand);
    bindCommand(command::kSave, saveCommand);
    bindCommand(command::kSaveDiscard, discardSaveCommand);
}

}  // namespace qn
