// A game of GameWidth × GameHeight on the headless backend's 1920 × 1080 monitor: the layer
// tree with "W0", the display records reset and window 0 created windowed at the game size, as
// start-up makes them.
#pragma once

#include "display/game_window.h"
#include "display/window_record.h"
#include "graphics/layer_tree_fixture.h"

namespace qn {

template <int32_t GameWidth, int32_t GameHeight>
class DisplayTest : public LayerTreeTest<GameWidth, GameHeight> {
protected:
    void SetUp() override {
        LayerTreeTest<GameWidth, GameHeight>::SetUp();
        display.reset();
        WindowRecord& window0 = display.windows[0];
        window0.width = GameWidth;
        window0.height = GameHeight;
        display.displayWidth = GameWidth;
        display.displayHeight = GameHeight;
        ASSERT_EQ(createGameWindow(window0, "game"), 1);
    }

    void TearDown() override {
        display.reset();
        LayerTreeTest<GameWidth, GameHeight>::TearDown();
    }

    HeadlessBackend::Window& platformWindow(int w) { return this->clock->window(display.windows[w].handle); }
};

}  // namespace qn
