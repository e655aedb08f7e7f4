// Scripted input for headless runs (`--play FILE`): a list of steps, each at a frame, that press
// keys, click and move the pointer in window 0, and save what window 0 shows. It lets a game be
// played and photographed without a player, as `./run` does on a machine without a display.
//
// One step a line, `#` starts a comment:
//   FRAME key NAME        press and release a key (the release one frame later)
//   FRAME down NAME       press and hold a key;  FRAME up NAME  releases it
//   FRAME click X Y       move to game pixel (X, Y) of window 0 and click the left button there
//   FRAME move X Y        move the pointer to game pixel (X, Y)
//   FRAME shot FILE       save window 0's picture as PNG (a relative name is taken from the
//                         folder quarne was started in)
// FRAME counts the frames run before the step (0: before the first). Key names are letters,
// digits, Enter, Space, Escape, Tab, Backspace, Shift, Ctrl, Alt, Up, Down, Left, Right, F1..F12,
// or a virtual-key number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn {

struct PlayStep {
    enum class Kind { Key, Down, Up, Click, Move, Shot };
    int64_t frame = 0;
    Kind kind = Kind::Key;
    int key = 0;
    int x = 0;
    int y = 0;
    std::string path;
};

// Reads the steps, ordered by frame; false with the file and line in `error` when one is wrong.
bool loadPlayScript(const std::string& path, std::vector<PlayStep>* steps, std::string* error);

// Runs the steps due after `framesRun` frames (and the releases of keys tapped a frame earlier)
// by posting the window events a player would cause. Headless backend only.
void playDueSteps(int64_t framesRun);

// The steps of the current run.
extern std::vector<PlayStep> playSteps;

}  // namespace qn
