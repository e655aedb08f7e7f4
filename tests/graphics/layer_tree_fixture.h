// A fresh interpreter whose layer tree has its root and the main layer set "W0" of the given
// screen size, as start-up makes them.
#pragma once

#include "graphics/graphics_state.h"
#include "graphics/layer_state.h"
#include "interp/interp_fixture.h"

namespace qn {

template <int32_t ScreenWidth, int32_t ScreenHeight>
class LayerTreeTest : public InterpTest {
protected:
    static constexpr int32_t kScreenWidth = ScreenWidth;
    static constexpr int32_t kScreenHeight = ScreenHeight;

    void SetUp() override {
        InterpTest::SetUp();
        graphics.reset();
        ASSERT_EQ(createStartupTrees(), 0);
        mainLayer = setUpLayerRoot(kScreenWidth, kScreenHeight);
        ASSERT_NE(mainLayer, nullptr);
    }

    TaskNode* mainLayer = nullptr;
};

}  // namespace qn
