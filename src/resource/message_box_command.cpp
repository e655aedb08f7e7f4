// Slot 10: a message box with its buttons, default button and icon, or the text-input box.
#include <algorithm>
#include <climits>

#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"

namespace qn {

namespace {

using namespace file_arguments;

constexpr int kMessageBoxSlot = 10;
constexpr int kCaptionArgument = 0;
constexpr int kTextArgument = 1;
constexpr int kSuppressArgument = 2;
constexpr int kInputArgument = 3;
constexpr int kDefaultButtonArgument = 7;
constexpr int kIconArgument = 8;
constexpr int kResultArgument = 9;
constexpr int kTextResultArgument = 10;

// The button flags in the order in which a later one wins over an earlier one.
struct ButtonFlag {
    int argument;
    MessageButtons buttons;
};
constexpr ButtonFlag kButtonFlags[] = {
    {4, MessageButtons::OkCancel},
    {5, MessageButtons::YesNo},
    {6, MessageButtons::YesNoCancel},
};

constexpr MessageIcon kIcons[] = {MessageIcon::None, MessageIcon::Information, MessageIcon::Question,
                                  MessageIcon::Warning, MessageIcon::Error};

std::string utf8Argument(int k) { return given(k) ? sjisToUtf8(text(k)) : std::string{}; }

// 1 for OK or Yes, 2 for No and for the Cancel of OK/Cancel, 3 for the Cancel of Yes/No/Cancel.
int64_t scriptAnswer(int answer, MessageButtons buttons) {
    switch (answer) {
        case kAnswerNo: return 2;
        case kAnswerCancel: return buttons == MessageButtons::YesNoCancel ? 3 : 2;
        default: return 1;
    }
}

int inputBox() {
    InputDialogRequest request;
    request.owner = errors.ownerWindow ? errors.ownerWindow() : 0;
    request.caption = utf8Argument(kCaptionArgument);
    request.prompt = utf8Argument(kTextArgument);
    request.maxLength =
        value(kInputArgument) > 0 ? static_cast<int>(std::min<int64_t>(value(kInputArgument), INT32_MAX)) : 0;
    const Result textResult = result(kTextResultArgument);
    if (given(kTextResultArgument)) {
        uint32_t length = 0;
        const char* initial = getTextElement(textResult.variable, textResult.element, &length);
        request.initialText = sjisToUtf8({initial, length});
    }
    std::string entered;
    if (!backend().inputDialog(request, &entered)) return 0;
    if (given(kResultArgument)) {
        const Result answer = result(kResultArgument);
        if (setIntElement(answer.variable, answer.element, 1) != 0) return -1;
    }
    if (given(kTextResultArgument)) {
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
    request.caption = utf8Argument(kCaptionArgument);
    request.text = utf8Argument(kTextArgument);
    for (const ButtonFlag& flag : kButtonFlags) {
        if (given(flag.argument)) request.buttons = flag.buttons;
    }
    const int64_t defaultButton = given(kDefaultButtonArgument) ? value(kDefaultButtonArgument) : 0;
    request.defaultButton = defaultButton == 2 ? 1 : defaultButton == 3 ? 2 : 0;
    const int64_t icon = given(kIconArgument) ? value(kIconArgument) : 0;
    request.icon = icon >= 1 && icon <= 4 ? kIcons[icon] : MessageIcon::None;
    const int answer = backend().messageBox(request);
    if (!given(kResultArgument)) return 0;
    const Result target = result(kResultArgument);
    return setIntElement(target.variable, target.element, scriptAnswer(answer, request.buttons)) == 0 ? 0 : -1;
}

}  // namespace

int messageBoxCommand() {
    if (decodeArguments(kMessageBoxSlot) != 0) return -1;
    if (given(kSuppressArgument)) return 0;
    // As for the error dialog, a pointer the game has hidden comes back for the box.
    if (errors.showCursor) errors.showCursor();
    return given(kInputArgument) ? inputBox() : messageBox();
}

}  // namespace qn
