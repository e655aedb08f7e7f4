/*
 * Turns a platform message-box request into an SDL message box, and the button chosen back into a
 * Windows answer. showSdlMessageBox takes its buttons, labels and Escape button from the kLayouts
 * row for the request's button set. It flags the button whose answer equals defaultAnswer as the
 * Return default. It then maps SDL's button id, which is the button's index in that row, back
 * through the row's answers. showSdlErrorDialog builds an optional Edit button and an Exit button,
 * and shows the box again after each Edit. When SDL cannot show a box, both functions print
 * messageReport's line to stderr and answer without asking the user.
 */
#include "platform/sdl/sdl_message_box.h"

#include <cstdio>

#include "platform/message_box_text.h"

namespace qn {

namespace {

// Only the first count entries of each array are used; the rest stay zero.
struct ButtonLayout {
    int count;
    MessageAnswer answers[3];
    const char* labels[3];
    int escapeButton;  // the button that Escape and closing the box choose; -1 when none
};

// Indexed by MessageButtons; buttons in the order Windows shows them, with the labels a
// Japanese Windows gives them.
constexpr ButtonLayout kLayouts[] = {
    {1, {kAnswerOk}, {"OK"}, 0},
    {2, {kAnswerOk, kAnswerCancel}, {"OK", "キャンセル"}, 1},
    {2, {kAnswerYes, kAnswerNo}, {"はい", "いいえ"}, -1},
    {3, {kAnswerYes, kAnswerNo, kAnswerCancel}, {"はい", "いいえ", "キャンセル"}, 2},
};

// MessageIcon::None adds no icon flag at all.
Uint32 iconFlags(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error: return SDL_MESSAGEBOX_ERROR;
        case MessageIcon::Warning: return SDL_MESSAGEBOX_WARNING;
        case MessageIcon::Information:
        case MessageIcon::Question: return SDL_MESSAGEBOX_INFORMATION;  // SDL has no question mark
        case MessageIcon::None: break;
    }
    return 0;
}

}  // namespace

int showSdlMessageBox(SDL_Window* owner, const MessageBoxRequest& request) {
    const ButtonLayout& layout = kLayouts[static_cast<int>(request.buttons)];
    int fallback = defaultAnswer(request);
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < layout.count; ++i) {
        buttons[i].buttonid = i;
        buttons[i].text = layout.labels[i];
        // A fallback that matches no answer leaves no Return default; for example, Yes/No/Cancel
        // with default No flags only button 1.
        if (layout.answers[i] == fallback) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == layout.escapeButton) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data = {};
    data.flags = iconFlags(request.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = owner;
    data.title = request.caption.c_str();
    data.message = request.text.c_str();
    data.numbuttons = layout.count;
    data.buttons = buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        std::fprintf(stderr, "%s\n", messageReport(request).c_str());
        return fallback;
    }
    // An out-of-range id, as when the box is closed without a button, answers like Escape; Yes/No
    // has no Escape button, so it answers the default.
    if (chosen < 0 || chosen >= layout.count) {
        return layout.escapeButton >= 0 ? layout.answers[layout.escapeButton] : fallback;
    }
    return layout.answers[chosen];
}

int showSdlErrorDialog(SDL_Window* owner, const ErrorDialogRequest& request) {
    constexpr int kEditButton = 0;
    constexpr int kExitButton = 1;
    // An Edit that is shown but not enabled is left out, and then Exit takes Return as well.
    const bool offerEdit = request.editShown && request.editEnabled;
    const bool editIsDefault = offerEdit && request.editDefault;
    SDL_MessageBoxButtonData buttons[2] = {};
    int count = 0;
    if (offerEdit) {
        // Edit is added first so that, laid out left to right, it stands before Exit.
        buttons[count++] = {editIsDefault ? Uint32{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT} : 0, kEditButton, "Edit"};
    }
    Uint32 exitFlags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    if (!editIsDefault) exitFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[count++] = {exitFlags, kExitButton, "Exit"};
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = owner;
    data.title = request.caption.c_str();
    data.message = request.text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    for (;;) {
        int chosen = -1;
        if (SDL_ShowMessageBox(&data, &chosen) != 0) {
            MessageBoxRequest asBox;
            asBox.caption = request.caption;
            asBox.text = request.text;
            std::fprintf(stderr, "%s\n", messageReport(asBox).c_str());
            return kErrorDialogExit;
        }
        // Closing the box counts as Exit: the dialog has no other way out.
        if (chosen != kEditButton) return kErrorDialogExit;
        // Without an onEdit action, choosing Edit simply shows the box again.
        if (request.onEdit) request.onEdit();
    }
}

}  // namespace qn
