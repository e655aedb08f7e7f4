// The engine's own edit dialog in an SDL window: a prompt, an edit box (one line or several), OK
// and, when asked for, Cancel. It needs no outside program.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

#include "platform/platform.h"

namespace qn {

// Runs the dialog, modal for `owner` (may be null), until OK or Cancel; true with the text when
// OK was chosen. Events of the other windows that are not input (exposure, closing, the engine's
// own) go to `passOn` in their order; their input is dropped, as a disabled owner gets none.
bool runSdlEditDialog(SDL_Window* owner, const InputDialogRequest& request, std::string* text,
                      const std::function<void(SDL_Event&)>& passOn);

}  // namespace qn
