// The four game windows (window 0 is the main window), the screen geometry of window 0 and the
// presentation settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/scale_picture.h"
#include "graphics/cg_buffer.h"
#include "platform/platform.h"

namespace qn {

constexpr int kWindowCount = 4;

// Close modes of a window.
constexpr uint8_t kCloseReported = 0;  // the request goes to the scripts, the window stays
constexpr uint8_t kCloseAsked = 1;     // the player confirms first
constexpr uint8_t kCloseEndsGame = 2;
constexpr uint8_t kCloseWindowOnly = 3;

struct WindowRecord {
    int32_t index = 0;
    int32_t x = 0;  // requested position of the whole window, in screen pixels
    int32_t y = 0;
    int32_t width = 0;  // game size: the size of the window's root layer picture
    int32_t height = 0;
    int32_t opacity = 256;
    uint8_t visible = 1;
    uint8_t closeMode = kCloseAsked;
    uint8_t maximiseAllowed = 0;
    uint8_t minimiseAllowed = 1;
    uint8_t maximiseBox = 1;  // the title bar offers a maximise button (the window command switches it)
    uint8_t zOrder = 0;
    std::string title = " ";  // Shift-JIS; never empty
    uint8_t autoHide[3] = {1, 1, 1};
    // Input fields written by input sampling.
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    uint8_t mouseOutside = 1;
    uint8_t mouseFarOutside = 1;
    uint8_t active = 0;
    int handle = 0;          // platform window, 0 while there is none
    int32_t exists = 0;      // 1 once created, -1 after it closed
    std::string rootLayer;   // path of the layer set shown (window 0: "W0")
    std::string clickLayer;  // path of the layer whose pixels take left clicks; empty: none
    std::string shapeLayer;
    std::string menuSetName;
    uint8_t showAfterFirstFrame = 0;
    uint8_t colourDepth = 0;
};

// The mouse pointer as the pointer command and the auto-hide leave it.
constexpr uint8_t kPointerShown = 0;
constexpr uint8_t kPointerAutoHide = 1;  // hidden after a time without use
constexpr uint8_t kPointerHidden = 2;

struct PointerState {
    uint8_t hideMode = kPointerShown;
    int32_t autoHideDelay = 0;  // ms without use before the pointer hides itself
    uint8_t shown = 1;          // the pointer is shown now
    uint8_t idleRunning = 0;    // the time without use is being counted from idleStart
    uint32_t idleStart = 0;
    // The pixels of the last pointer made from a layer: width × height × 4 + 1024 bytes, kept
    // for the next one of the same size.
    std::vector<uint8_t> pictureBuffer;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
};

// The Flash movie's settings. No Flash player exists here, so the movie window is never made;
// the settings are kept for the scripts to read back.
struct FlashHost {
    std::string moviePath;  // Shift-JIS, lower-cased, with '\\' separators
    int32_t x = 0;          // game pixels of window 0
    int32_t y = 0;
    int32_t width = -1;  // -1: window 0's game width (or height)
    int32_t height = -1;
    int64_t option = 0;
    int64_t totalFrames = 0;
    uint8_t movieWindow = 0;  // the movie window exists
};

struct DisplayState {
    WindowRecord windows[kWindowCount];
    PointerState pointer;
    FlashHost flash;
    uint8_t flashUnavailableNoted = 0;  // the missing Flash player has been reported

    // Screen state of window 0.
    uint8_t fullScreen = 0;
    uint8_t maximised = 0;
    uint8_t restorePending = 0;
    uint8_t resizeRecentre = 0;  // the sizing border was switched: re-centre on the next size
    int32_t displayWidth = 0;    // size at which window 0 shows the game picture
    int32_t displayHeight = 0;
    int32_t targetWidth = 0;  // the area the picture is fitted into
    int32_t targetHeight = 0;
    int32_t screenWidth = 0;  // the monitor holding window 0
    int32_t screenHeight = 0;
    Rect monitorRect;
    int32_t monitorIndex = 0;
    int32_t pictureOffsetX = 0;  // where the picture starts inside window 0's client area
    int32_t pictureOffsetY = 0;
    int32_t savedDisplayWidth = 0;  // kept while full screen or maximised
    int32_t savedDisplayHeight = 0;
    int32_t savedTargetWidth = 0;
    int32_t savedTargetHeight = 0;
    std::vector<Rect> savedPlacements;  // windows 1..3 as they were before full screen

    // Marks of the window procedure.
    uint8_t buttonMarks[3] = {};  // left, right, middle: 128 once pressed
    int32_t lastKey = 0;
    int32_t clickWindow = 0;  // window index + 1 of the last click on a click layer
    int32_t clickX = 0;       // its position in the client area
    int32_t clickY = 0;
    std::vector<std::string> droppedFiles;

    // Settings of the engine and the project.
    uint8_t scalingMode = 1;  // 0 the window system stretches, 1 fit, 2 cover, 3 stretch
    uint8_t bilinearPresent = 1;
    uint8_t threadedScaling = 1;
    uint8_t sharpenFraction = 1;
    uint8_t sameAspectModes = 0;
    uint8_t captionDoubleClick = 0;
    // Scripts ask that dragging window 0 by its title bar pause the game as losing the focus
    // does. The window system moves the window without telling the engine the drag began, so
    // nothing pauses yet.
    uint8_t pauseWhileDragging = 0;
    uint8_t resizableWindow = 0;
    uint8_t framed = 1;  // window 0 has a title bar and borders
    int32_t desktopBits = 32;

    // Window 0's picture scaled to the display size, and the scaler's tables of the thread that
    // runs the frame tick and of the main thread.
    CgBuffer presentBuffer;
    BilinearTables frameTables;
    BilinearTables mainTables;

    // Records numbered 0 to 3 with nothing created, and no menus or tray icon.
    void reset();
};

extern DisplayState display;

}  // namespace qn
