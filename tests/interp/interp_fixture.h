// A fresh interpreter on the headless backend (virtual clock), with error reports collected
// instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/headless/headless.h"

namespace qn {

class InterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        clock = headless.get();
        installBackend(std::move(headless));
        interp.reset();
        interp.hooks = {};
        errors.reset();
        reports().clear();
        errors.showDialog = [](const std::string&, const std::string& text) { reports().push_back(text); };
    }

    void TearDown() override {
        interp.reset();
        errors.reset();
    }

    // Every report lands here (errors shows only the first of a process; the fixture starts a
    // new "process" for each test).
    static std::vector<std::string>& reports() {
        static std::vector<std::string> texts;
        return texts;
    }

    HeadlessBackend* clock = nullptr;
};

}  // namespace qn
