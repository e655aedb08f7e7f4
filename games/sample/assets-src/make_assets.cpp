// sample_assets: paints every picture of the sample game and writes them as PNG files into the
// game folder given on the command line (bg/, ch/, ui/ and rule/ below it). Nothing is taken
// from elsewhere: each picture is drawn here from shapes and gradients.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "pictures.h"

namespace qn::art {
namespace {

struct PictureFile {
    const char* path;  // relative to the game folder, as the scripts name it (plus ".png")
    Canvas (*paint)();
};

constexpr PictureFile kPictures[] = {
    {"bg/title.png", titleBackground},  {"bg/street.png", streetBackground},
    {"bg/cafe.png", cafeBackground},    {"bg/hill.png", hillBackground},
    {"bg/rooftop.png", rooftopBackground},
    {"ch/mina.png", minaSprite},        {"ch/mina_smile.png", minaSmileSprite},
    {"ch/sora.png", soraSprite},        {"ch/sora_smile.png", soraSmileSprite},
    {"ui/window.png", messageWindow},   {"ui/nameplate.png", namePlate},
    {"ui/button.png", button},          {"ui/button_hot.png", hotButton},
    {"ui/cursor.png", clickCursor},     {"ui/ornament.png", titleOrnament},
    {"rule/diagonal.png", diagonalRule}, {"rule/iris.png", irisRule},
    {"rule/blinds.png", blindsRule},
};

bool write(const std::filesystem::path& folder, const PictureFile& picture) {
    const std::filesystem::path path = folder / picture.path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!error && picture.paint().save(path.string())) return true;
    std::fprintf(stderr, "sample_assets: cannot write %s\n", path.c_str());
    return false;
}

// The pictures are independent, so every processor takes the next one still to do.
int writeAll(const std::filesystem::path& folder) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i = next++; i < std::size(kPictures); i = next++) {
            if (!write(folder, kPictures[i])) failed = true;
        }
    };
    std::vector<std::thread> workers(std::max(1u, std::thread::hardware_concurrency()));
    for (std::thread& worker : workers) worker = std::thread(work);
    for (std::thread& worker : workers) worker.join();
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace qn::art

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_assets OUTPUT-FOLDER\n");
        return 2;
    }
    return qn::art::writeAll(argv[1]);
}
