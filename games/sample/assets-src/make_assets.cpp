// sample_assets: makes every picture, sound and film of the sample game and writes them into the
// game folder given on the command line: pictures as PNG (bg/, ch/, ui/ and rule/ below it),
// music, effects and voices as Ogg Vorbis or WAV (bgm/, se/ and voice/), films as Ogg Theora
// (mv/). Nothing is taken from elsewhere: each picture and frame is drawn here from shapes and
// gradients, each sound synthesised.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "movies.h"
#include "pictures.h"
#include "sounds.h"

namespace qn::art {
namespace {

struct PictureFile {
    const char* path;  // relative to the game folder, as the scripts name it (plus ".png")
    Canvas (*paint)();
};

constexpr PictureFile kPictures[] = {
    {"bg/title.png", titleBackground},
    {"bg/street.png", streetBackground},
    {"bg/cafe.png", cafeBackground},
    {"bg/hill.png", hillBackground},
    {"bg/rooftop.png", rooftopBackground},
    {"ch/mina.png", minaSprite},
    {"ch/mina_smile.png", minaSmileSprite},
    {"ch/sora.png", soraSprite},
    {"ch/sora_smile.png", soraSmileSprite},
    {"ui/window.png", messageWindow},
    {"ui/nameplate.png", namePlate},
    {"ui/button.png", button},
    {"ui/button_hot.png", hotButton},
    {"ui/slot.png", saveSlot},
    {"ui/slot_hot.png", hotSaveSlot},
    {"ui/cursor.png", clickCursor},
    {"ui/ornament.png", titleOrnament},
    {"rule/diagonal.png", diagonalRule},
    {"rule/iris.png", irisRule},
    {"rule/blinds.png", blindsRule},
};

// Sounds and films: the bytes of the file.
struct MadeFile {
    const char* path;  // relative to the game folder, as the scripts name it (plus the suffix)
    std::vector<uint8_t> (*make)();
};

// The longest to make come first, so that they do not hold up the end.
constexpr MadeFile kMadeFiles[] = {
    {"mv/opening.ogv", openingMovie}, {"mv/stars.ogv", fallingStarsMovie}, {"bgm/title.ogg", titleMusic},
    {"bgm/scene.ogg", sceneTheme},    {"voice/mina_late.ogg", voiceLine},  {"se/choice.ogg", choiceSound},
    {"se/click.wav", clickSound},
};

bool written(const std::filesystem::path& path, bool done) {
    if (!done) std::fprintf(stderr, "sample_assets: cannot write %s\n", path.c_str());
    return done;
}

bool makeFolderOf(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return !error;
}

bool writePicture(const std::filesystem::path& folder, const PictureFile& picture) {
    const std::filesystem::path path = folder / picture.path;
    return written(path, makeFolderOf(path) && picture.paint().save(path.string()));
}

bool writeMadeFile(const std::filesystem::path& folder, const MadeFile& made) {
    const std::filesystem::path path = folder / made.path;
    const std::vector<uint8_t> bytes = made.make();
    if (bytes.empty() || !makeFolderOf(path)) return written(path, false);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    return written(path, bool(file));
}

// The files are independent, so every processor takes the next one still to do: the sounds,
// then the pictures.
int writeAll(const std::filesystem::path& folder) {
    constexpr size_t kFiles = std::size(kMadeFiles) + std::size(kPictures);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i = next++; i < kFiles; i = next++) {
            const bool done = i < std::size(kMadeFiles) ? writeMadeFile(folder, kMadeFiles[i])
                                                        : writePicture(folder, kPictures[i - std::size(kMadeFiles)]);
            if (!done) failed = true;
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
