// Message boxes for the SDL backend.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

namespace qn {

// Shows the box over `owner` (may be null) and returns the Windows answer of the button chosen.
// When SDL cannot show a box (no display), the box is written to stderr as one line and its
// default button answers.
int showSdlMessageBox(SDL_Window* owner, const MessageBoxRequest& request);

// Shows the error dialog over `owner` until Exit is chosen: Edit runs the request's action and
// shows the box again. An Edit that is not enabled is not offered. Without a display the box is
// written to stderr and Exit answers.
int showSdlErrorDialog(SDL_Window* owner, const ErrorDialogRequest& request);

}  // namespace qn
