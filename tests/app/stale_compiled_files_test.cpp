// The warning about loose compiled files that are older than the sources they came from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "devlink/stale_compiled_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each case wipes the project folder and rebuilds it, dating every file back from the one `now`
// taken before the loop. Only the listed ages therefore decide the outcome, not how long the test
// runs. An age of 0h is the newest file: a source at 0h next to qnt.qbn at 1h was changed an hour
// after that compiled file was written.
TEST(StaleCompiledFilesTest, WarnsOnlyWhenASourceIsNewerThanACompiledFile) {
    const fs::path project = fs::path(testing::TempDir()) / ("quarne_stale_" + std::to_string(getpid()));
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* path;
        fs::file_time_type::duration age;
    };
    // A case that expects a warning checks two things: that the warning says to delete the
    // project's qnbin folder, and that it names this source as changed since.
    struct Case {
        const char* name;
        std::vector<File> files;
        const char* newerSource;  // named in the warning; nullptr: no warning
    };
    const Case cases[] = {
        {"no compiled files", {{"main.qns", 0h}}, nullptr},
        {"compiled after every source", {{"main.qns", 2h}, {"qnproject.ini", 2h}, {"qnbin/qnt.qbn", 1h}}, nullptr},
        {"a script edited since", {{"main.qns", 0h}, {"qnbin/qnt.qbn", 1h}, {"qnbin/qnc.qbn", 0h}}, "main.qns"},
        {"an include file edited since",
         {{"main.qns", 2h}, {"lib/common.qnh", 0h}, {"qnbin/qnt.qbn", 1h}},
         "lib/common.qnh"},
        {"the configuration edited since",
         {{"main.qns", 2h}, {"qnproject.ini", 0h}, {"qnbin/qncfg.qbn", 1h}},
         "qnproject.ini"},
        {"only pictures are newer", {{"main.qns", 2h}, {"bg/park.png", 0h}, {"qnbin/qnt.qbn", 1h}}, nullptr},
        {"sources the compiler does not read",
         {{"main.qns", 2h}, {".backup/main.qns", 0h}, {"qnbin/x.qns", 0h}, {"qnbin/qnt.qbn", 1h}},
         nullptr},
        {"an empty compiled folder", {{"main.qns", 0h}, {"qnbin/", 1h}}, nullptr},
    };
    // The cases share one folder, so each begins with remove_all; files from the case before
    // cannot leak into it.
    for (const Case& c : cases) {
        fs::remove_all(project);
        for (const File& file : c.files) {
            const fs::path path = project / file.path;
            // A path written with a trailing '/' has an empty filename. It makes a folder alone,
            // as in the empty compiled-folder case, and gets no file and no time.
            if (path.filename().empty()) {
                fs::create_directories(path);
                continue;
            }
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "x";
            // The time is set after the stream has written and closed the file. A write after this
            // line would move the time back to the present.
            fs::last_write_time(path, now - file.age);
        }
        // With no newer source the answer must be exactly "", not merely lack a file name.
        const std::string warning = qn::staleCompiledFilesWarning(project.string() + "/");
        if (!c.newerSource) {
            EXPECT_EQ(warning, "") << c.name;
            continue;
        }
        EXPECT_NE(warning.find("Delete " + (project / "qnbin").string() + "/"), std::string::npos)
            << c.name << ": " << warning;
        EXPECT_NE(warning.find(std::string("(") + c.newerSource + " was changed since)"), std::string::npos)
            << c.name << ": " << warning;
    }
    fs::remove_all(project);
}

}  // namespace
