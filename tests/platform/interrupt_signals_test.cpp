// Ctrl+C and kill: noted for the engine's loops, or ending the process at once where no loop
// would see them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

class InterruptSignalsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (int signal : {SIGINT, SIGTERM}) ::signal(signal, SIG_DFL);
        qn::forgetInterruptSignal();
    }
};

TEST_F(InterruptSignalsTest, FirstSignalIsNotedAndKeepsDialogsShut) {
    qn::catchInterruptSignals();
    EXPECT_EQ(qn::interruptSignal(), 0);
    ASSERT_TRUE(qn::beginModalDialog());
    qn::endModalDialog();
    raise(SIGTERM);
    EXPECT_EQ(qn::interruptSignal(), SIGTERM) << "the process goes on to end the game itself";
    EXPECT_FALSE(qn::beginModalDialog()) << "no dialog opens once the game is ending";
}

// A modal dialog runs its own loop until a player answers, and a second signal means the
// first was not enough: both end the process with 128 + the signal, as shells report it.
TEST_F(InterruptSignalsTest, SignalDuringADialogOrASecondSignalEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qn::catchInterruptSignals();
            qn::beginModalDialog();
            raise(SIGTERM);
            pause();
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_EXIT(
        {
            qn::catchInterruptSignals();
            raise(SIGINT);
            raise(SIGINT);
            pause();
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
