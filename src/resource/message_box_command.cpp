// Slot 10: a message box with its buttons, default button and icon, or the text-input box.
#include <algorithm>
#include <climits>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"

namespace qn {

namespace {

using namespace file_arguments;

// The button flags in the order in which a later one wins over an earlier one.
struct ButtonFlag {
    int argument;
    MessageButtons buttons;
};
constexpr ButtonFlag kButtonFlags[] = {
    {command::message_box::kOkCancel, MessageButtons::OkCancel},
    {command::message_box::kYesNo, MessageButtons::YesNo},
    {command::message_box::kYesNoCancel, MessageButtons::YesNoCancel},
};

// messageBox indexes this only with icon values 1..4 (Information to Error); any other value gives
// None without reading the table.
constexpr MessageIcon kIcons[] = {MessageIcon::None, MessageIcon::Information, MessageIcon::Question,
                                  MessageIcon::Warning, MessageIcon::Error};

// An absent argument gives empty text instead of converting whatever text(k) holds.
std::string utf8Argument(int k) { return given(k) ? sjisToUtf8(text(k)) : std::string{}; }

// 1 for OK or Yes, 2 for No and for the Cancel of OK/Cancel, 3 for the Cancel of Yes/No/Cancel.
int64_t scriptAnswer(int answer, MessageButtons buttons) {
    // Any answer other than No or Cancel, including values the switch does not name, counts as 1.
    switch (answer) {
        case kAnswerNo: return 2;
        case kAnswerCancel: return buttons == MessageButtons::YesNoCancel ? 3 : 2;
        default: return 1;
    }
}

int inputBox() {
    InputDialogRequest request;
    // With no ownerWindow callback set, the owner is 0.
    request.owner = errors.ownerWindow ? errors.ownerWindow() : 0;
    request.caption = utf8Argument(command::message_box::kTitle);
    request.prompt = utf8Argument(command::message_box::kText);
    // Limits above INT32_MAX are clamped, so 5000000000 gives 2147483647; zero or negative gives
    // 0.
    request.maxLength = value(command::message_box::kInput) > 0
                            ? static_cast<int>(std::min<int64_t>(value(command::message_box::kInput), INT32_MAX))
                            : 0;
    const Result textResult = result(command::message_box::kTextVar);
    // The text variable both seeds the box with its current value and receives the entered text.
    if (given(command::message_box::kTextVar)) {
        uint32_t length = 0;
        const char* initial = getTextElement(textResult.variable, textResult.element, &length);
        request.initialText = sjisToUtf8({initial, length});
    }
    std::string entered;
    // When inputDialog returns false, neither variable is written and the command still succeeds.
    if (!backend().inputDialog(request, &entered)) return 0;
    if (given(command::message_box::kVar)) {
        const Result answer = result(command::message_box::kVar);
        // Only a confirmed box stores 1; the answer variable is never set to another value here.
        if (setIntElement(answer.variable, answer.element, 1) != 0) return -1;
    }
    if (given(command::message_box::kTextVar)) {
        const std::string sjis = utf8ToSjis(entered);
        if (setTextElement(textResult.variable, textResult.element, sjis.data(), static_cast<uint32_t>(sjis.size())) !=
            0)
            return -1;
    }
    return 0;
}

int messageBox() {
    MessageBoxRequest request;
    request.owner = errors.ownerWindow ? errors.ownerWindow() : 0;
    request.caption = utf8Argument(command::message_box::kTitle);
    request.text = utf8Argument(command::message_box::kText);
    // When several button flags are given, the last one in kButtonFlags wins, so YesNoCancel beats
    // YesNo and OkCancel.
    for (const ButtonFlag& flag : kButtonFlags) {
        if (given(flag.argument)) request.buttons = flag.buttons;
    }
    const int64_t defaultButton =
        given(command::message_box::kDefaultButton) ? value(command::message_box::kDefaultButton) : 0;
    // Script buttons are 1-based and the request's are 0-based: 2 gives 1, 3 gives 2, and 1 or any
    // other value gives 0.
    request.defaultButton = defaultButton == 2 ? 1 : defaultButton == 3 ? 2 : 0;
    const int64_t icon = given(command::message_box::kIcon) ? value(command::message_box::kIcon) : 0;
    request.icon = icon >= 1 && icon <= 4 ? kIcons[icon] : MessageIcon::None;
    const int answer = backend().messageBox(request);
    // Without a result variable, the answer is dropped.
    if (!given(command::message_box::kVar)) return 0;
    const Result target = result(command::message_box::kVar);
    return setIntElement(target.variable, target.element, scriptAnswer(answer, request.buttons)) == 0 ? 0 : -1;
}

}  // namespace

int messageBoxCommand() {
    if (decodeArguments(command::kMessageBox) != 0) return -1;
    // A suppressed box returns before the cursor is shown or any dialog opens.
    if (given(command::message_box::kSuppress)) return 0;
    // As for the error dialog, a pointer the game has hidden comes back for the box.
    if (errors.showCursor) errors.showCursor();
    // Giving the input argument selects the text-input box even when button flags are also given.
    return given(command::message_box::kInput) ? inputBox() : messageBox();
}

}  // namespace qn
