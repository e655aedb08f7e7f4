// The movie over a window: GStreamer decodes, and its latest frame is drawn above the window's
// picture through a texture of the window's renderer, scaled into the movie's area.
#include "platform/sdl/sdl_backend.h"

namespace qn {

// Made with the backend: the frame thread may ask for it while the main thread draws it.
void SdlBackend::startMoviePlayer() {
    MovieOutput output;
    output.post = [this](const Event& event) { postEvent(event); };
    movie_ = std::make_unique<GstMoviePlayer>(std::move(output));
}

MoviePlayer& SdlBackend::moviePlayer() { return *movie_; }

void SdlBackend::tendMovie() {
    const uint64_t version = movie_->shownVersion();
    if (version == movieVersion_) return;
    movieVersion_ = version;
    std::lock_guard lock(pictureMutex_);
    std::array<bool, kMaxWindows> wasShown{};
    for (size_t i = 0; i < windows_.size(); ++i) {
        wasShown[i] = windows_[i].movieShown;
        windows_[i].movieShown = false;
    }
    movie_->drawLatest([this](int handle, const Rect& area, const PictureView& frame) {
        WindowSlot* slot = slotOf(handle);
        if (!slot) return;
        if (!slot->movieTexture || slot->movieTextureWidth != frame.width || slot->movieTextureHeight != frame.height) {
            if (slot->movieTexture) SDL_DestroyTexture(slot->movieTexture);
            slot->movieTexture = SDL_CreateTexture(slot->renderer, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            if (!slot->movieTexture) return;
            SDL_SetTextureBlendMode(slot->movieTexture, SDL_BLENDMODE_NONE);
            // A movie is filmed, not drawn pixel by pixel: it is scaled smoothly.
            SDL_SetTextureScaleMode(slot->movieTexture, SDL_ScaleModeLinear);
            slot->movieTextureWidth = frame.width;
            slot->movieTextureHeight = frame.height;
        }
        SDL_UpdateTexture(slot->movieTexture, nullptr, frame.pixels, frame.stride);
        slot->movieArea = area;
        slot->movieShown = true;
    });
    for (size_t i = 0; i < windows_.size(); ++i) {
        WindowSlot& slot = windows_[i];
        if (!slot.window || (!slot.movieShown && !wasShown[i])) continue;
        if (!slot.movieShown && slot.movieTexture) {
            SDL_DestroyTexture(slot.movieTexture);
            slot.movieTexture = nullptr;
        }
        drawWindow(slot);
    }
}

void SdlBackend::drawMovie(WindowSlot& slot) {
    if (!slot.movieShown || !slot.movieTexture) return;
    const Rect& area = slot.movieArea;
    const SDL_Rect shown{area.x, area.y + barOffset(slot), area.width, area.height};
    SDL_RenderCopy(slot.renderer, slot.movieTexture, nullptr, &shown);
}

}  // namespace qn
