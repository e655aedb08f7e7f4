// The mouse pointer and the window outline through SDL.
#include "platform/sdl/sdl_pointer.h"

#include <SDL.h>

#include <algorithm>

#include "platform/sdl/sdl_backend.h"

namespace qn {

// Shapes SDL has no cursor for fall through to the arrow; the integer returned is an
// SDL_SystemCursor value.
int sdlSystemCursor(PointerShape shape) {
    switch (shape) {
        case PointerShape::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case PointerShape::Wait: return SDL_SYSTEM_CURSOR_WAIT;
        case PointerShape::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case PointerShape::SizeNwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case PointerShape::SizeNesw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case PointerShape::SizeWe: return SDL_SYSTEM_CURSOR_SIZEWE;
        case PointerShape::SizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
        case PointerShape::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        case PointerShape::No: return SDL_SYSTEM_CURSOR_NO;
        case PointerShape::Hand: return SDL_SYSTEM_CURSOR_HAND;
        case PointerShape::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
        case PointerShape::Arrow:
        case PointerShape::UpArrow:
        case PointerShape::Help: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

std::vector<uint8_t> shapeMask(const std::vector<Rect>& shape, int width, int height) {
    // With no rectangles the whole window stays visible; otherwise every byte starts at 0 and only
    // covered pixels become 255.
    std::vector<uint8_t> mask(size_t(width) * size_t(height), shape.empty() ? 255 : 0);
    for (const Rect& rect : shape) {
        // Each rectangle is clipped to the mask; for example, on a 4×2 mask, {x=-1, y=0, w=3, h=1}
        // fills x 0 and 1 of row 0, and a rectangle with zero or negative size fills nothing.
        const int left = std::max(rect.x, 0);
        const int right = std::min(rect.x + rect.width, width);
        for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, height); ++y) {
            for (int x = left; x < right; ++x) mask[size_t(y) * size_t(width) + size_t(x)] = 255;
        }
    }
    return mask;
}

void SdlBackend::showPointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlBackend::warpPointerInWindow(int handle, int x, int y) {
    if (WindowSlot* slot = slotOf(handle)) SDL_WarpMouseInWindow(slot->window, x, y);
}

// System cursors are made once each and kept for the run.
void SdlBackend::setPointerShape(PointerShape shape) {
    // The reference is this shape's cache slot, indexed by the shape's integer value, so
    // systemCursors_ needs a slot for every shape.
    SDL_Cursor*& cursor = systemCursors_[size_t(shape)];
    if (!cursor) cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(sdlSystemCursor(shape)));
    // A failed creation leaves the slot null, keeps the current cursor, and is tried again on the
    // next call.
    if (cursor) SDL_SetCursor(cursor);
}

bool SdlBackend::setPointerPicture(const PictureView& picture, int hotX, int hotY) {
    // The engine's pixels are blue, green, red, alpha in memory: SDL's BGRA32.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture.pixels), picture.width, picture.height, 32,
                                           picture.stride, SDL_PIXELFORMAT_BGRA32);
    // On any failure the current pointer stays as it was.
    if (!surface) return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (!cursor) return false;
    SDL_SetCursor(cursor);
    // The old picture cursor is freed only after the new one is current, so SDL is never left
    // holding a freed cursor.
    if (pictureCursor_) SDL_FreeCursor(pictureCursor_);
    pictureCursor_ = cursor;
    return true;
}

// Only a window made as a shaped window takes an outline (the game's borderless windows are,
// where the window system offers it).
bool SdlBackend::setWindowShape(int handle, const std::vector<Rect>& shape) {
    WindowSlot* slot = slotOf(handle);
    // Unknown handles and unshaped windows answer false without touching the window.
    if (!slot || !SDL_IsShapedWindow(slot->window)) return false;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(slot->window, &width, &height);
    // A shaped window takes its outline from the alpha of a surface of its own size.
    const std::vector<uint8_t> mask = shapeMask(shape, width, height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = row + size_t(x) * 4;
            // Colour is zeroed because only alpha is read for the outline.
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = mask[size_t(y) * size_t(width) + size_t(x)];  // RGBA32: alpha is the fourth byte
        }
    }
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    // Mask bytes are only 0 or 255, so a cutoff of 1 puts every 255 inside the outline and every 0
    // outside.
    mode.parameters.binarizationCutoff = 1;
    const bool shaped = SDL_SetWindowShape(slot->window, surface, &mode) == 0;
    // The surface is freed whether or not the shape was taken.
    SDL_FreeSurface(surface);
    return shaped;
}

void SdlBackend::releaseCursors() {
    // Slots are nulled after freeing so that a second call frees nothing twice and setPointerShape
    // creates cursors afresh.
    for (SDL_Cursor*& cursor : systemCursors_) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    if (pictureCursor_) SDL_FreeCursor(pictureCursor_);
    pictureCursor_ = nullptr;
}

}  // namespace qn
