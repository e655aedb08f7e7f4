// Scripts that loop without waiting: the watchdog's report, the window that keeps answering,
// and interrupts that end the game in the middle of the scripts or between frames.
#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/frame_tick.h"
#include "base/exit_codes.h"
#include "display/window_record.h"
#include "startup_fixture.h"

namespace {

constexpr const char* kEndlessLoop = "global int n\n*SYSTEM_START\nloop\n    n += 1\nend\n";
// The loop's two lines: the check comes after either command.
const std::regex kReportedPosition("main\\.qns:[45]: the scripts of one frame have run for 0\\.1 s without waiting");

class ScriptWatchdogTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        qn::clearRecordedFailure();
        writeSource("main.qns", kEndlessLoop);
        qn::app.options.watchdogMs = 100;
    }
    // Runs the message loop while this process gets `signal` a moment after it started.
    void runLoopInterruptedBy(int signal) {
        qn::catchInterruptSignals();
        std::thread interrupter([signal] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), signal);
        });
        qn::runMessageLoop();
        interrupter.join();
    }
    void TearDown() override {
        for (int signal : {SIGINT, SIGTERM}) ::signal(signal, SIG_DFL);
        qn::forgetInterruptSignal();
        qn::clearRecordedFailure();
        StartupTest::TearDown();
    }
};

TEST_F(ScriptWatchdogTest, HeadlessRunEndsNamingWhereTheScriptsAre) {
    ASSERT_EQ(qn::initialiseEngine(), 0);
    testing::internal::CaptureStderr();
    EXPECT_NE(qn::runFrame(), 0);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(report, kReportedPosition)) << report;
    EXPECT_NE(report.find("the run ends"), std::string::npos) << report;
    EXPECT_EQ(qn::recordedFailure(), qn::kExitWatchdog);
}

TEST_F(ScriptWatchdogTest, WindowKeepsAnsweringAndItsCloseBoxEndsTheGame) {
    ASSERT_EQ(qn::initialiseEngine(), 0);
    qn::app.options.headless = false;
    const qn::WindowRecord& window0 = qn::display.windows[0];
    ASSERT_EQ(window0.closeMode, qn::kCloseAsked) << "the player would be asked, by the scripts' rules";
    headless->postEvent(qn::Event{qn::EventType::SystemCommand, window0.handle, qn::kSystemClose, 0, 0, {}});
    testing::internal::CaptureStderr();
    EXPECT_NE(qn::runFrame(), 0) << "the close box ended the frame";
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(report, kReportedPosition)) << report;
    // In development mode the report is also shown, once; no confirmation was asked.
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "QUARNE Debug Info.");
    EXPECT_TRUE(std::regex_search(headless->messages()[0].request.text, kReportedPosition));
    EXPECT_EQ(window0.closeMode, qn::kCloseAsked);
    EXPECT_EQ(qn::recordedFailure(), qn::kExitNormal) << "a game in a window is ended by its player";
}

TEST_F(ScriptWatchdogTest, InterruptEndsScriptsThatLoopWithTheSignalsExitCode) {
    qn::app.options.watchdogMs = 0;  // only the interrupt can end the frame
    ASSERT_EQ(qn::initialiseEngine(), 0);
    runLoopInterruptedBy(SIGTERM);
    EXPECT_EQ(qn::recordedFailure(), qn::kExitSignalBase + SIGTERM);
    EXPECT_FALSE(qn::app.loopRunning);
}

TEST_F(ScriptWatchdogTest, InterruptEndsAGameBetweenFrames) {
    writeSource("main.qns", "*SYSTEM_START\nloop\n    wait frames=1\nend\n");
    ASSERT_EQ(qn::initialiseEngine(), 0);
    runLoopInterruptedBy(SIGINT);
    EXPECT_EQ(qn::recordedFailure(), qn::kExitSignalBase + SIGINT);
    EXPECT_FALSE(qn::app.loopRunning);
}

}  // namespace
