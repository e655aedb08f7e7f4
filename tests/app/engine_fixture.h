// A fresh engine on the headless backend with a virtual clock, for tests of the frame tick.
#pragma once

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "base/exit_codes.h"
#include "display/window_record.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"
#include "platform/headless/headless.h"

// Each test gets a new headless backend and freshly reset engine globals, so nothing one test
// leaves behind reaches the next.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<qn::HeadlessBackend>(true);
        // The pointer is taken before the move, because `backend` is empty once installBackend has
        // it.
        headless = backend.get();
        headless->setPrintMessages(false);
        qn::installBackend(std::move(backend));
        qn::app.reset();
        qn::frame.reset();
        qn::input.reset();
        qn::display.reset();
        qn::interp.reset();
        qn::errors.reset();
        qn::clearRecordedFailure();
    }
    void TearDown() override {
        qn::display.reset();
        qn::interp.reset();
        // The backend is taken away last, after the display and interpreter state have been reset.
        qn::installBackend(nullptr);
    }

    qn::HeadlessBackend* headless = nullptr;
};
