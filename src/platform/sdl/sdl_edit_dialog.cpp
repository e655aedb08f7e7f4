/*
 * Shows a modal edit dialog in a window of its own, painted in software into one BGRA picture and
 * handed to SDL through a streaming texture. EditDialog lays the prompt, box and buttons out once
 * when it is made, turns each event of its window into a Choice through handle and key, and
 * repaints in draw only when forced or when the caret's blink phase flips. runSdlEditDialog makes
 * the window, renderer and texture, then loops until OK or Cancel: draw, wait for an event, give
 * events of the dialog's window to the dialog and non-input events of other windows to passOn. It
 * returns the text only on OK.
 */
#include "platform/sdl/sdl_edit_dialog.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sdl/sdl_edit_box.h"

namespace qn {

namespace {

// A dialog's font: 9 points at 96 dots an inch.
constexpr int kFontHeight = 12;
// Layout in pixels; kGap separates the prompt, the box and the buttons, and kMargin surrounds them
// all.
constexpr int kMargin = 10;
constexpr int kBoxWidth = 320;
constexpr int kBoxLines = 8;  // the multi-line box's visible lines
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 8;

// Colours are opaque 0xAARRGGBB values for BoxPicture; the OK button alone gets kDefaultEdgeColour
// as its edge.
constexpr uint32_t kFaceColour = 0xFFF0F0F0u;
constexpr uint32_t kButtonColour = 0xFFE1E1E1u;
constexpr uint32_t kButtonEdgeColour = 0xFFADADADu;
constexpr uint32_t kDefaultEdgeColour = 0xFF0078D7u;
constexpr uint32_t kLabelColour = 0xFF000000u;

enum Choice { kCancelled = 0, kConfirmed = 1, kUndecided = -1 };

struct Button {
    Rect area;
    const char32_t* label;
    Choice choice;
};

// Half-open like the other Rect test: a button at x 255 with width 75 takes x 255 to 329.
bool inside(const Rect& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

// Splits on line feeds and drops carriage returns, so "a\r\nb" gives "a" and "b". A final line
// feed adds no empty line: "a\n" gives only "a", while an empty text gives one empty line.
std::vector<std::u32string> linesOf(const std::string& text) {
    std::vector<std::u32string> lines;
    std::u32string line;
    for (char32_t c : decodeUtf8(text)) {
        if (c == U'\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != U'\r') {
            line += c;
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// Input goes to the window that has it; the rest of the window's events are the owner's business.
bool isInput(Uint32 type) {
    switch (type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_TEXTEDITING_EXT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL: return true;
        default: return false;
    }
}

// The window an event belongs to; 0 for events of no window.
Uint32 windowOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_TEXTEDITING_EXT: return event.editExt.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        default: return 0;
    }
}

class EditDialog {
public:
    // Lays out from the top: the prompt's lines, the box (eight lines or one, plus the frame),
    // then the buttons right-aligned in one row. With a line height of 15, a one-line prompt and a
    // one-line box, the box is 320 by 21 at (10, 33), the buttons sit at y 62, the dialog is 340
    // by 95, Cancel is at x 255 and OK at 172.
    explicit EditDialog(const InputDialogRequest& request)
        : request_(request),
          painter_(kFontHeight),
          field_(request.multiLine, request.maxLength, painter_.lineHeight(), painter_.widthFunction()),
          prompt_(request.prompt.empty() ? std::vector<std::u32string>{} : linesOf(request.prompt)) {
        const int lineHeight = painter_.lineHeight();
        int y = kMargin;
        if (!prompt_.empty()) y += int(prompt_.size()) * lineHeight + kGap;
        box_ = Rect{kMargin, y, kBoxWidth, (request.multiLine ? kBoxLines : 1) * lineHeight + 2 * kEditBoxInset};
        y += box_.height + kGap;
        width_ = kBoxWidth + 2 * kMargin;
        height_ = y + kButtonHeight + kMargin;
        int x = width_ - kMargin;
        if (request.cancelButton) {
            x -= kButtonWidth;
            buttons_.push_back(Button{Rect{x, y, kButtonWidth, kButtonHeight}, U"Cancel", kCancelled});
            x -= kGap;
        }
        x -= kButtonWidth;
        // OK goes in front, so it is always buttons_[0] and stands to the left of Cancel.
        buttons_.insert(buttons_.begin(), Button{Rect{x, y, kButtonWidth, kButtonHeight}, U"OK", kConfirmed});
        field_.setViewSize(box_.width - 2 * kEditBoxInset, box_.height - 2 * kEditBoxInset);
        field_.setText(request.initialText);
        // A dialog's edit box takes the focus with its whole text selected.
        field_.pressKey(EditKey::SelectAll, false);
        picture_.resize(width_, height_);
        boxPicture_.resize(box_.width, box_.height);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    std::string text() const { return field_.text(); }

    // What an event of the dialog's own window does; kUndecided while the dialog stays.
    Choice handle(const SDL_Event& event) {
        // Any event of the window restarts the caret's blink period, so the caret shows after it.
        lastEdit_ = SDL_GetTicks();
        switch (event.type) {
            case SDL_WINDOWEVENT:
                // Without Cancel the dialog has no Close either.
                if (event.window.event == SDL_WINDOWEVENT_CLOSE && request_.cancelButton) return kCancelled;
                break;
            case SDL_KEYDOWN: return key(event.key.keysym);
            case SDL_TEXTINPUT: field_.insertText(event.text.text); break;
            case SDL_TEXTEDITING: field_.setComposition(event.edit.text); break;
            case SDL_TEXTEDITING_EXT: field_.setComposition(event.editExt.text ? event.editExt.text : ""); break;
            case SDL_MOUSEBUTTONDOWN: {
                if (event.button.button != SDL_BUTTON_LEFT) break;
                const int x = event.button.x;
                const int y = event.button.y;
                // Box and buttons do not overlap, so a press picks at most one of them; pressed_
                // remembers the button until the release.
                if (inside(box_, x, y)) {
                    const int fx = x - box_.x - kEditBoxInset;
                    const int fy = y - box_.y - kEditBoxInset;
                    if (event.button.clicks >= 2)
                        field_.selectWordAt(fx, fy);
                    else
                        field_.pressAt(fx, fy, (SDL_GetModState() & KMOD_SHIFT) != 0);
                    // A double click selects a word without starting a drag.
                    dragging_ = event.button.clicks < 2;
                }
                for (size_t i = 0; i < buttons_.size(); ++i) {
                    if (inside(buttons_[i].area, x, y)) pressed_ = int(i);
                }
                break;
            }
            case SDL_MOUSEMOTION:
                if (dragging_)
                    field_.dragTo(event.motion.x - box_.x - kEditBoxInset, event.motion.y - box_.y - kEditBoxInset);
                break;
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT) break;
                dragging_ = false;
                const int pressed = pressed_;
                pressed_ = -1;
                // A button is chosen when the press and the release both fall on it.
                if (pressed >= 0 && inside(buttons_[size_t(pressed)].area, event.button.x, event.button.y))
                    return buttons_[size_t(pressed)].choice;
                break;
            }
            default: break;
        }
        return kUndecided;
    }

    // Enter chooses OK (Ctrl+Enter starts a new line in a box of several lines), Escape Cancel.
    Choice key(const SDL_Keysym& key) {
        switch (key.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (request_.multiLine && (key.mod & KMOD_CTRL)) {
                    field_.pressKey(EditKey::NewLine, false);
                    return kUndecided;
                }
                return kConfirmed;
            // Without Cancel, Escape does nothing, as the window's Close does nothing.
            case SDLK_ESCAPE: return request_.cancelButton ? kCancelled : kUndecided;
            default: applyEditingKey(field_, key); return kUndecided;
        }
    }

    // Draws the dialog when something changed or the caret blinks.
    void draw(SDL_Renderer* renderer, SDL_Texture* texture, bool force) {
        // Skips the work unless forced or the caret's phase has flipped since the last draw;
        // runSdlEditDialog forces a draw after each event of the window.
        const bool caretShown = caretPhase(SDL_GetTicks() - lastEdit_);
        if (!force && caretShown == caretShown_) return;
        caretShown_ = caretShown;
        picture_.fill(0, 0, width_, height_, kFaceColour);
        const Rect whole{0, 0, width_, height_};
        int y = kMargin;
        for (const std::u32string& line : prompt_) {
            // Each prompt line is centred: 200 pixels of text in 340 start at x 70.
            painter_.draw(picture_, line, (width_ - painter_.width(line)) / 2, y, kLabelColour, whole);
            y += painter_.lineHeight();
        }
        paintEditBox(boxPicture_, painter_, field_, true, caretShown);
        // Copies the box row by row into the dialog's picture at box_'s offset; the layout keeps
        // the box inside it, ending at x 330 of 340.
        for (int row = 0; row < box_.height; ++row)
            std::copy_n(boxPicture_.pixels.begin() + std::ptrdiff_t(row * box_.width), box_.width,
                        picture_.pixels.begin() + std::ptrdiff_t((box_.y + row) * width_ + box_.x));
        for (const Button& button : buttons_) {
            const Rect& a = button.area;
            picture_.fill(a.x, a.y, a.width, a.height,
                          button.choice == kConfirmed ? kDefaultEdgeColour : kButtonEdgeColour);
            picture_.fill(a.x + 1, a.y + 1, a.width - 2, a.height - 2, kButtonColour);
            const int labelWidth = painter_.width(button.label);
            painter_.draw(picture_, button.label, a.x + (a.width - labelWidth) / 2,
                          a.y + (a.height - painter_.lineHeight()) / 2, kLabelColour, a);
        }
        SDL_UpdateTexture(texture, nullptr, picture_.pixels.data(), width_ * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        // The input method's candidate window opens at the caret's x, at the top of the box.
        SDL_Rect caret{box_.x + kEditBoxInset + field_.caretX() - field_.scrollX(), box_.y + kEditBoxInset, 1,
                       painter_.lineHeight()};
        SDL_SetTextInputRect(&caret);
    }

private:
    // A reference: the request must outlive the dialog, as it does in runSdlEditDialog.
    const InputDialogRequest& request_;
    TextPainter painter_;
    EditField field_;
    std::vector<std::u32string> prompt_;
    Rect box_;
    std::vector<Button> buttons_;
    int width_ = 0;
    int height_ = 0;
    int pressed_ = -1;  // the button under the left press, -1: none
    bool dragging_ = false;
    // The blink period starts when the dialog is made; caretShown_ starts false, and the first
    // draw is forced anyway.
    uint32_t lastEdit_ = SDL_GetTicks();
    bool caretShown_ = false;
    BoxPicture picture_;
    BoxPicture boxPicture_;
};

}  // namespace

// Centres the dialog on the owner, or on the screen without one: with an 800 by 600 owner at (100,
// 50) and a 340 by 95 dialog, it goes to (330, 302).
bool runSdlEditDialog(SDL_Window* owner, const InputDialogRequest& request, std::string* text,
                      const std::function<void(SDL_Event&)>& passOn) {
    EditDialog dialog(request);
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (owner) {
        int ownerX = 0, ownerY = 0, ownerWidth = 0, ownerHeight = 0;
        SDL_GetWindowPosition(owner, &ownerX, &ownerY);
        SDL_GetWindowSize(owner, &ownerWidth, &ownerHeight);
        x = ownerX + (ownerWidth - dialog.width()) / 2;
        y = ownerY + (ownerHeight - dialog.height()) / 2;
    }
    // The window is made hidden so that it can be made modal before it appears.
    SDL_Window* window = SDL_CreateWindow(request.caption.c_str(), x, y, dialog.width(), dialog.height(),
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                        dialog.width(), dialog.height())
                                    : nullptr;
    // If any of the three fails, no dialog is shown: the reason goes to stderr, what was made is
    // freed, and text is left untouched.
    if (!texture) {
        std::fprintf(stderr, "%s: the dialog could not be shown (%s)\n", request.caption.c_str(), SDL_GetError());
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        return false;
    }
    if (owner) SDL_SetWindowModalFor(window, owner);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_StartTextInput();
    const Uint32 id = SDL_GetWindowID(window);
    Choice choice = kUndecided;
    bool changed = true;
    while (choice == kUndecided) {
        dialog.draw(renderer, texture, changed);
        changed = false;
        SDL_Event event;
        // Waking at least every quarter of a blink period, 132 ms, lets draw catch the caret's
        // flip on time; a timeout redraws only if the phase changed.
        if (!SDL_WaitEventTimeout(&event, kCaretBlinkMs / 4)) continue;
        const Uint32 target = windowOf(event);
        if (target == id) {
            choice = dialog.handle(event);
            changed = true;
        } else if (!isInput(event.type)) {
            passOn(event);
        }
        // The long composition's text is the receiver's to free.
        if (event.type == SDL_TEXTEDITING_EXT) SDL_free(event.editExt.text);
    }
    SDL_StopTextInput();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // Only OK writes text; Cancel leaves it as it was.
    if (choice == kConfirmed) *text = dialog.text();
    return choice == kConfirmed;
}

}  // namespace qn
