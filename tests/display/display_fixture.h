// A game of GameWidth × GameHeight on the headless backend's 1920 × 1080 monitor: the layer
// tree with "W0", the display records reset and window 0 created windowed at the game size, as
// start-up makes them.
#pragma once

#include "display/game_window.h"
#include "display/window_record.h"
#include "graphics/layer_tree_fixture.h"

namespace qn {

// The display records reset and window 0 created windowed at the game size, as start-up does.
inline bool makeMainWindow(int32_t width, int32_t height) {
    display.reset();
    WindowRecord& window0 = display.windows[0];
    window0.width = display.displayWidth = width;
    window0.height = display.displayHeight = height;
    return createGameWindow(window0, "game") == 1;
}

template <int32_t GameWidth, int32_t GameHeight>
class DisplayTest : public LayerTreeTest<GameWidth, GameHeight> {
protected:
    void SetUp() override {
        LayerTreeTest<GameWidth, GameHeight>::SetUp();
        ASSERT_TRUE(makeMainWindow(GameWidth, GameHeight));
    }

    void TearDown() override {
        display.reset();
        LayerTreeTest<GameWidth, GameHeight>::TearDown();
    }

    HeadlessBackend::Window& platformWindow(int w) { return this->clock->window(display.windows[w].handle); }
};

}  // namespace qn
