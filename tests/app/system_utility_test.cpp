// The system utility command in a running game: each sub-command as a script calls it.
#include <gtest/gtest.h>

#include "interp/variables.h"
#include "startup_fixture.h"

namespace {

class SystemUtilityTest : public StartupTest {
protected:
    // Runs `body` once at start-up, then two frames.
    void runGame(const std::string& declarations, const std::string& body) {
        writeSource("main.qns", declarations + "*SYSTEM_START\n" + body + "loop\n    wait frames=1\nend\n");
        qn::app.options.frameLimit = 2;
        ASSERT_EQ(qn::initialiseEngine(), 0);
        qn::runMessageLoop();
    }
};

TEST_F(SystemUtilityTest, VersionGoesToNumbersAndUnknownNumbersDoNothing) {
    runGame("global int version\nglobal real real_version\nglobal int untouched = 7\n",
            "system_utility function=1 var=version\n"
            "system_utility function=1 var=real_version\n"
            "system_utility function=99999 var=untouched\n"
            "system_utility function=4294967297 var=untouched\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable, 0), 502);
    EXPECT_EQ(qn::getRealElement(qn::kFirstUserVariable + 1, 0), 502.0);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable + 2, 0), 7);
}

}  // namespace
