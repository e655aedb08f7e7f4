/*
 * Runs the font command, which changes the current font slot, its font and its settings, and
 * font_get, which reads one value into a script variable. Both read the shared `args` that
 * decodeArguments fills. kSlotSettings joins the two: font applies each given setting through its
 * operator and clamps it to the range, while font_get reads the same field back from slot 0 rather
 * than from the current slot. Script font numbers count from 1 and fontIndex counts from 0.
 */
#include "graphics/text_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/shift_jis.h"
#include "definitions/command_numbers.h"
#include "graphics/text_drawing.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"

namespace qn {

namespace {

// A font_get argument the command table leaves unnamed: given, it reads 0.
constexpr int kInfoZeroSelector = 12;

// These limits make the clamp a no-op for smooth. The cast to its byte field then keeps the low
// eight bits, so 300 is stored as 44.
constexpr int64_t kUnlimitedMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kUnlimitedMax = std::numeric_limits<int64_t>::max();

// A slot setting: the argument of the font command that sets it (with the operator, then limited
// to the range) and the selector of font_get that reads it from slot 0. Each lives in either an
// int32 or a byte field.
struct SlotSetting {
    int setArgument;
    int readSelector;
    int64_t minimum;
    int64_t maximum;
    // Each table entry sets exactly one of `wide` and `narrow`, and `get` and `set` use `wide`
    // whenever it is non-null.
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
    {command::font::kSmooth, command::font_get::kSmooth, kUnlimitedMin, kUnlimitedMax, nullptr,
     &FontSlot::smooth},  // stored as given
    {command::font::kColor1, command::font_get::kColor1, 0, 0xFFFFFF, &FontSlot::colour1, nullptr},
    {command::font::kColor2, command::font_get::kColor2, 0, 0xFFFFFF, &FontSlot::colour2, nullptr},
    {command::font::kGradient, command::font_get::kGradient, 0, 8, nullptr, &FontSlot::gradientPattern},
    {command::font::kDirection, command::font_get::kDirection, 0, 8, nullptr, &FontSlot::direction},
    {command::font::kInkOnly, command::font_get::kInkOnly, 0, 1, nullptr, &FontSlot::inkOnly},
    {command::font::kSize, command::font_get::kSize, 0, 256, &FontSlot::size, nullptr},
    {command::font::kHeight, command::font_get::kHeight, 0, 256, &FontSlot::height, nullptr},
    {command::font::kBold, command::font_get::kBold, 0, 1, &FontSlot::bold, nullptr},
};

// 0 when `number` names a listed font (1 .. count), else -1 after reporting ArgumentTooSmall (below 1)
// or FontNumberTooLarge (above the count) against the command's argument.
int checkFontNumber(int64_t number, int command, int argument) {
    // With three fonts, 0 is reported as too small with the bound 1, and 4 as too large with the
    // bound 3.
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

// The caller passes the field's present value, so the argument's operator can combine it with the
// given value.
int64_t operated(int argument, int64_t current) {
    const int p = args.position(argument);
    return applyOperator(args.argOperator[p], current, args.argValue[p]);
}

// Command 27's result for the first selector present.
struct InfoResult {
    // Left at its defaults, the result reads as the number 0.
    bool isText = false;
    int64_t number = 0;
    std::string_view text;
};

// The font number selectors 1 and 13 read: argument 0, or the current slot's font.
int64_t infoFontNumber() {
    const int p = args.position(command::font_get::kFont);
    // The current slot's 0-based fontIndex is turned into a 1-based script number.
    return p ? args.argValue[p] : textDrawing.current().fontIndex + 1;
}

// The advance (or height) of the first character of argument 17 in the current slot. An empty
// text measures its terminating zero byte.
int64_t measureFirstCharacter(bool height) {
    const int p = args.position(command::font_get::kText);
    const std::string_view text = p ? std::string_view(args.argText[p], args.argTextLength[p]) : std::string_view();
    const GlyphSize size = text.empty() ? renderGlyph("", 1) : renderGlyph(text.data(), charLength(text, 0));
    return height ? size.height : size.advance;
}

// Only the value 1 enables the selector; any other given value leaves the result at 0.
bool selectedWithOne(int selector) { return args.argValue[args.position(selector)] == 1; }

// -1 after a font number out of range was reported.
int infoResult(InfoResult& result) {
    // When several selectors are given, the first in this order wins: the settings in table order,
    // font count, the unnamed selector, width, height, face, then the not-Japanese flag.
    const FontSlot& first = textDrawing.slots[0];
    for (const SlotSetting& setting : kSlotSettings) {
        if (args.given(setting.readSelector)) {
            result.number = setting.get(first);
            return 0;
        }
    }
    if (args.given(command::font_get::kFontCount)) {
        result.number =
            selectedWithOne(command::font_get::kFontCount) ? static_cast<int64_t>(textDrawing.fonts.size()) : 0;
        return 0;
    }
    if (args.given(kInfoZeroSelector)) return 0;
    if (args.given(command::font_get::kCharWidth)) {
        result.number = measureFirstCharacter(false);
        return 0;
    }
    if (args.given(command::font_get::kCharHeight)) {
        result.number = measureFirstCharacter(true);
        return 0;
    }
    for (int selector : {command::font_get::kFace, command::font_get::kNotJapanese}) {
        if (!args.given(selector)) continue;
        if (!selectedWithOne(selector)) return 0;
        const int64_t number = infoFontNumber();
        // A bad font number is reported against the font argument, even when it came from the
        // current slot.
        if (checkFontNumber(number, command::kFontGet, command::font_get::kFont) != 0) return -1;
        // The check above guarantees 1 ≤ number ≤ count, so this index is in range.
        const FontListEntry& font = textDrawing.fonts[number - 1];
        if (selector == command::font_get::kFace) {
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
    if (decodeArguments(command::kFont) != 0) return -1;
    // The slot is selected first, and `slot` is taken after it, so every later setting applies to
    // the newly selected slot.
    if (args.given(command::font::kSlot)) selectFontSlot(operated(command::font::kSlot, textDrawing.currentSlot));
    FontSlot& slot = textDrawing.current();
    if (args.given(command::font::kFont)) {
        // The operator works on the 1-based number, and the result is checked before it is stored
        // 0-based.
        const int64_t number = operated(command::font::kFont, slot.fontIndex + 1);
        if (checkFontNumber(number, command::kFont, command::font::kFont) != 0) return -1;
        slot.fontIndex = static_cast<int32_t>(number - 1);
    }
    // A face given together with a font number overrides it. A face that is not found leaves the
    // font as it was.
    if (const int p = args.position(command::font::kFace)) {
        const int32_t found = findFont(std::string_view(args.argText[p], args.argTextLength[p]));
        if (found >= 0) slot.fontIndex = found;
    }
    for (const SlotSetting& setting : kSlotSettings) {
        if (!args.given(setting.setArgument)) continue;
        // The result is clamped before it is stored; for example, a size of 300 becomes 256 and a
        // gradient of −1 becomes 0.
        setting.set(slot,
                    std::clamp(operated(setting.setArgument, setting.get(slot)), setting.minimum, setting.maximum));
    }
    return 0;
}

int fontInfoCommand() {
    if (decodeArguments(command::kFontGet) != 0) return -1;
    InfoResult result;
    if (infoResult(result) != 0) return -1;
    const int p = args.position(command::font_get::kVar);
    // Without var, the checks above still run, including the font-number report, but nothing is
    // written.
    if (!p) return 0;
    const int written = result.isText ? setTextElement(args.argVariable[p], args.argElement[p], result.text.data(),
                                                       static_cast<uint32_t>(result.text.size()))
                                      : setIntElement(args.argVariable[p], args.argElement[p], result.number);
    // A non-zero result from either setter means the write failed.
    return written != 0 ? -1 : 0;
}

void bindTextCommands() {
    bindCommand(command::kFont, fontCommand);
    bindCommand(command::kFontGet, fontInfoCommand);
}

}  // namespace qn
