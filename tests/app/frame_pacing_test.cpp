#include <vector>

#include "app/frame_tick.h"
#include "engine_fixture.h"

namespace {

class FramePacingTest : public EngineTest {
protected:
    // Paces `count` frames that take no time of their own; returns the period of each.
    std::vector<uint32_t> paceIdleFrames(int count) {
        std::vector<uint32_t> periods;
        for (int i = 0; i < count; ++i) {
            uint32_t before = headless->ticks();
            qn::paceFrame();
            periods.push_back(headless->ticks() - before);
        }
        return periods;
    }
};

TEST_F(FramePacingTest, SixtyFramesPerSecondCarriesTheFraction) {
    qn::resetFramePacing();
    EXPECT_EQ(paceIdleFrames(9), (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
}

TEST_F(FramePacingTest, AverageMatchesRatesThatDoNotDivideASecond) {
    for (int fps : {24, 30, 60, 75, 144}) {
        qn::frame.reset();
        qn::frame.framesPerSecond = fps;
        qn::resetFramePacing();
        uint32_t start = headless->ticks();
        paceIdleFrames(fps * 10);
        EXPECT_NEAR(headless->ticks() - start, 10000u, 1u) << fps << " fps";
    }
}

TEST_F(FramePacingTest, LongFrameIsForgivenNotCaughtUp) {
    qn::resetFramePacing();
    paceIdleFrames(3);
    headless->advanceClock(300);  // a frame that took 300 ms
    EXPECT_EQ(qn::paceFrame(), 0);
    uint32_t next = paceIdleFrames(1)[0];
    EXPECT_TRUE(next == 16 || next == 17) << next << " ms";
}

TEST_F(FramePacingTest, LateByThreePeriodsSkipsDrawingWhenAllowed) {
    struct Case {
        uint32_t frameTime;
        int32_t skipAllowed;
        uint8_t skip;
    };
    const Case cases[] = {
        {16 + 3 * 16, 1, 1},  // late by exactly three periods
        {16 + 3 * 16 - 1, 1, 0},
        {16 + 3 * 16, 0, 0},  // skipping switched off
        {16 + 250, 1, 0},     // forgiven entirely
    };
    for (const Case& c : cases) {
        qn::frame.reset();
        qn::frame.frameSkipAllowed = c.skipAllowed;
        qn::resetFramePacing();  // the first period is 16 ms
        headless->advanceClock(c.frameTime);
        EXPECT_EQ(qn::paceFrame(), c.skip) << c.frameTime << " ms, skip allowed " << c.skipAllowed;
    }
}

TEST_F(FramePacingTest, StatisticsPublishEachSecond) {
    qn::resetFramePacing();
    paceIdleFrames(130);  // a little over two seconds of frames
    EXPECT_GE(qn::frame.framesLastSecond, 59u);
    EXPECT_LE(qn::frame.framesLastSecond, 61u);
}

}  // namespace
