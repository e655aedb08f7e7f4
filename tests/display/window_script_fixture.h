// Window commands run from compiled scripts on the headless backend, as start-up prepares them:
// window 0 made at the game size, the window commands bound when the command table loads, and
// the layer root with its layer set "W0" made once the scripts are booted.
#pragma once

#include "display/window_commands.h"
#include "display_fixture.h"
#include "graphics/layer_state.h"
#include "interp/script_run_fixture.h"

namespace qn {

// Keeps the boot task alive once a test's code has run.
constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";

class WindowScriptTest : public ScriptRunTest {
protected:
    static constexpr int kGameWidth = 640;
    static constexpr int kGameHeight = 480;

    void SetUp() override {
        ScriptRunTest::SetUp();
        interp.hooks.bindCommands = bindWindowCommands;
        ASSERT_TRUE(makeMainWindow(kGameWidth, kGameHeight));
    }
    void TearDown() override {
        ScriptRunTest::TearDown();
        display.reset();
    }

    void start(const std::string& source) {
        boot({{"main.qns", source}});
        ASSERT_NE(setUpLayerRoot(kGameWidth, kGameHeight), nullptr);
    }

    const HeadlessBackend::Window& platformWindow(int w) { return clock->window(display.windows[w].handle); }
};

}  // namespace qn
