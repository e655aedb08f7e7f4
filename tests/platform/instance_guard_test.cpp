/*
 * Tests for a per-name guard that lets one holder at a time claim a name, and for a channel that
 * carries bring-to-front requests to a listener. The fixture points XDG_RUNTIME_DIR at a fresh
 * folder for each test, so every guard writes its "<name>.lock" file there and TearDown removes
 * it. The tests show that acquireGuard gives Acquired once per name until releaseGuard is called,
 * reports a failure together with a reason, and, when the variable is unset, falls back to a
 * private folder under /tmp. Requests to the listener fail while nobody listens, and pending
 * requests are taken by a single poll.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's guards.
        folder = std::filesystem::path(testing::TempDir()) / ("guards_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The last argument, 1, overwrites any value already set, so the guards of every test land
        // in this test's folder.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(InstanceGuardTest, OneHolderAtATime) {
    // Names are paths with ':' for separators, as the run time forms them.
    const std::string name = ":home:player:games:sample:quarne";
    qn::InstanceGuard* first = nullptr;
    qn::InstanceGuard* second = nullptr;
    ASSERT_EQ(qn::acquireGuard(name, &first), qn::GuardResult::Acquired);
    // Within one process a second claim on a held name is refused, and the out pointer stays null.
    EXPECT_EQ(qn::acquireGuard(name, &second), qn::GuardResult::AlreadyHeld);
    EXPECT_EQ(second, nullptr);
    qn::InstanceGuard* other = nullptr;
    // A different name has its own guard and does not clash with the held one.
    EXPECT_EQ(qn::acquireGuard(name + "2", &other), qn::GuardResult::Acquired);
    qn::releaseGuard(other);
    qn::releaseGuard(first);
    // Once the holder is released, the same name can be claimed again.
    EXPECT_EQ(qn::acquireGuard(name, &second), qn::GuardResult::Acquired) << "released with its holder";
    qn::releaseGuard(second);
}

TEST_F(InstanceGuardTest, ReleaseRemovesTheFile) {
    qn::InstanceGuard* guard = nullptr;
    ASSERT_EQ(qn::acquireGuard("quarne1", &guard), qn::GuardResult::Acquired);
    // The lock file is the name plus ".lock", placed directly in $XDG_RUNTIME_DIR.
    EXPECT_TRUE(std::filesystem::exists(folder / "quarne1.lock"));
    qn::releaseGuard(guard);
    EXPECT_FALSE(std::filesystem::exists(folder / "quarne1.lock"));
}

TEST_F(InstanceGuardTest, MissingFolderFailsWithTheReason) {
    // This subfolder is never created, and acquireGuard does not create it either.
    setenv("XDG_RUNTIME_DIR", (folder / "absent").c_str(), 1);
    qn::InstanceGuard* guard = nullptr;
    std::string reason;
    EXPECT_EQ(qn::acquireGuard("quarne1", &guard, &reason), qn::GuardResult::Failed);
    // The reason has the form "cannot open <path>: <system error text>"; here the error is ENOENT.
    EXPECT_EQ(reason, "cannot open " + (folder / "absent/quarne1.lock").string() + ": No such file or directory");
}

// Without $XDG_RUNTIME_DIR the guards go to a folder of the user's own under /tmp, never to a
// file that every user shares.
TEST_F(InstanceGuardTest, WithoutARuntimeFolderTheUserHasAFolderOfItsOwn) {
    unsetenv("XDG_RUNTIME_DIR");
    // The /tmp folder is shared by every run under this user and TearDown does not clear it, so
    // the process id keeps this run's name apart from others.
    const std::string name = "guard-test-" + std::to_string(getpid());
    const std::filesystem::path userFolder = "/tmp/quarne-" + std::to_string(getuid());
    qn::InstanceGuard* guard = nullptr;
    ASSERT_EQ(qn::acquireGuard(name, &guard), qn::GuardResult::Acquired);
    EXPECT_TRUE(std::filesystem::exists(userFolder / (name + ".lock")));
    struct stat info {};
    // lstat, not stat, so a symbolic link at this path would fail the directory check instead of
    // being followed.
    ASSERT_EQ(lstat(userFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, getuid());
    // The mask 077 selects the group and other permission bits, and all of them must be clear.
    EXPECT_EQ(info.st_mode & 077, 0u) << "only the user can reach it";
    qn::releaseGuard(guard);
}

TEST_F(InstanceGuardTest, BringToFrontRequestReachesTheListener) {
    // Long names still make a valid socket address.
    const std::string name = ":" + std::string(300, 'g') + ":quarne";
    // The name is 308 characters (1 + 300 + 7). Before listenForBringToFront is called, a request
    // finds nobody and fails.
    EXPECT_FALSE(qn::requestBringToFront(name)) << "nobody listens yet";
    ASSERT_TRUE(qn::listenForBringToFront(name));
    // Listening on its own produces no request.
    EXPECT_FALSE(qn::pollBringToFront());
    EXPECT_TRUE(qn::requestBringToFront(name));
    EXPECT_TRUE(qn::requestBringToFront(name));
    // Two requests were sent before this poll, and one poll reports both.
    EXPECT_TRUE(qn::pollBringToFront());
    EXPECT_FALSE(qn::pollBringToFront()) << "both requests were taken at once";
    qn::stopListeningForBringToFront();
    // After stopping, requests fail just as they did before listening began.
    EXPECT_FALSE(qn::requestBringToFront(name));
}

}  // namespace
