#include "graphics/text_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/shift_jis.h"
#include "graphics/text_drawing.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"

namespace qn {

namespace {

constexpr int kFontCommand = 26;
constexpr int kFontInfoCommand = 27;

// Command 26's arguments.
constexpr int kSlotArgument = 0;
constexpr int kFontNumberArgument = 1;
constexpr int kFaceArgument = 2;
// Command 27's arguments.
constexpr int kInfoFontArgument = 0;
constexpr int kInfoFaceSelector = 1;
constexpr int kInfoCountSelector = 11;
constexpr int kInfoZeroSelector = 12;
constexpr int kInfoNotJapaneseSelector = 13;
constexpr int kInfoAdvanceSelector = 14;
constexpr int kInfoHeightSelector = 15;
constexpr int kInfoTextArgument = 17;
constexpr int kInfoResultArgument = 18;

constexpr int64_t kUnlimitedMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kUnlimitedMax = std::numeric_limits<int64_t>::max();

// A slot setting: the argument of command 26 that sets it (with the operator, then limited to
// the range) and the selector of command 27 that reads it from slot 0. Each lives in either an
// int32 or a byte field.
struct SlotSetting {
    int setArgument;
    int readSelector;
    int64_t minimum;
    int64_t maximum;
    int32_t FontSlot::*wide;
    uint8_t FontSlot::*narrow;

    int64_t get(const FontSlot& slot) const { return wide ? slot.*wide : slot.*narrow; }
    void set(FontSlot& slot, int64_t value) const {
        if (wide)
            slot.*wide = static_cast<int32_t>(value);
        else
            slot.*narrow = static_cast<uint8_t>(value);
    }
};

constexpr SlotSetting kSlotSettings[] = {
    {3, 2, kUnlimitedMin, kUnlimitedMax, nullptr, &FontSlot::smooth},  // stored as given
    {4, 3, 0, 0xFFFFFF, &FontSlot::colour1, nullptr},
    {5, 4, 0, 0xFFFFFF, &FontSlot::colour2, nullptr},
    {6, 5, 0, 8, nullptr, &FontSlot::gradientPattern},
    {7, 6, 0, 8, nullptr, &FontSlot::direction},
    {8, 7, 0, 1, nullptr, &FontSlot::inkOnly},
    {9, 8, 0, 256, &FontSlot::size, nullptr},
    {10, 9, 0, 256, &FontSlot::height, nullptr},
    {11, 10, 0, 1, &FontSlot::bold, nullptr},
};

// 0 when `number` names a listed font (1 .. count), else -1 after reporting ArgumentTooSmall (below 1)
// or FontNumberTooLarge (above the count) against the command's argument.
int checkFontNumber(int64_t number, int command, int argument) {
    const auto count = static_cast<long long>(textDrawing.fonts.size());
    const char* commandName = commandDefinitions.commandName(command);
    const char* argumentName = commandDefinitions.argumentName(command, argument);
    if (number < 1)
        return reportScriptError(ErrorCode::ArgumentTooSmall, Severity::Stop, commandName, argumentName,
                                 static_cast<long long>(number), 1LL);
    if (number > count)
        return reportScriptError(ErrorCode::FontNumberTooLarge, Severity::Stop, commandName, argumentName,
                                 static_cast<long long>(number), count);
    return 0;
}

int64_t operated(int argument, int64_t current) {
    const int p = args.position(argument);
    return applyOperator(args.argOperator[p], current, args.argValue[p]);
}

// Command 27's result for the first selector present.
struct InfoResult {
    bool isText = false;
    int64_t number = 0;
    std::string_view text;
};

// The font number selectors 1 and 13 read: argument 0, or the current slot's font.
int64_t infoFontNumber() {
    const int p = args.position(kInfoFontArgument);
    return p ? args.argValue[p] : textDrawing.current().fontIndex + 1;
}

// The advance (or height) of the first character of argument 17 in the current slot. An empty
// text measures its terminating zero byte.
int64_t measureFirstCharacter(bool height) {
    const int p = args.position(kInfoTextArgument);
    const std::string_view text = p ? std::string_view(args.argText[p], args.argTextLength[p]) : std::string_view();
    const GlyphSize size = text.empty() ? renderGlyph("", 1) : renderGlyph(text.data(), charLength(text, 0));
    return height ? size.height : size.advance;
}

bool selectedWithOne(int selector) { return args.argValue[args.position(selector)] == 1; }

// -1 after a font number out of range was reported.
int infoResult(InfoResult& result) {
    const FontSlot& first = textDrawing.slots[0];
    for (const SlotSetting& setting : kSlotSettings) {
        if (args.given(setting.readSelector)) {
            result.number = setting.get(first);
            return 0;
        }
    }
    if (args.given(kInfoCountSelector)) {
        result.number = selectedWithOne(kInfoCountSelector) ? static_cast<int64_t>(textDrawing.fonts.size()) : 0;
        return 0;
    }
    if (args.given(kInfoZeroSelector)) return 0;
    if (args.given(kInfoAdvanceSelector)) {
        result.number = measureFirstCharacter(false);
        return 0;
    }
    if (args.given(kInfoHeightSelector)) {
        result.number = measureFirstCharacter(true);
        return 0;
    }
    for (int selector : {kInfoFaceSelector, kInfoNotJapaneseSelector}) {
        if (!args.given(selector)) continue;
        if (!selectedWithOne(selector)) return 0;
        const int64_t number = infoFontNumber();
        if (checkFontNumber(number, kFontInfoCommand, kInfoFontArgument) != 0) return -1;
        const FontListEntry& font = textDrawing.fonts[number - 1];
        if (selector == kInfoFaceSelector) {
            result.isText = true;
            result.text = font.faceName;
        } else {
            result.number = font.notJapanese;
        }
        return 0;
    }
    return 0;
}

}  // namespace

int fontCommand() {
    if (decodeArguments(kFontCommand) != 0) return -1;
    if (args.given(kSlotArgument)) selectFontSlot(operated(kSlotArgument, textDrawing.currentSlot));
    FontSlot& slot = textDrawing.current();
    if (args.given(kFontNumberArgument)) {
        const int64_t number = operated(kFontNumberArgument, slot.fontIndex + 1);
        if (checkFontNumber(number, kFontCommand, kFontNumberArgument) != 0) return -1;
        slot.fontIndex = static_cast<int32_t>(number - 1);
    }
    if (const int p = args.position(kFaceArgument)) {
        const int32_t found = findFont(std::string_view(args.argText[p], args.argTextLength[p]));
        if (found >= 0) slot.fontIndex = found;
    }
    for (const SlotSetting& setting : kSlotSettings) {
        if (!args.given(setting.setArgument)) continue;
        setting.set(slot,
                    std::clamp(operated(setting.setArgument, setting.get(slot)), setting.minimum, setting.maximum));
    }
    return 0;
}

int fontInfoCommand() {
    if (decodeArguments(kFontInfoCommand) != 0) return -1;
    InfoResult result;
    if (infoResult(result) != 0) return -1;
    const int p = args.position(kInfoResultArgument);
    if (!p) return 0;
    const int written = result.isText ? setTextElement(args.argVariable[p], args.argElement[p], result.text.data(),
                                                       static_cast<uint32_t>(result.text.size()))
                                      : setIntElement(args.argVariable[p], args.argElement[p], result.number);
    return written != 0 ? -1 : 0;
}

void bindTextCommands() {
    bindCommand(kFontCommand, fontCommand);
    bindCommand(kFontInfoCommand, fontInfoCommand);
}

}  // namespace qn
