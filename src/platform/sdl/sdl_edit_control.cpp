// The script's edit control in an SDL window. SDL has no child controls: the engine draws the
// box over the window's picture and routes the events to it itself, as Windows routes the input
// of a focused child control to that control. Composed text comes through SDL's text input, so
// that input methods work, and is shown in place until it is committed.
#include <algorithm>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_keymap.h"

namespace qn {

namespace {

// Half-open test: the right and bottom edges lie outside, so an area at x 10 with width 5 takes x
// 10 to 14 and not 15.
bool inside(const Rect& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

}  // namespace

// The control is built outside the lock and published under pictureMutex_, so readers that take
// the lock see either no control or a complete one.
void SdlBackend::openEditControl(const EditControlRequest& request) {
    // Runs before the lock below is taken, since closeEditControl takes pictureMutex_ itself and
    // marks the old control's area for the window's picture.
    closeEditControl();
    auto control = std::make_unique<EditControl>();
    control->window = request.window;
    control->area = request.area;
    control->painter = std::make_unique<TextPainter>(request.fontHeight);
    // The field measures text through the painter's width function, which holds a pointer to the
    // painter, so the painter is made first and both live in the same control.
    control->field = std::make_unique<EditField>(false, request.maxLength, control->painter->lineHeight(),
                                                 control->painter->widthFunction());
    // The field sees only the inside of the frame: an area 100 by 20 leaves a view of 94 by 14.
    control->field->setViewSize(request.area.width - 2 * kEditBoxInset, request.area.height - 2 * kEditBoxInset);
    control->field->setText(request.text);
    std::lock_guard lock(pictureMutex_);
    editControl_ = std::move(control);
    editControlChanged();
}

void SdlBackend::closeEditControl() {
    std::lock_guard lock(pictureMutex_);
    if (!editControl_) return;
    // The window shows its picture again where the control stood.
    if (WindowSlot* slot = slotOf(editControl_->window)) slot->unshown = uniteRects(slot->unshown, editControl_->area);
    editControl_.reset();
}

void SdlBackend::setEditControlText(const std::string& text) {
    std::lock_guard lock(pictureMutex_);
    if (!editControl_) return;
    editControl_->field->setText(text);
    editControlChanged();
}

std::string SdlBackend::editControlText() {
    std::lock_guard lock(pictureMutex_);
    return editControl_ ? editControl_->field->text() : std::string{};
}

void SdlBackend::focusEditControl(bool focused) {
    std::lock_guard lock(pictureMutex_);
    if (!editControl_) return;
    editControl_->focused = focused;
    // A change of focus ends any drag, so later motion no longer moves the selection; losing focus
    // also drops an unfinished composition from the box.
    editControl_->dragging = false;
    if (!focused) editControl_->field->setComposition("");
    editControlChanged();
}

void SdlBackend::editControlChanged() {
    // Callers hold pictureMutex_ and have checked that editControl_ is set. Restarting lastEdit
    // makes caretPhase true for the next kCaretBlinkMs, so the caret shows right after each edit.
    editControl_->lastEdit = SDL_GetTicks();
    WindowSlot* slot = slotOf(editControl_->window);
    // A window that never showed a picture has nothing to show the control over yet.
    if (slot && slot->picture.width > 0) slot->unshown = uniteRects(slot->unshown, editControl_->area);
}

// While the control has focus, compares the caret phase now with the one last drawn and marks the
// area unshown when they differ: 600 ms after an edit, 600 / 530 is 1, odd, so a box drawn with
// its caret is redrawn without it.
void SdlBackend::tendEditControl() {
    bool wantTextInput = false;
    {
        std::lock_guard lock(pictureMutex_);
        if (editControl_ && editControl_->focused) {
            wantTextInput = true;
            if (caretPhase(SDL_GetTicks() - editControl_->lastEdit) != editControl_->caretShown) {
                WindowSlot* slot = slotOf(editControl_->window);
                if (slot && slot->picture.width > 0) slot->unshown = uniteRects(slot->unshown, editControl_->area);
            }
        }
    }
    // SDL's text input is started or stopped only when the wish changes, and outside the lock.
    if (wantTextInput == textInputActive_) return;
    textInputActive_ = wantTextInput;
    if (wantTextInput)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// Its pixels go through one streaming texture kept across calls and made again when the renderer
// or the size changes; a failed creation clears editTextureRenderer_, so the next call tries
// again.
void SdlBackend::drawEditControl(WindowSlot& slot) {
    EditControl* control = editControl_.get();
    if (!control || slotOf(control->window) != &slot) return;
    // A control larger than the window is drawn as large as the window: the rest is never seen.
    // The client area the engine knows starts below the menu bar.
    const Rect area{control->area.x, control->area.y + barOffset(slot),
                    std::min(control->area.width, slot.picture.width),
                    std::min(control->area.height, slot.picture.height)};
    if (area.width <= 0 || area.height <= 0) return;
    if (!editTexture_ || editTextureRenderer_ != slot.renderer || editTextureWidth_ != area.width ||
        editTextureHeight_ != area.height) {
        if (editTexture_) SDL_DestroyTexture(editTexture_);
        editTexture_ = SDL_CreateTexture(slot.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         area.width, area.height);
        editTextureRenderer_ = editTexture_ ? slot.renderer : nullptr;
        editTextureWidth_ = area.width;
        editTextureHeight_ = area.height;
        if (!editTexture_) return;
    }
    if (control->picture.width != area.width || control->picture.height != area.height)
        control->picture.resize(area.width, area.height);
    // Records the phase drawn, which tendEditControl compares against to decide on a redraw.
    control->caretShown = caretPhase(SDL_GetTicks() - control->lastEdit);
    paintEditBox(control->picture, *control->painter, *control->field, control->focused, control->caretShown);
    SDL_UpdateTexture(editTexture_, nullptr, control->picture.pixels.data(), area.width * 4);
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_RenderCopy(slot.renderer, editTexture_, nullptr, &target);
    if (control->focused) {
        // The input method's candidate window opens at the caret.
        SDL_Rect caret{area.x + kEditBoxInset + control->field->caretX() - control->field->scrollX(),
                       area.y + kEditBoxInset, 1, control->painter->lineHeight()};
        SDL_SetTextInputRect(&caret);
    }
}

// Returns true when the control consumes the event, so translate does not hand it to the engine.
// Positions are compared with the area moved below the menu bar, as the window's coordinates
// include the bar.
bool SdlBackend::takeEditControlEvent(const SDL_Event& event) {
    std::lock_guard lock(pictureMutex_);
    EditControl* control = editControl_.get();
    if (!control) return false;
    EditField& field = *control->field;
    Rect area = control->area;
    if (const WindowSlot* slot = slotOf(control->window)) area.y += barOffset(*slot);
    auto onControlWindow = [&](Uint32 windowId) { return handleOf(windowId) == control->window; };
    bool taken = false;
    switch (event.type) {
        case SDL_KEYDOWN:
            if (!control->focused || !onControlWindow(event.key.windowID)) return false;
            // Every key of the focused control is taken, whether applyEditingKey used it or not,
            // so the engine hears none of them.
            applyEditingKey(field, event.key.keysym);
            taken = true;
            break;
        case SDL_KEYUP:
            // A key let go while the control has it still leaves the keyboard state.
            if (!control->focused || !onControlWindow(event.key.windowID)) return false;
            if (int virtualKey =
                    virtualKeyForScancode(event.key.keysym.scancode, (event.key.keysym.mod & KMOD_NUM) != 0)) {
                // The pending entry carries only the state change, not an event, and the box is
                // not redrawn since nothing in it changed.
                PendingEvent pending;
                pending.stateKey = virtualKey;
                pending.forEngine = false;
                pending_.push_back(std::move(pending));
            }
            return true;
        case SDL_TEXTINPUT:
            if (!control->focused || !onControlWindow(event.text.windowID)) return false;
            field.insertText(event.text.text);
            taken = true;
            break;
        case SDL_TEXTEDITING:
            if (!control->focused || !onControlWindow(event.edit.windowID)) return false;
            field.setComposition(event.edit.text);
            taken = true;
            break;
        case SDL_TEXTEDITING_EXT:
            if (!control->focused || !onControlWindow(event.editExt.windowID)) return false;
            field.setComposition(event.editExt.text ? event.editExt.text : "");
            taken = true;
            break;
        case SDL_MOUSEBUTTONDOWN: {
            const SDL_MouseButtonEvent& button = event.button;
            // A press outside the box is not taken and leaves the focus as it is; a press of
            // another button inside it is taken without effect.
            if (!onControlWindow(button.windowID) || !inside(area, button.x, button.y)) return false;
            if (button.button == SDL_BUTTON_LEFT) {
                control->focused = true;
                const int x = button.x - area.x - kEditBoxInset;
                const int y = button.y - area.y - kEditBoxInset;
                // A double click selects a word and starts no drag; a single click places the
                // caret, extending the selection with Shift, and starts a drag.
                if (button.clicks >= 2)
                    field.selectWordAt(x, y);
                else
                    field.pressAt(x, y, (SDL_GetModState() & KMOD_SHIFT) != 0);
                control->dragging = button.clicks < 2;
            }
            taken = true;
            break;
        }
        case SDL_MOUSEMOTION:
            // Motion is taken only during a drag, from any window, and is measured against the
            // control's area.
            if (!control->dragging) return false;
            field.dragTo(event.motion.x - area.x - kEditBoxInset, event.motion.y - area.y - kEditBoxInset);
            taken = true;
            break;
        case SDL_MOUSEBUTTONUP:
            if (!control->dragging || event.button.button != SDL_BUTTON_LEFT) return false;
            control->dragging = false;
            return true;
        default: return false;
    }
    editControlChanged();
    return taken;
}

}  // namespace qn
