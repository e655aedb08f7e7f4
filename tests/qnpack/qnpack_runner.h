// Running the qnpack tool from a test, and the small files and folders the tests make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qn::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, capturing both output streams.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments);
inline ToolRun runQnpack(const std::vector<std::string>& arguments) { return runProgram(QNPACK_PATH, arguments); }

// A fresh, empty folder for one test, removed afterwards.
struct TestFolder {
    std::filesystem::path path;
    TestFolder();
    ~TestFolder();
};

std::vector<uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

}  // namespace qn::test
