// Runs compiled projects: sources compiled by qncom in-process, booted at SYSTEM_START and run
// frame by frame on the headless backend's virtual clock; variables are read back by the names
// the compiler's symbol table gives them, and error reports are collected as UTF-8 text.
#pragma once

#include <sstream>

#include "base/text_encoding.h"
#include "compiled_files_fixture.h"
#include "interp/argument_decoder.h"
#include "interp/message_text.h"
#include "interp/script_commands.h"
#include "interp/script_timers.h"
#include "interp/system_variables.h"
#include "platform/headless/headless.h"

class ScriptRunTest : public CompiledFilesTest {
protected:
    static constexpr uint32_t kFrameMs = 16;

    void SetUp() override {
        CompiledFilesTest::SetUp();
        auto headless = std::make_unique<qn::HeadlessBackend>();
        clock = headless.get();
        qn::installBackend(std::move(headless));
        qn::interp.reset();
        qn::interp.hooks = {};
        qn::interp.hooks.readFile = serveFile;
        qn::interp.hooks.resetMessageText = qn::resetMessageText;
        qn::errors.readFile = serveFile;
        qn::errors.scriptPosition = qn::runningScriptPosition;
        qn::systemVariables.reset();
        qn::messageText.reset();
        qn::scriptTimers.reset();
        qn::args.reset();
    }
    void TearDown() override {
        qn::interp.reset();
        qn::interp.hooks = {};
        qn::args.reset();
        CompiledFilesTest::TearDown();
    }

    // Compiles `scripts` and boots the task "SYSTEM" at SYSTEM_START.
    void boot(const std::map<std::string, std::string>& scripts) {
        compile(scripts, &symbols);
        ASSERT_EQ(qn::createStartupTrees(), 0);
        ASSERT_EQ(qn::bootSystemTask(), 0) << reportText();
    }

    // Runs frames as the frame tick does: passes until none asks for another, then the deleted
    // tasks are released. Stops early once the program is to end.
    void runFrames(int count) {
        for (int f = 0; f < count && !qn::interp.quitRequested; ++f) {
            clock->advanceClock(kFrameMs);
            do {
                qn::interp.rerunRequest = 0;
                qn::interp.passCounter += 1;
                qn::runTaskTree(qn::interp.taskRoot);
            } while (qn::interp.rerunRequest != 0 && !qn::interp.quitRequested);
            qn::releaseDeletedNodes();
            qn::interp.currentTask = nullptr;
            qn::interp.currentContext = nullptr;
        }
    }

    int32_t variableNumber(const std::string& name) const {
        std::istringstream lines(symbols);
        std::string kind, symbol;
        int32_t number = 0;
        std::string rest;
        while (lines >> kind >> symbol) {
            if (kind == "variable" && symbol == name && lines >> number) return number;
            std::getline(lines, rest);
        }
        ADD_FAILURE() << "no variable " << name;
        return 0;
    }
    int64_t intVar(const std::string& name, int64_t element = 0) const {
        return qn::getIntElement(variableNumber(name), element);
    }
    double realVar(const std::string& name, int64_t element = 0) const {
        return qn::getRealElement(variableNumber(name), element);
    }
    // In UTF-8, as the test sources are written.
    std::string textVar(const std::string& name, int64_t element = 0) const {
        uint32_t length = 0;
        const char* text = qn::getTextElement(variableNumber(name), element, &length);
        return qn::sjisToUtf8({text, length});
    }

    // The first report (the one the dialog shows), in UTF-8; empty when there was none.
    static std::string reportText() { return shown.empty() ? std::string() : qn::sjisToUtf8(shown.front()); }

    // A report's full text: where it happened, then the message.
    static std::string positioned(const std::string& file, int line, const std::string& message) {
        return "[対象ファイル]\n" + file + "\n\n[場所]\n" + std::to_string(line) + " 行目\n\n[内容]\n\n" + message;
    }

    qn::HeadlessBackend* clock = nullptr;
    std::string symbols;
};
