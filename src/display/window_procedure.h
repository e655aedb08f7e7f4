// The engine's handling of window events: what the window procedure does for each of them.
#pragma once

#include "platform/platform.h"

namespace qn {

// The record index (0..3) of a platform window, -1 when it is none of the game windows.
int windowIndexOf(int handle);

void handleWindowEvent(const Event& event);

// What the window procedure hands to the subsystems above it.
struct WindowProcedureHooks {
    // A touch event of window 0: true when the touch plug-in reads a tap in it.
    bool (*touchTap)(const Event& event) = nullptr;
    // Window 0 changed size: a playing system movie is placed again.
    void (*mainWindowSized)() = nullptr;
    // The end of the system movie over window 0.
    void (*movieNotified)(const Event& event) = nullptr;
};
extern WindowProcedureHooks windowProcedureHooks;

// System variables that hold the requests the window procedure records.
constexpr int kMaximiseRequestVariable = 117;
constexpr int kMinimiseRequestVariable = 118;
constexpr int kCloseRequestVariable = 119;
constexpr int kCaptionRequestVariable = 120;
constexpr int kLastMenuCommandVariable = 132;

}  // namespace qn
