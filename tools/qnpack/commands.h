// The commands of qnpack. Each returns the process exit code: 0, or kExitFailure after
// saying what went wrong.
#pragma once

#include <cstdint>
#include <string>

namespace qn::qnpack {

enum class Compression : uint8_t { Auto, Always, Never };

struct CreateOptions {
    std::string output;
    std::string folder;
    Compression compression = Compression::Auto;
    std::string namePrefix;  // UTF-8, put in front of every name
    bool quiet = false;      // no summary line
};

struct ReleaseOptions {
    std::string gameFolder;
    std::string outputFolder;
    bool tar = false;    // also OUTDIR.tar.gz
    bool quiet = false;  // no progress lines; warnings and errors still shown
};

int createArchive(const CreateOptions& options);
int listArchive(const std::string& path);
int verifyArchive(const std::string& path);
int extractArchive(const std::string& path, const std::string& folder);
int appendPackage(const std::string& runtime, const std::string& archivePath, const std::string& output);
int convertToQcg(const std::string& png, const std::string& output, int method);
int releaseGame(const ReleaseOptions& options);

}  // namespace qn::qnpack
