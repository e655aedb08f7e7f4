// The system utility command's edit services: the script's edit control over window 0 and the
// modal edit dialog. Texts are Shift-JIS on the script's side and UTF-8 on the platform's.
#include <string>

#include "app/app_state.h"
#include "app/system_utility_command.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "display/window_record.h"
#include "platform/platform.h"

namespace qn {

namespace {

constexpr int kEditControlFontHeight = 14;
constexpr int kEditMaxCharacters = 256;      // what the player may type, in the control and the dialog
constexpr size_t kEditReadCharacters = 260;  // what a script reads back from the control
constexpr size_t kDialogTextBytes = 4095;    // the dialog's text as kept for the scripts

// The first `count` characters of a Shift-JIS text, never cutting a double-byte character.
std::string_view firstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    for (size_t n = 0; n < count && end < text.size(); ++n) end += charLength(text, end);
    return text.substr(0, end);
}

// Its first `limit` bytes or fewer, ending on a whole character.
std::string_view firstBytes(std::string_view text, size_t limit) {
    size_t end = 0;
    while (end < text.size() && end + charLength(text, end) <= limit) end += charLength(text, end);
    return text.substr(0, end);
}

// Lines of a multi-line box end in "\r\n" for the scripts, as a Windows edit box gives them.
std::string withCarriageReturns(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// 10102: the control at V1, V2, V3 × V4 in window 0's client pixels, where the window shows the
// game picture unscaled at its top-left corner.
int createEditControl(const UtilityCall& call) {
    const int window = display.windows[0].handle;
    if (!window) return 0;
    EditControlRequest request;
    request.window = window;
    request.area = Rect{int(call.value1), int(call.value2), int(call.value3), int(call.value4)};
    request.text = sjisToUtf8(call.text1);
    request.maxLength = kEditMaxCharacters;
    request.fontHeight = kEditControlFontHeight;
    backend().openEditControl(request);
    return 0;
}

int closeEditControl(const UtilityCall&) {
    backend().closeEditControl();
    return 0;
}

int setEditControlText(const UtilityCall& call) {
    backend().setEditControlText(sjisToUtf8(call.text1));
    return 0;
}

int readEditControlText(const UtilityCall& call) {
    const std::string text = utf8ToSjis(backend().editControlText());
    return call.storeText(firstCharacters(text, kEditReadCharacters));
}

int focusEditControl(const UtilityCall&) {
    backend().focusEditControl(true);
    return 0;
}

int unfocusEditControl(const UtilityCall&) {
    backend().focusEditControl(false);
    return 0;
}

// 10201: OK keeps the text for 10205 and answers 1; Cancel answers 0 and keeps the last text.
int runEditDialog(const UtilityCall& call) {
    InputDialogRequest request;
    request.owner = display.windows[0].handle;
    request.caption = "Edit";
    request.initialText = sjisToUtf8(call.text1);
    request.maxLength = kEditMaxCharacters;
    request.multiLine = true;
    request.cancelButton = true;
    std::string entered;
    if (!backend().inputDialog(request, &entered)) return call.storeInt(0);
    app.editDialogText = firstBytes(utf8ToSjis(withCarriageReturns(entered)), kDialogTextBytes);
    return call.storeInt(1);
}

int readEditDialogText(const UtilityCall& call) { return call.storeText(app.editDialogText); }

constexpr UtilityEntry kEditServices[] = {
    {10102, createEditControl}, {10103, closeEditControl},   {10104, setEditControlText}, {10105, readEditControlText},
    {10201, runEditDialog},     {10205, readEditDialogText}, {20005, focusEditControl},   {20006, unfocusEditControl},
};

}  // namespace

std::span<const UtilityEntry> editUtilityServices() { return kEditServices; }

}  // namespace qn
