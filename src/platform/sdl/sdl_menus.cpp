// The menus SDL does not have: the menu bar, drawn by the engine in a strip above the game's
// picture (the window grows by its height, as a Windows menu bar takes room outside the client
// area), and drop-down and pop-up menus as small borderless windows above everything. While a
// menu is open the engine waits for the player, as Windows' menu loop does.
#include <functional>

#include "platform/sdl/sdl_backend.h"

namespace qn {

namespace {

// Menu windows have no frame, stay above other windows and stay off the taskbar.
constexpr Uint32 kMenuWindowFlags =
    SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;

// One open drop-down, pop-up or sub-menu.
struct OpenMenu {
    // Points into the caller's item list, which must outlive the open menu.
    const std::vector<MenuItem>* items = nullptr;
    MenuLayout layout;
    Rect place;           // on the screen
    // Compared in highlight to tell whether the sub-menu below belongs to the item being lit.
    int openedFrom = -1;  // the item of the menu before it that opened it
    // Index into items, -1 when nothing is lit.
    int highlighted = -1;
    // Null when SDL could not create the window; the menu then still takes its level but is never
    // painted.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// The bar a session started from: its titles on the screen.
struct BarTitles {
    const std::vector<MenuItem>* items = nullptr;
    MenuLayout layout;
    // The bar's layout rectangles are relative to this point, so titleAt and titleOnScreen add or
    // subtract it.
    int originX = 0;  // the bar's top-left corner on the screen
    int originY = 0;
    // openTitle sets this, and the left and right arrow keys step from it.
    int title = -1;  // the title whose drop-down is open
    // Repaints the bar with the given title lit.
    std::function<void(int title)> highlight;

    // Converts the screen point to bar-relative coordinates before hit-testing; -1 when no title
    // is there.
    int titleAt(int x, int y) const { return itemAt(layout, x - originX, y - originY); }
    Rect titleOnScreen(int t) const {
        const Rect& r = layout.items[size_t(t)];
        return Rect{originX + r.x, originY + r.y, r.width, r.height};
    }
};

// Owns a stack of open menus, the first drop-down or pop-up at index 0 and each deeper sub-menu
// after it. Every window is destroyed when the session ends, however the menu loop returned.
class MenuSession {
public:
    MenuSession(MenuPainter& painter, const Rect& screen) : painter_(painter), screen_(screen) {}
    ~MenuSession() { closeFrom(0); }
    MenuSession(const MenuSession&) = delete;
    MenuSession& operator=(const MenuSession&) = delete;

    // Index 0 is the top-level menu and back() the deepest; entry k+1 was opened from an item of
    // entry k.
    std::vector<OpenMenu> menus;

    // The layout gives the menu's size, and placeMenu fits that size beside the anchor within the
    // screen. The menu is pushed even if its window failed, so levels stay in step with the items
    // that opened them.
    void open(const std::vector<MenuItem>& items, const Rect& anchor, MenuSide side, int openedFrom) {
        OpenMenu menu;
        menu.items = &items;
        menu.layout = layoutDropDown(items, painter_.metrics(), painter_.widthFunction());
        menu.place = placeMenu(anchor, side, menu.layout.width, menu.layout.height, screen_);
        menu.openedFrom = openedFrom;
        menu.window =
            SDL_CreateWindow("", menu.place.x, menu.place.y, menu.place.width, menu.place.height, kMenuWindowFlags);
        // A software renderer, since each paint uploads a CPU-drawn canvas.
        if (menu.window) menu.renderer = SDL_CreateRenderer(menu.window, -1, SDL_RENDERER_SOFTWARE);
        menus.push_back(menu);
        paint(menus.back());
    }

    // Destroys menus from the deepest up to, but not including, the given level; closeFrom(0)
    // closes them all, and a level at or past the size does nothing.
    void closeFrom(size_t level) {
        while (menus.size() > level) {
            OpenMenu& menu = menus.back();
            if (menu.renderer) SDL_DestroyRenderer(menu.renderer);
            if (menu.window) SDL_DestroyWindow(menu.window);
            menus.pop_back();
        }
    }

    // The whole menu is painted onto a canvas and uploaded to a texture made for this one paint
    // and destroyed once presented.
    void paint(OpenMenu& menu) {
        if (!menu.renderer) return;
        MenuCanvas canvas;
        canvas.resize(menu.layout.width, menu.layout.height);
        painter_.paintDropDown(canvas, *menu.items, menu.layout, menu.highlighted);
        SDL_Texture* texture = SDL_CreateTexture(menu.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                 canvas.width, canvas.height);
        if (!texture) return;
        // The pitch is width * 4 because ARGB8888 takes four bytes per pixel.
        SDL_UpdateTexture(texture, nullptr, canvas.pixels.data(), canvas.width * 4);
        SDL_RenderCopy(menu.renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(menu.renderer);
        SDL_DestroyTexture(texture);
    }

    // The deepest open menu holding the screen point, -1 for none.
    int menuAt(int x, int y) const {
        // Searching from the deepest menu first lets a sub-menu that overlaps its parent take the
        // point.
        for (int m = static_cast<int>(menus.size()) - 1; m >= 0; --m) {
            const Rect& r = menus[size_t(m)].place;
            // The right and bottom edges lie outside the menu.
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return m;
        }
        return -1;
    }

    // Converts the screen point to the menu's own coordinates; -1 when no item is there.
    int itemUnder(int m, int x, int y) const {
        const OpenMenu& menu = menus[size_t(m)];
        return itemAt(menu.layout, x - menu.place.x, y - menu.place.y);
    }

    Rect itemOnScreen(const OpenMenu& menu, int i) const {
        const Rect& r = menu.layout.items[size_t(i)];
        return Rect{menu.place.x + r.x, menu.place.y + r.y, r.width, r.height};
    }

    // Highlights item i of menu m, closing the sub-menus of other items and opening its own.
    void highlight(int m, int i) {
        OpenMenu& menu = menus[size_t(m)];
        // An item with an empty caption is never lit; pointing at it acts like pointing at no
        // item.
        if (i >= 0 && (*menu.items)[size_t(i)].caption.empty()) i = -1;
        // Moving within the item that already owns the next sub-menu keeps that sub-menu and
        // everything under it.
        const bool keepsChild = menus.size() > size_t(m) + 1 && menus[size_t(m) + 1].openedFrom == i;
        if (!keepsChild) closeFrom(size_t(m) + 1);
        // Repainting only on a change avoids redrawing on every mouse motion over the same item.
        if (menu.highlighted != i) {
            menu.highlighted = i;
            paint(menu);
        }
        if (!keepsChild && i >= 0) {
            const MenuItem& item = (*menu.items)[size_t(i)];
            // A disabled item with children opens nothing, and a sub-menu opens to the right of
            // its item.
            if (!item.children.empty() && item.enabled) open(item.children, itemOnScreen(menu, i), MenuSide::Right, i);
        }
    }

private:
    MenuPainter& painter_;
    Rect screen_;
};

// Open keeps the loop running, Chosen ends it with an identifier, and Dismissed ends it with 0.
enum class Outcome { Open, Chosen, Dismissed };

// What choosing item i of the deepest menu does: a sub-menu opens with its first item lit, an
// item that can be chosen ends the session.
Outcome choose(MenuSession& session, int i, uint32_t* chosen) {
    const int m = static_cast<int>(session.menus.size()) - 1;
    // With nothing lit, choosing does nothing.
    if (i < 0) return Outcome::Open;
    const MenuItem& item = (*session.menus[size_t(m)].items)[size_t(i)];
    if (!item.children.empty()) {
        session.highlight(m, i);
        // The size check covers a disabled parent, for which highlight opened no sub-menu.
        if (session.menus.size() > size_t(m) + 1) {
            OpenMenu& child = session.menus.back();
            child.highlighted = nextItem(*child.items, -1, 1);
            session.paint(child);
        }
        return Outcome::Open;
    }
    // An item that is not selectable keeps the menus open without choosing anything.
    if (!selectable(item)) return Outcome::Open;
    *chosen = item.identifier;
    return Outcome::Chosen;
}

// The drop-down of bar title t replaces the one open.
void openTitle(MenuSession& session, BarTitles& bar, int t) {
    // Every open menu closes first, sub-menus included, so only the new title's drop-down remains.
    session.closeFrom(0);
    bar.title = t;
    bar.highlight(t);
    const MenuItem& item = (*bar.items)[size_t(t)];
    // A title without children stays lit with no menu open; pressKey then answers only Escape.
    if (!item.children.empty()) session.open(item.children, bar.titleOnScreen(t), MenuSide::Below, t);
}

Outcome pressKey(MenuSession& session, BarTitles* bar, const SDL_Keysym& key, uint32_t* chosen) {
    if (session.menus.empty()) return key.sym == SDLK_ESCAPE ? Outcome::Dismissed : Outcome::Open;
    const int m = static_cast<int>(session.menus.size()) - 1;
    OpenMenu& menu = session.menus.back();
    // Zero for a pop-up, so the left and right arrows cannot move to other titles.
    const int titles = bar ? static_cast<int>(bar->items->size()) : 0;
    switch (key.sym) {
        case SDLK_ESCAPE:
            // Escape closes only the deepest menu; at the top level it ends the whole session.
            if (m == 0) return Outcome::Dismissed;
            session.closeFrom(size_t(m));
            return Outcome::Open;
        case SDLK_DOWN:
        case SDLK_UP:
            session.highlight(m, nextItem(*menu.items, menu.highlighted, key.sym == SDLK_DOWN ? 1 : -1));
            return Outcome::Open;
        case SDLK_RIGHT:
            if (menu.highlighted >= 0 && !(*menu.items)[size_t(menu.highlighted)].children.empty())
                return choose(session, menu.highlighted, chosen);
            // Wraps round: from title 2 of 3, (2 + 1) % 3 = 0.
            if (bar && titles > 0) openTitle(session, *bar, (bar->title + 1) % titles);
            return Outcome::Open;
        case SDLK_LEFT:
            // Left first closes a sub-menu; only at the top level does it move to the previous
            // title.
            if (m > 0)
                session.closeFrom(size_t(m));
            else if (bar && titles > 0)
                openTitle(session, *bar, (bar->title + titles - 1) % titles);
            return Outcome::Open;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: return choose(session, menu.highlighted, chosen);
        default: break;
    }
    // Only key codes below 128 are tried as access keys, since SDL gives printable ASCII keys
    // their character as the key code.
    if (key.sym < 128) {
        const int i = itemWithAccessKey(*menu.items, static_cast<char>(key.sym));
        if (i >= 0) return choose(session, i, chosen);
    }
    return Outcome::Open;
}

// Reads the global pointer position, which is in screen coordinates like every menu's place,
// instead of the event's window-relative coordinates.
Outcome pressPointer(MenuSession& session, BarTitles* bar, bool down, uint32_t* chosen) {
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const int m = session.menuAt(x, y);
    if (m >= 0) {
        // A press inside a menu does nothing and the release chooses, so press, drag and release
        // works as well as a click.
        if (down) return Outcome::Open;
        const int i = session.itemUnder(m, x, y);
        // Only items of the deepest menu can be chosen by a release; releasing over a parent menu
        // leaves things as they are.
        if (i < 0 || m != static_cast<int>(session.menus.size()) - 1) return Outcome::Open;
        const MenuItem& item = (*session.menus[size_t(m)].items)[size_t(i)];
        if (!item.children.empty() || !selectable(item)) return Outcome::Open;
        *chosen = item.identifier;
        return Outcome::Chosen;
    }
    // A release outside every menu is ignored, such as the release that ends the click on a bar
    // title that opened the session.
    if (!down) return Outcome::Open;
    const int t = bar ? bar->titleAt(x, y) : -1;
    // A press on the open title closes its menu again; a press anywhere else dismisses.
    if (t < 0 || t == bar->title) return Outcome::Dismissed;
    openTitle(session, *bar, t);
    return Outcome::Open;
}

// Over a menu, the item under the pointer is lit, or none between items, which also closes its
// sub-menus. Over another bar title, that title's drop-down replaces the open one.
void movePointer(MenuSession& session, BarTitles* bar) {
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const int m = session.menuAt(x, y);
    if (m >= 0) {
        session.highlight(m, session.itemUnder(m, x, y));
        return;
    }
    const int t = bar ? bar->titleAt(x, y) : -1;
    if (t >= 0 && t != bar->title) openTitle(session, *bar, t);
}

// The menu loop: events go to the menus until an item is chosen or the menus are dismissed;
// events that are not the player's (window changes, the engine's own) go on to `passOn`.
uint32_t trackMenus(MenuSession& session, BarTitles* bar, const std::function<void(SDL_Event&)>& passOn) {
    uint32_t chosen = 0;
    for (;;) {
        // A nonzero interruptSignal() ends the loop with 0, just as a dismissal does.
        if (interruptSignal() != 0) return 0;
        // Polled rather than waited for: SDL's wait remembers a window to wake, and would later
        // send to a menu window that no longer exists.
        SDL_Event event;
        if (!SDL_PollEvent(&event)) {
            // Sleeps 5 ms between empty polls so the loop does not spin.
            SDL_Delay(5);
            continue;
        }
        Outcome outcome = Outcome::Open;
        switch (event.type) {
            case SDL_MOUSEMOTION: movePointer(session, bar); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                outcome = pressPointer(session, bar, event.type == SDL_MOUSEBUTTONDOWN, &chosen);
                break;
            case SDL_KEYDOWN: outcome = pressKey(session, bar, event.key.keysym, &chosen); break;
            case SDL_KEYUP:
            case SDL_TEXTINPUT:
            // These events are dropped while the menus are open and reach neither the menus nor
            // passOn.
            case SDL_MOUSEWHEEL: break;
            // The quit event is put back for the engine's own event handling, which sees it after
            // the loop returns 0.
            case SDL_QUIT: SDL_PushEvent(&event); return 0;
            default: passOn(event); break;
        }
        if (outcome == Outcome::Chosen) return chosen;
        if (outcome == Outcome::Dismissed) return 0;
    }
}

Rect screenOf(SDL_Window* window) {
    SDL_Rect bounds{0, 0, 0, 0};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    // A negative display index falls back to display 0. If the bounds cannot be read, a
    // 32768-square area at the origin lets placeMenu place menus anywhere.
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return Rect{0, 0, 1 << 15, 1 << 15};
    return Rect{bounds.x, bounds.y, bounds.w, bounds.h};
}

}  // namespace

MenuPainter& SdlBackend::menuPainter() {
    // Created on first use, and the later calls reuse it.
    if (!menuPainter_) menuPainter_ = std::make_unique<MenuPainter>();
    return *menuPainter_;
}

bool SdlBackend::barShown(const WindowSlot& slot) const {
    if (slot.menuBar.empty()) return false;
    // In full screen the bar is drawn only when barOverFullScreen asks for it.
    const bool fullScreen = (SDL_GetWindowFlags(slot.window) & SDL_WINDOW_FULLSCREEN) != 0;
    return !fullScreen || slot.barOverFullScreen;
}

// How far the game's picture is pushed down. It is 0 in full screen, where any bar is drawn over
// the picture, and 0 while no painter exists yet.
int SdlBackend::barOffset(const WindowSlot& slot) const {
    if (slot.menuBar.empty() || (SDL_GetWindowFlags(slot.window) & SDL_WINDOW_FULLSCREEN) != 0) return 0;
    return menuPainter_ ? menuPainter_->metrics().itemHeight : 0;
}

int SdlBackend::menuBarHeight() { return menuPainter().metrics().itemHeight; }

void SdlBackend::setMenuBar(int handle, const std::vector<MenuItem>& menu) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    // Off the main thread the change is queued for runMenuRequests, after the slot has been
    // checked.
    if (!onMainThread()) {
        std::lock_guard lock(menuRequestsMutex_);
        menuRequests_.bars.emplace_back(handle, menu);
        return;
    }
    // Creating the painter here makes barOffset measure the real bar height instead of 0.
    menuPainter();
    const int before = barOffset(*slot);
    {
        // pictureMutex_ guards the slot fields that drawWindow reads.
        std::lock_guard lock(pictureMutex_);
        slot->menuBar = menu;
        slot->barTitle = -1;
        // A width of 0 never matches a window width, so drawWindow repaints the bar.
        slot->barTextureWidth = 0;  // painted again with the next showing
    }
    const int after = barOffset(*slot);
    if (after != before) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(slot->window, &width, &height);
        // The window grows or shrinks by the change in offset: with a 20-pixel bar, a first bar
        // takes a 480-pixel-high window to 500, and removing it takes 500 back to 480.
        keepShapedWindowPlace(slot->window, [&] { SDL_SetWindowSize(slot->window, width, height - before + after); });
    }
    std::lock_guard lock(pictureMutex_);
    drawWindow(*slot);
}

void SdlBackend::showFullScreenMenuBar(int handle, bool shown) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    if (!onMainThread()) {
        std::lock_guard lock(menuRequestsMutex_);
        menuRequests_.fullScreenBars.emplace_back(handle, shown);
        return;
    }
    std::lock_guard lock(pictureMutex_);
    slot->barOverFullScreen = shown;
    drawWindow(*slot);
}

void SdlBackend::showMenuBar(WindowSlot& slot, int highlighted) {
    std::lock_guard lock(pictureMutex_);
    // -1 draws the bar with no title lit.
    slot.barTitle = highlighted;
    slot.barTextureWidth = 0;
    drawWindow(slot);
}

// Each caller here holds pictureMutex_. The layers are drawn in order: picture, movie, bar, then
// edit control, so a bar shown in full screen covers the top of the picture.
void SdlBackend::drawWindow(WindowSlot& slot) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(slot.window, &width, &height);
    SDL_SetRenderDrawColor(slot.renderer, 0, 0, 0, 255);
    SDL_RenderClear(slot.renderer);
    if (slot.texture) {
        const SDL_Rect shown{0, barOffset(slot), slot.textureWidth, slot.textureHeight};
        SDL_RenderCopy(slot.renderer, slot.texture, nullptr, &shown);
    }
    drawMovie(slot);
    if (barShown(slot)) {
        MenuPainter& painter = menuPainter();
        const int barHeight = painter.metrics().itemHeight;
        // The bar texture is rebuilt when missing, when the window width changed, or when
        // barTextureWidth was reset to 0.
        if (!slot.barTexture || slot.barTextureWidth != width) {
            if (slot.barTexture) SDL_DestroyTexture(slot.barTexture);
            slot.barTexture =
                SDL_CreateTexture(slot.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, barHeight);
            if (slot.barTexture) {
                MenuCanvas canvas;
                canvas.resize(width, barHeight);
                const MenuLayout layout = layoutMenuBar(slot.menuBar, painter.metrics(), painter.widthFunction());
                painter.paintBar(canvas, slot.menuBar, layout, slot.barTitle);
                SDL_UpdateTexture(slot.barTexture, nullptr, canvas.pixels.data(), canvas.width * 4);
                // Set only once the texture exists, so a failed creation is retried on the next
                // draw.
                slot.barTextureWidth = width;
            }
        }
        const SDL_Rect bar{0, 0, width, barHeight};
        if (slot.barTexture) SDL_RenderCopy(slot.renderer, slot.barTexture, nullptr, &bar);
    }
    drawEditControl(slot);
    SDL_RenderPresent(slot.renderer);
}

bool SdlBackend::menuBarPressed(int handle, int x, int y) {
    WindowSlot* slot = slotOf(handle);
    // y is measured from the window's top, and any press within the bar's height is taken, even
    // one between titles.
    if (!slot || !barShown(*slot) || y >= menuBarHeight()) return false;
    MenuPainter& painter = menuPainter();
    const int title = itemAt(layoutMenuBar(slot->menuBar, painter.metrics(), painter.widthFunction()), x, y);
    const uint32_t chosen = title >= 0 ? runMenuBar(handle, title) : 0;
    // A MenuCommand is queued only when an item was chosen.
    if (chosen != 0) queue(EventType::MenuCommand, handle, static_cast<int>(chosen));
    return true;
}

bool SdlBackend::menuBarKey(int handle, char key) {
    WindowSlot* slot = slotOf(handle);
    if (!slot || !barShown(*slot)) return false;
    // Matches the key against the bar titles' access keys.
    const int title = itemWithAccessKey(slot->menuBar, key);
    if (title < 0) return false;
    const uint32_t chosen = runMenuBar(handle, title);
    if (chosen != 0) queue(EventType::MenuCommand, handle, static_cast<int>(chosen));
    return true;
}

uint32_t SdlBackend::runMenuBar(int handle, int title) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return 0;
    const MenuItem& opened = slot->menuBar[size_t(title)];
    // A title without a drop-down is a command of its own.
    if (opened.children.empty()) return selectable(opened) ? opened.identifier : 0;
    MenuPainter& painter = menuPainter();
    BarTitles bar;
    bar.items = &slot->menuBar;
    bar.layout = layoutMenuBar(slot->menuBar, painter.metrics(), painter.widthFunction());
    // The window's screen position is the bar's origin, since the bar is drawn at the window's
    // top.
    SDL_GetWindowPosition(slot->window, &bar.originX, &bar.originY);
    bar.highlight = [this, slot](int t) { showMenuBar(*slot, t); };
    uint32_t chosen = 0;
    {
        // The session is scoped so every menu window is gone before the bar is repainted unlit
        // below.
        MenuSession session(painter, screenOf(slot->window));
        openTitle(session, bar, title);
        // Events the menus do not use go to translate while the loop runs.
        chosen = trackMenus(session, &bar, [this](SDL_Event& event) { translate(event); });
    }
    showMenuBar(*slot, -1);
    return chosen;
}

uint32_t SdlBackend::runPopup(int handle, const std::vector<MenuItem>& menu, int screenX, int screenY) {
    WindowSlot* slot = slotOf(handle);
    if (!slot || menu.empty()) return 0;
    MenuSession session(menuPainter(), screenOf(slot->window));
    // The zero-sized anchor makes the point itself the corner the pop-up is placed from.
    session.open(menu, Rect{screenX, screenY, 0, 0}, MenuSide::Below, -1);
    return trackMenus(session, nullptr, [this](SDL_Event& event) { translate(event); });
}

void SdlBackend::showPopupMenu(int handle, const std::vector<MenuItem>& menu, int x, int y) {
    if (!onMainThread()) {
        std::lock_guard lock(menuRequestsMutex_);
        menuRequests_.popups.push_back(PopupRequest{handle, menu, x, y});
        return;
    }
    int originX = 0;
    int originY = 0;
    // Converts the window-relative point to screen coordinates.
    clientOrigin(handle, &originX, &originY);
    const uint32_t chosen = runPopup(handle, menu, originX + x, originY + y);
    // Unlike the bar, a pop-up always posts a MenuCommand, with 0 when it was dismissed.
    postEvent(Event{EventType::MenuCommand, handle, static_cast<int>(chosen), 0, 0, {}});
}

// Only the thread that made the windows may change and run their menus: what the frame thread
// asked for is done here, in the order it asked.
void SdlBackend::runMenuRequests() {
    // Off the main thread nothing is done, so queued requests wait for the next call from the main
    // thread.
    if (!onMainThread()) return;
    MenuRequests requests;
    {
        std::lock_guard lock(menuRequestsMutex_);
        // Swapping under the lock and running outside it lets the frame thread queue new requests
        // while a pop-up's menu loop runs.
        std::swap(requests, menuRequests_);
    }
    // Each kind keeps its own order: the bar changes run first, then the full-screen settings,
    // then the pop-ups.
    for (const auto& [handle, menu] : requests.bars) setMenuBar(handle, menu);
    for (const auto& [handle, shown] : requests.fullScreenBars) showFullScreenMenuBar(handle, shown);
    for (const PopupRequest& popup : requests.popups) showPopupMenu(popup.handle, popup.menu, popup.x, popup.y);
}

}  // namespace qn
