/*
 * Checks how the run time tells from its own executable file whether a game package is appended.
 * Each case writes a fake executable of `builtSize` filler bytes followed by a tail, and
 * `qn::readPackageHeader` reads what follows that size. A table gives each case its expected
 * packaged and screen-saver flags, and the archive value is compared only where a package is
 * found.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/executable_resources.h"
#include "base/little_endian.h"

namespace {

// An "executable" of `builtSize` bytes with `tail` appended.
std::string makeExecutable(uint32_t builtSize, const std::vector<uint8_t>& tail) {
    // Every call writes the same temporary path, so each case overwrites the previous file before
    // it is read.
    std::string path = testing::TempDir() + "quarne_package_test";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::vector<uint8_t> bytes(builtSize, 0xCC);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Twelve bytes: four magic characters, the archive value at offset 4 and the screen-saver flag at
// offset 8.
std::vector<uint8_t> header(const char* magic, uint32_t archiveValue, uint32_t screenSaver) {
    std::vector<uint8_t> bytes(12);
    std::copy(magic, magic + 4, bytes.begin());
    qn::writeU32(&bytes[4], archiveValue);
    qn::writeU32(&bytes[8], screenSaver);
    return bytes;
}

TEST(PackageHeaderTest, DecidesPackagedMode) {
    struct Case {
        const char* what;
        uint32_t builtSize;
        std::vector<uint8_t> tail;
        bool packaged;
        bool screenSaver;
    };
    // The screen-saver flag is expected even under a wrong magic, while packaged needs the right
    // magic, all twelve bytes and a recorded built size.
    const Case cases[] = {
        {"package appended", 64, header("QNER", 0x1234, 0), true, false},
        {"nothing appended", 64, {}, false, false},
        {"wrong magic", 64, header("QNEX", 0x1234, 0), false, false},
        {"built size never recorded", qn::kUnbuiltSize, header("QNER", 1, 0), false, false},
        {"screen saver without package", 64, header("XXXX", 0, 1), false, true},
        {"screen saver package", 64, header("QNER", 7, 1), true, true},
        {"header cut short", 64, {'Q', 'N', 'E', 'R'}, false, false},
    };
    for (const Case& c : cases) {
        qn::PackageHeader result = qn::readPackageHeader(makeExecutable(c.builtSize, c.tail), c.builtSize);
        EXPECT_EQ(result.packaged, c.packaged) << c.what;
        EXPECT_EQ(result.screenSaver, c.screenSaver) << c.what;
        if (c.packaged) {
            EXPECT_EQ(result.archiveValue, qn::readU32(&c.tail[4])) << c.what;
        }
    }
}

TEST(PackageHeaderTest, UnpatchedExecutableRecordsNoBuiltSize) {
    EXPECT_EQ(qn::executableResources().builtSize, qn::kUnbuiltSize);
}

}  // namespace
