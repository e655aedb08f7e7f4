#include "graphics/save_commands.h"

#include <algorithm>
#include <string>
#include <string_view>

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

constexpr int kLoadCommand = 54;
constexpr int kSaveCommand = 86;
constexpr int kDiscardCommand = 87;

// Arguments of the save command.
constexpr int kSavePath = 0;
constexpr int kSaveNumber = 1;
constexpr int kSaveVariable = 2;
constexpr int kSaveFile = 3;
constexpr int kSaveSlot = 4;
constexpr int kSaveDno = 5;
// Twelve group switches from here: group 1 integer, real, text, then group 2, 3 and 4.
constexpr int kFirstGroupSwitch = 6;
constexpr int kGroupSwitches = 12;

// Arguments of the load command.
constexpr int kLoadPath = 0;
constexpr int kLoadNumber = 1;
constexpr int kLoadFile = 2;
constexpr int kLoadSlot = 3;
constexpr int kLoadDno = 4;
constexpr int kLoadVariable = 5;

std::string_view argumentText(int argument) {
    const int p = args.position(argument);
    return p ? std::string_view(args.argText[p], args.argTextLength[p]) : std::string_view();
}

int64_t argumentValue(int argument) { return args.argValue[args.position(argument)]; }

// A memory slot number: 0..499, else reported as out of range. -1 after the report.
int memorySlot(int command, int argument) {
    const int64_t slot = argumentValue(argument);
    if (slot >= 0 && slot < kMemorySlotCount) return static_cast<int>(slot);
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
    const uint8_t* code = interp.currentContext->argumentData + static_cast<uint32_t>(args.argOffset[p]);
    const auto length = static_cast<uint32_t>(args.argLength[p]);
    constexpr uint32_t kNameLength = 6;  // opcode, 16-bit operand length, prefix, 16-bit number
    const bool bare = length == kNameLength && (code[0] == 'H' || code[0] == 'v');
    const bool element = length > kNameLength && code[0] == 'V' && code[length - 3] == ')' && code[length - 2] == 0 &&
                         code[length - 1] == 0;
    return {bare || element, args.argVariable[p], args.argElement[p], bare};
}

// The block the save command stages for its DNO: a group of variables, a layer's picture or one
// variable. Nothing when none of them is given. 0, or -1 after a report.
int stageBlock(int dno) {
    int group = 0;
    int type = 0;
    for (int k = 0; k < kGroupSwitches; ++k) {
        if (!args.given(kFirstGroupSwitch + k)) continue;
        group = std::max(group, k / 3 + 1);
        type = std::max(type, k % 3 + 1);
    }
    if (group) return stageVariableGroup(dno, static_cast<uint8_t>(group), static_cast<uint8_t>(type));
    if (args.given(kSavePath)) {
        const NamedLayer layer = findNamedLayer(kSavePath, kSaveNumber);
        if (!layer.ok) return -1;
        const NodeState* record = layer.node ? layerState(layer.node) : nullptr;
        if (!record)
            return reportScriptError(ErrorCode::NoSuchItem, Severity::Stop,
                                     commandDefinitions.commandName(kSaveCommand), layer.path.c_str());
        SaveBytes plain;
        if (!layerPicturePlain(*record, plain)) return saveOutOfMemory();
        return stagePicture(dno, plain.data, plain.size);
    }
    if (args.given(kSaveVariable)) {
        const NamedVariable variable = namedVariable(kSaveVariable);
        if (!variable.named || !variables.isDefinedUser(variable.number))
            return reportScriptErrorPlain(ErrorCode::NoSuchVariable, Severity::Stop);
        return stageVariable(dno, variable.number, variable.whole, variable.element);
    }
    return 0;
}

}  // namespace

int saveCommand() {
    if (decodeArguments(kSaveCommand) != 0) return -1;
    int slot = -1;
    if (args.given(kSaveSlot)) {
        if (argumentValue(kSaveSlot) == kBundleSlotArgument) return stageMemorySlotBundle();
        if ((slot = memorySlot(kSaveCommand, kSaveSlot)) < 0) return -1;
    }
    if (args.given(kSaveDno)) {
        const auto dno = static_cast<int>(argumentValue(kSaveDno));
        if (isStaged(dno))
            return reportScriptError(ErrorCode::SaveBlockAlreadyStaged, Severity::Stop,
                                     commandDefinitions.commandName(kSaveCommand),
                                     commandDefinitions.argumentName(kSaveCommand, kSaveDno), dno);
        if (stageBlock(dno) != 0) return -1;
    }
    if (slot >= 0) return writeStagedToMemorySlot(slot);
    if (!args.given(kSaveFile)) return 0;
    SaveFileName file;
    if (resolveSaveFileName(argumentText(kSaveFile), file) != 0) return -1;
    return writeStagedToFile(file);
}

int loadCommand() {
    if (decodeArguments(kLoadCommand) != 0) return -1;
    const auto dno = static_cast<int>(argumentValue(kLoadDno));
    SaveSource source;
    SaveBytes fileBytes;
    SaveFileName file;
    if (args.given(kLoadSlot)) {
        const int slot = memorySlot(kLoadCommand, kLoadSlot);
        if (slot < 0) return -1;
        source = {memorySlotImage(slot), "(mem)", true};
    } else {
        if (resolveSaveFileName(argumentText(kLoadFile), file) != 0) return -1;
        switch (readSaveFile(file, fileBytes)) {
            case SaveFileRead::kRead: break;
            case SaveFileRead::kNoMemory: return loadOutOfMemory();
            default:
                return reportScriptError(ErrorCode::ArgumentFileUnopened, Severity::Stop,
                                         commandDefinitions.commandName(kLoadCommand),
                                         commandDefinitions.argumentName(kLoadCommand, kLoadFile), file.name.c_str());
        }
        source = {{fileBytes.data, fileBytes.size}, file.name.c_str(), false};
    }
    BlockView block;
    if (findSavedBlock(source, dno, block) != 0) return -1;
    if (dno == kBundleDno && !source.memorySlot)
        return restoreMemorySlotBundle(block.payload, block.header.payloadLength);

    if (args.given(kLoadPath)) {
        if (block.header.kind != kBlockPicture)
            return reportScriptErrorPlain(ErrorCode::VariableIntoLayer, Severity::Stop);
        const NamedLayer layer = findNamedLayer(kLoadPath, kLoadNumber);
        if (!layer.ok) return -1;
        if (layer.isSet)
            return reportScriptError(ErrorCode::ArgumentOnLayerSet, Severity::Stop,
                                     commandDefinitions.commandName(kLoadCommand),
                                     commandDefinitions.argumentName(kLoadCommand, kLoadPath));
        SaveBytes plain;
        if (uncompressPicture(source, dno, block, plain) != 0) return -1;
        const int64_t order = args.given(kLoadNumber) ? argumentValue(kLoadNumber) : 1;
        if (restoreLayerPicture(layer, order, plain.data, plain.size) != 0) return -1;
        // Restoring may take long: the frame pacing starts over rather than catching up.
        frame.lastFrameMark = backend().ticks();
        return 0;
    }
    if (block.header.kind == kBlockPicture)
        return reportScriptErrorPlain(ErrorCode::PictureIntoVariable, Severity::Stop);
    RestoreTarget target;
    if (args.given(kLoadVariable)) {
        const NamedVariable variable = namedVariable(kLoadVariable);
        target = {variable.number, variable.whole, variable.element, source.name};
    }
    return restoreVariableBlock(source, dno, block, target);
}

int discardSaveCommand() {
    discardStagedBlocks();
    return 0;
}

void bindSaveCommands() {
    bindCommand(kLoadCommand, loadCommand);
    bindCommand(kSaveCommand, saveCommand);
    bindCommand(kDiscardCommand, discardSaveCommand);
}

}  // namespace qn
