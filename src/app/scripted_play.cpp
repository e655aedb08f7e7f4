/*
 * Turns a play script into input for a headless run. loadPlayScript reads one step per line, made
 * of a frame number, an action and its arguments, into a list sorted by frame. The message loop
 * calls playDueSteps with the frame count. On each new frame it posts that frame's steps as key
 * and mouse events to the headless backend, or saves a screenshot. A tap or click posts its press
 * at once and its release on the next frame played, through releasesDue and buttonsDue.
 */
#include "app/scripted_play.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/screenshot.h"
#include "display/window_record.h"
#include "platform/headless/headless.h"

namespace qn {

std::vector<PlayStep> playSteps;

namespace {

struct NamedKey {
    const char* name;
    int code;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", 13}, {"space", 32}, {"escape", 27}, {"tab", 9}, {"backspace", 8}, {"shift", 16},
    {"ctrl", 17},  {"alt", 18},   {"left", 37},   {"up", 38}, {"right", 39},    {"down", 40},
};

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The virtual-key code of a key name; 0 when it names none.
int keyCode(const std::string& name) {
    const std::string key = lowered(name);
    for (const NamedKey& named : kNamedKeys) {
        if (key == named.name) return named.code;
    }
    // A single letter or digit gives its upper-case character code: 'a' gives 65, and '5' gives 53
    // rather than code 5.
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return std::toupper(static_cast<unsigned char>(key[0]));
    if (key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit)) {
        const int number = std::stoi(key.substr(1));
        // 'F5' lowers to 'f5', which is number 5 and code 116; F13 and beyond fall through and end
        // up as 0.
        if (number >= 1 && number <= 12) return 111 + number;  // VK_F1 is 112
    }
    // Two or three digits name a code directly, as '13' does; 0 and anything from 256 up give 0.
    if (!key.empty() && std::all_of(key.begin(), key.end(), ::isdigit) && key.size() <= 3) {
        const int code = std::stoi(key);
        if (code > 0 && code < 256) return code;
    }
    return 0;
}

bool parseStep(const std::string& line, PlayStep* step, std::string* why) {
    std::istringstream words(line);
    std::string action;
    // A missing or negative frame fails the line; action names match without regard to case.
    if (!(words >> step->frame) || step->frame < 0 || !(words >> action)) {
        *why = "expected a frame number and an action";
        return false;
    }
    action = lowered(action);
    using Kind = PlayStep::Kind;
    if (action == "key" || action == "down" || action == "up") {
        step->kind = action == "key" ? Kind::Key : action == "down" ? Kind::Down : Kind::Up;
        std::string name;
        words >> name;
        step->key = keyCode(name);
        // A missing key name reads as empty and is reported as an unknown key; any words after the
        // name are ignored.
        if (!step->key) *why = "unknown key '" + name + "'";
        return step->key != 0;
    }
    if (action == "click" || action == "move") {
        step->kind = action == "click" ? Kind::Click : Kind::Move;
        if (words >> step->x >> step->y) return true;
        *why = "expected the game pixel X Y";
        return false;
    }
    if (action == "shot") {
        step->kind = Kind::Shot;
        // The run time works in the game folder; a relative name means the caller's folder.
        if (words >> step->path) {
            step->path = std::filesystem::absolute(step->path).string();
            return true;
        }
        *why = "expected a file name";
        return false;
    }
    *why = "unknown action '" + action + "'";
    return false;
}

// The point of window 0's client area that shows game pixel (x, y).
void clientPoint(int x, int y, int* cx, int* cy) {
    const WindowRecord& window0 = display.windows[0];
    // A zero or negative window size counts as 1, so the scaling never divides by zero.
    const int width = window0.width > 0 ? window0.width : 1;
    const int height = window0.height > 0 ? window0.height : 1;
    *cx = display.pictureOffsetX + x * display.displayWidth / width;
    *cy = display.pictureOffsetY + y * display.displayHeight / height;
}

void post(HeadlessBackend& headless, EventType type, int value, int x = 0, int y = 0) {
    headless.postEvent(Event{type, display.windows[0].handle, value, x, y, {}});
}

std::vector<int> releasesDue;  // keys tapped in the previous frame
std::vector<int> buttonsDue;
// Starts at -1 so that the steps of frame 0 play on the first call.
int64_t lastFramePlayed = -1;  // the loop may come round more than once per frame

}  // namespace

bool loadPlayScript(const std::string& path, std::vector<PlayStep>* steps, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read the play script " + path;
        return false;
    }
    steps->clear();
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // A '#' anywhere starts a comment; blank lines are skipped but still counted, so error
        // numbers match the file's lines.
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        PlayStep step;
        std::string why;
        if (!parseStep(line, &step, &why)) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        steps->push_back(step);
    }
    // The sort is stable, so steps of the same frame keep their file order.
    std::stable_sort(steps->begin(), steps->end(),
                     [](const PlayStep& a, const PlayStep& b) { return a.frame < b.frame; });
    return true;
}

void playDueSteps(int64_t framesRun) {
    auto* headless = dynamic_cast<HeadlessBackend*>(&backend());
    // Only a headless backend with window 0 open plays steps. Only steps whose frame equals
    // framesRun exactly are posted, so any frame that passes while this returns early is skipped.
    if (!headless || !display.windows[0].handle || framesRun == lastFramePlayed) return;
    lastFramePlayed = framesRun;
    // Releases for the previous played frame's taps and clicks go first, so a tap holds its key
    // for one frame.
    for (int key : releasesDue) post(*headless, EventType::KeyUp, key);
    for (int button : buttonsDue) post(*headless, EventType::MouseUp, button);
    releasesDue.clear();
    buttonsDue.clear();
    for (const PlayStep& step : playSteps) {
        if (step.frame != framesRun) continue;
        int cx = 0;
        int cy = 0;
        int ox = 0;
        int oy = 0;
        switch (step.kind) {
            case PlayStep::Kind::Key:
                post(*headless, EventType::KeyDown, step.key);
                releasesDue.push_back(step.key);
                break;
            case PlayStep::Kind::Down: post(*headless, EventType::KeyDown, step.key); break;
            case PlayStep::Kind::Up: post(*headless, EventType::KeyUp, step.key); break;
            case PlayStep::Kind::Click:
            case PlayStep::Kind::Move:
                clientPoint(step.x, step.y, &cx, &cy);
                headless->clientOrigin(display.windows[0].handle, &ox, &oy);
                // The pointer is set in screen terms, client origin plus client point, before the
                // move event carries the client point.
                headless->setPointer(ox + cx, oy + cy);
                post(*headless, EventType::MouseMove, 0, cx, cy);
                if (step.kind == PlayStep::Kind::Click) {
                    post(*headless, EventType::MouseDown, kVkLeftButton, cx, cy);
                    buttonsDue.push_back(kVkLeftButton);
                }
                break;
            case PlayStep::Kind::Shot:
                // The absolute path of a saved screenshot is printed on standard output.
                if (saveScreenshot(step.path)) std::printf("%s\n", step.path.c_str());
                break;
        }
    }
}

}  // namespace qn
