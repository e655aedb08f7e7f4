// The example project of the language guide (docs/example), played from its sources as an
// author who copied it would: it must compile without a warning, show its pictures and text,
// and end by itself.
#include <gtest/gtest.h>

#include <sstream>

#include "golden_play.h"
#include "process_fixture.h"

namespace {

constexpr PlayShot kShots[] = {
    {60, "example_title"},  // the logo faded in over the title, the welcome line in the window
    {150, "example_park"},  // the park, its first line
};

// The example quits at about frame 700 when every line is clicked on; it must not need this many.
constexpr int64_t kFrameLimit = 3000;

TEST(DocsExample, PlaysFromItsSourcesToTheEnd) {
    const fs::path workDir = fs::path(testing::TempDir()) / ("quarne_example_" + std::to_string(getpid()));
    fs::remove_all(workDir);
    fs::create_directories(workDir / "runtime");
    setenv("XDG_RUNTIME_DIR", (workDir / "runtime").c_str(), 1);
    const fs::path game = workDir / "example";
    fs::copy(QN_DOCS_EXAMPLE_DIR, game, fs::copy_options::recursive);

    // A click on every line, one every 40 frames.
    std::ostringstream clicks;
    for (int64_t frame = 80; frame < kFrameLimit; frame += 40) clicks << frame << " click 400 300\n";
    const fs::path play = writePlay(workDir, "play.txt", clicks.str(), kShots);
    const fs::path stillRunning = workDir / "still_running.png";
    std::ofstream(play, std::ios::app) << kFrameLimit - 1 << " shot " << stillRunning.string() << "\n";

    Started run = start(fs::current_path() / "quarne",
                        {game.string(), "--headless", "--virtual-clock", "--frames", std::to_string(kFrameLimit),
                         "--play", play.string()},
                        "docs_example");
    const int ended = waitFor(run, std::chrono::seconds(120));
    if (ended == -1) stop(run);
    const std::string messages = readAll(run.errorFile);
    ASSERT_EQ(ended, 0) << messages;
    // A missing picture or sound is a compiler warning; an error report leaves "[message]".
    EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(stillRunning)) << "the example did not end by itself";
    checkGoldenPictures(workDir, kShots, messages);
    fs::remove_all(workDir);
}

}  // namespace
