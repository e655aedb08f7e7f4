// Saves that never lose a file: a write that fails at any byte, a read-only folder, a bad DNO
// found while rebuilding, and processes killed at random points while saving over and over all
// leave the old file exactly as it was, or the complete new one.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "resource/save_files.h"
#include "resource/save_load.h"
#include "save_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDeclarations =
    "global int a = 1\nglobal str notes[64] = \"a note that makes the save longer\"\n";

class SaveDurabilityTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        boot(std::string(kDeclarations) + "*SYSTEM_START\n" + kIdle);
        ASSERT_EQ(qn::resolveSaveFileName("f", saveName), 0);
    }
    // Stages `a` (set to `value`) and the notes, and writes them into "f.sd".
    int save(int64_t value) {
        qn::setIntElement(variableNumber("a"), 0, value);
        if (qn::stageVariable(1, variableNumber("a"), true, 0) != 0) return -1;
        if (qn::stageVariable(2, variableNumber("notes"), true, 0) != 0) return -1;
        return qn::writeStagedToFile(saveName);
    }
    // The value of `a` the file holds, or -1 when it does not load.
    int64_t loadedValue(const Bytes& bytes) {
        qn::SaveSource source{{bytes.data(), bytes.size()}, "f.sd", false};
        qn::BlockView block;
        qn::setIntElement(variableNumber("a"), 0, -1);
        if (qn::findSavedBlock(source, 1, block) != 0 || qn::restoreVariableBlock(source, 1, block, {}) != 0) return -1;
        return intVar("a");
    }
    // Every file in the save folder: a failed write leaves no temporary file behind.
    std::vector<std::string> folderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder / "save"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    qn::SaveFileName saveName;
};

TEST_F(SaveDurabilityTest, AWriteFailingAtAnyByteLeavesTheOldFile) {
    fs::create_directories(folder / "save");
    // A new file, then an append (DNO 3 is new to the file), then a rebuild (DNO 1 is in it).
    const struct {
        const char* what;
        bool fileBefore;
        int dno;
    } cases[] = {{"new file", false, 1}, {"append", true, 3}, {"rebuild", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("f.sd"));
        if (c.fileBefore) {
            ASSERT_EQ(save(7), 0);
        }
        const Bytes before = file("f.sd");
        const int64_t saved = intVar("a");
        int64_t offset = 0;
        for (;; ++offset) {
            ASSERT_EQ(qn::stageVariable(c.dno, variableNumber("a"), true, 0), 0);
            qn::failAtomicWritesAt(offset);
            if (qn::writeStagedToFile(saveName) == 0) break;
            ASSERT_EQ(file("f.sd"), before) << "failed at byte " << offset;
            ASSERT_EQ(fs::exists(path("f.sd")), c.fileBefore);
            ASSERT_EQ(folderFiles().size(), c.fileBefore ? 1u : 0u) << "no temporary file is left";
            ASSERT_TRUE(qn::isStaged(c.dno)) << "the staged block waits for a write that works";
            qn::discardStagedBlocks();
        }
        qn::failAtomicWritesAt(-1);
        EXPECT_GT(offset, int64_t(qn::kSaveBlocksStart)) << "every byte of the new file was a point of failure";
        EXPECT_EQ(size_t(offset), file("f.sd").size() + 1) << "the write fails up to and including its flush";
        EXPECT_TRUE(reported(qn::ErrorCode::SaveFileNotCreated)) << reportText();
        EXPECT_EQ(loadedValue(file("f.sd")), saved);
    }
}

TEST_F(SaveDurabilityTest, AReadOnlyFolderLeavesTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_EQ(save(7), 0);
    const Bytes before = file("f.sd");
    fs::permissions(folder / "save", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(save(8), -1);
    fs::permissions(folder / "save", fs::perms::owner_all);
    EXPECT_TRUE(reported(qn::ErrorCode::SaveFileNotCreated)) << reportText();
    EXPECT_EQ(file("f.sd"), before);
}

TEST_F(SaveDurabilityTest, ABadDnoFoundWhileRebuildingLeavesTheOldFile) {
    Bytes damaged = saveFile({{1, variableRecord(uint16_t(variableNumber("a")),
                                                 {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0})}});
    put32(damaged, 2000);  // a block whose DNO no directory can hold
    damaged.resize(damaged.size() + 12, 0);
    writeFile("f.sd", damaged);
    EXPECT_EQ(save(9), -1);
    EXPECT_EQ(file("f.sd"), damaged);
    EXPECT_EQ(messages(), std::vector<std::string>{"( DNO = 2000 ) 不正なDNO番号を検出しました。"});
    EXPECT_TRUE(qn::isStaged(1)) << "nothing was written";
}

TEST_F(SaveDurabilityTest, WritesKilledAtRandomPointsLeaveTheOldFileOrTheNew) {
    ASSERT_EQ(save(2), 0);
    const Bytes two = file("f.sd");
    ASSERT_EQ(save(1), 0);
    const Bytes one = file("f.sd");
    ASSERT_EQ(one.size(), two.size());
    ASSERT_NE(one, two);

    std::mt19937 random(20261214);
    int broken = 0;
    for (int kill = 0; kill < 50; ++kill) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves alternate between the two contents until the parent ends the process; the
            // parent hears of the first one, so that on a busy machine its kill still falls
            // among the writes rather than before the child has run at all.
            close(started[0]);
            for (int64_t n = 0;; ++n) {
                save(1 + n % 2);
                if (n == 0 && write(started[1], "", 1) != 1) _exit(1);
            }
        }
        close(started[1]);
        char ready = 0;
        ASSERT_EQ(read(started[0], &ready, 1), 1);
        close(started[0]);
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const Bytes after = file("f.sd");
        const bool whole = after == one || after == two;
        const int64_t value = loadedValue(after);
        broken += !whole || (value != 1 && value != 2);
    }
    EXPECT_EQ(broken, 0) << "of 50 killed writes";
    // The temporary files of writes cut off before their rename show that kills landed inside
    // writes, not only between them.
    EXPECT_GT(folderFiles().size(), 1u);
}

}  // namespace
