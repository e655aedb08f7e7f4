// Slots 5 and 6: the clipboard's plain text, Shift-JIS inside the engine and UTF-8 outside.
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"

namespace qn {

namespace {

using namespace file_arguments;

constexpr size_t kClipboardBytes = 1024;

// The first 1024 bytes without the control bytes 0..31. A double-byte character is copied
// whole; one cut by the limit is left out.
std::string clipboardTextOf(std::string_view sjis) {
    const std::string_view considered = sjis.substr(0, kClipboardBytes);
    std::string kept;
    for (size_t i = 0; i < considered.size();) {
        const uint8_t byte = static_cast<uint8_t>(considered[i]);
        if (isLeadByte(byte)) {
            if (i + 1 >= considered.size()) break;
            kept.append(considered.substr(i, 2));
            i += 2;
            continue;
        }
        if (byte >= 32) kept += considered[i];
        ++i;
    }
    return kept;
}

}  // namespace

int clipboardCommand() {
    if (decodeArguments(command::kClipboard) != 0) return -1;
    if (given(command::clipboard::kSet) && given(command::clipboard::kText))
        backend().setClipboardText(sjisToUtf8(text(command::clipboard::kText)));
    return 0;
}

int clipboardGetCommand() {
    if (decodeArguments(command::kClipboardGet) != 0) return -1;
    if (!given(command::clipboard_get::kText)) return 0;
    std::string utf8;
    if (!backend().clipboardText(&utf8)) return -1;
    const std::string kept = clipboardTextOf(utf8ToSjis(utf8));
    const Result target = result(command::clipboard_get::kVar);
    return setTextElement(target.variable, target.element, kept.data(), static_cast<uint32_t>(kept.size())) == 0 ? 0
                                                                                                                 : -1;
}

}  // namespace qn
