/*
 * Reads the start-up settings into the shared configuration object. Two optional 32-word files
 * beside the executable are read: qncfg.dat for renderer and scaling choices, and qnsfs.dat for
 * where saves go. The required project resource qnbin\qncfg.qbn supplies the window size, title,
 * resource search orders and flags. Values from it are also copied into resourceSettings, whose
 * exeDir the file readers need to be set before they run. A project value out of range is reported
 * with stop severity and ends the read with 1.
 */
#include "resource/configuration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/little_endian.h"
#include "interp/errors.h"
#include "platform/platform.h"
#include "resource/file_pipeline.h"
#include "resource/resource_state.h"

namespace qn {

// The single shared instance that the readers below fill in.
ConfigurationState configuration;

namespace {

constexpr int kSettingsWords = 32;

// The settings files are 32 little-endian words; a shorter file leaves the missing words 0.
// False when the file cannot be opened or is no regular file.
bool readSettingsWords(const std::string& path, int32_t (&words)[kSettingsWords]) {
    std::FILE* file = openRegularFile(path);
    if (!file) return false;
    // Zero-filled so that the words past a short file's end read as 0.
    uint8_t bytes[kSettingsWords * 4] = {};
    std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    for (int i = 0; i < kSettingsWords; ++i) words[i] = readI32(bytes + i * 4);
    return true;
}

// How a word of qncfg.dat sets a setting: the setting's value for the word's values 0..3;
// kKeep leaves the default (so does any value beyond 3).
constexpr int kKeep = -1;
struct WordMapping {
    int word;
    // The EngineSettings byte that this word sets.
    uint8_t EngineSettings::*setting;
    int values[4];
};
// Word 2 drives two settings at once. For example, word 7 holding 2 sets scalingMode to 3, and
// word 4 holding 0 sets maxWorkers to 1 while any other value keeps the default.
constexpr WordMapping kWordMappings[] = {
    {0, &EngineSettings::moviePlayer, {0, 1, kKeep, kKeep}},
    {2, &EngineSettings::sseBlending, {0, 1, kKeep, kKeep}},
    {2, &EngineSettings::threadedScaling, {0, 1, kKeep, kKeep}},
    {3, &EngineSettings::sse2Blending, {0, 1, kKeep, kKeep}},
    {4, &EngineSettings::maxWorkers, {1, kKeep, kKeep, kKeep}},
    {6, &EngineSettings::sameAspectModes, {1, 0, kKeep, kKeep}},
    {7, &EngineSettings::scalingMode, {1, 2, 3, 0}},
    {8, &EngineSettings::drawingMethod, {0, 1, 2, 3}},
    {9, &EngineSettings::captionDoubleClick, {0, 1, kKeep, kKeep}},
    {10, &EngineSettings::scriptSwitch, {0, 1, kKeep, kKeep}},
    {12, &EngineSettings::skipHardwareVertexing, {0, 1, kKeep, kKeep}},
    {13, &EngineSettings::lowColourTextures, {0, 1, kKeep, kKeep}},
    {14, &EngineSettings::ditherUpload, {0, 1, kKeep, kKeep}},
    {22, &EngineSettings::disableComposition, {0, 1, kKeep, kKeep}},
};

// The qnsfs.dat word that selects the save-folder mode.
constexpr int kSaveFolderModeWord = 21;

// The last component of a folder path ending in '/'.
std::string folderName(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // For "/games/Foo/", the trailing slashes go and the name is "Foo".
    return folder.substr(folder.rfind('/') + 1);  // npos + 1 is 0: a name without '/'
}

// qncfg.qbn field offsets.
constexpr size_t kWidthOffset = 16;
constexpr size_t kHeightOffset = 20;
constexpr size_t kDisplayOptionOffset = 24;
constexpr size_t kImageOrderOffset = 28;
constexpr size_t kSoundOrderOffset = 36;
constexpr size_t kFrameThreadOffset = 40;
constexpr size_t kDevelopmentOffset = 44;
constexpr size_t kSoundModeOffset = 48;
constexpr size_t kResizableOffset = 52;
constexpr size_t kFrameSwitchOffset = 56;
constexpr size_t kUnusedValueOffset = 60;
constexpr size_t kLooseFirstUnpackedOffset = 64;
constexpr size_t kLooseFirstPackedOffset = 68;
constexpr size_t kTitleLengthOffset = 76;
constexpr size_t kTitleOffset = 78;

// A backslash-separated resource name, passed to readResource.
constexpr const char* kConfigurationFile = "qnbin\\qncfg.qbn";
constexpr size_t kMaxTitleBytes = 128;

// The smallest texture side of 256, 512, 1024 or 2048 that holds `size`, else 4096.
int32_t textureSide(int32_t size) {
    // For a 600-pixel side this gives 1024; any side over 2048 gives 4096, even one larger than
    // 4096.
    for (int32_t side : {256, 512, 1024, 2048}) {
        if (side >= size) return side;
    }
    return 4096;
}

}  // namespace

int readEngineSettings() {
    EngineSettings& settings = configuration.engine;
    int32_t words[kSettingsWords] = {};
    // A missing qncfg.dat is no error: the settings keep their defaults and filePresent is not
    // set.
    if (!readSettingsWords(resourceSettings.exeDir + "qncfg.dat", words)) return 0;
    settings.filePresent = true;
    for (const WordMapping& mapping : kWordMappings) {
        const int32_t value = words[mapping.word];
        // Negative values, values above 3 and kKeep slots leave the setting as it was.
        if (value < 0 || value > 3 || mapping.values[value] == kKeep) continue;
        settings.*mapping.setting = static_cast<uint8_t>(mapping.values[value]);
    }
    // Drawing method 3 marks bilinear as absent; every other method marks it present.
    settings.bilinearPresent = settings.drawingMethod == 3 ? 0 : 1;
    // Whatever the file says, its presence fixes these renderer values.
    settings.rendererFlags = std::min<uint8_t>(settings.drawingMethod, 1);
    settings.surfaceTransferWidth = 512;
    settings.surfaceTransferHeight = 256;
    settings.rendererSwitches = 0b00011;
    return 0;
}

int readSaveFolderSettings() {
    SaveFolderSettings& save = configuration.saveFolder;
    int32_t words[kSettingsWords] = {};
    // With no readable qnsfs.dat, or a mode word outside 0..3, save.mode keeps its earlier value.
    if (readSettingsWords(resourceSettings.exeDir + "qnsfs.dat", words) && words[kSaveFolderModeWord] >= 0 &&
        words[kSaveFolderModeWord] <= 3) {
        save.mode = words[kSaveFolderModeWord];
    }
    // An empty makerWord falls back to the name of the executable's folder.
    const std::string maker = save.makerWord.empty() ? folderName(resourceSettings.exeDir) : save.makerWord;
    // With brandWord "B" and maker "Foo", this is "/B_SaveData/Foo/save/".
    const std::string makerFolder = "/" + save.brandWord + "_SaveData/" + maker + "/save/";
    switch (save.mode) {
        case 1: save.folder = dataDir() + makerFolder; break;
        case 2: save.folder = documentsDir() + makerFolder; break;
        case 3: save.folder = documentsDir() + "/My Games" + makerFolder; break;
        // Mode 0, and any other value, uses a relative save/ folder.
        default: save.folder = "save/"; break;
    }
    return 0;
}

// Always returns 0; an unwritable folder is recorded in configuration.projectReadOnly instead.
int testGameFolderWritable(const std::string& projectDir) {
    std::string name = projectDir;
    // An empty projectDir gets no slash, so the probe is made in the current directory.
    if (!name.empty() && name.back() != '/') name += '/';
    name += "iniXXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        configuration.projectReadOnly = 1;
        return 0;
    }
    // mkstemp has made the file; close it, then open it for writing as a save would.
    if (std::FILE* made = fdopen(descriptor, "wb")) std::fclose(made);
    // Reopening by name with "wb" tests writing as a save would; a failure here also marks the
    // project read-only.
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file)
        std::fclose(file);
    else
        configuration.projectReadOnly = 1;
    // The probe is removed whether or not the reopen worked.
    std::remove(name.c_str());
    return 0;
}

int checkBuildResource(int64_t resourceSize) {
    // Sizes 0 to 4 pass; a negative or larger size shows the message and returns 1.
    if (resourceSize >= 0 && resourceSize <= 4) return 0;
    showMessage("", "IDR miss.");
    return 1;
}

int readProjectConfiguration(int32_t desktopWidth, int32_t desktopHeight) {
    FileBuffer file;
    // A failed read returns -1, apart from the 1 that range errors below return.
    if (readResource(kConfigurationFile, file) != 0) return -1;
    const uint8_t* data = file.data;
    const size_t size = static_cast<size_t>(file.size);
    // A file too short for its fixed fields or its title cannot be read as a configuration.
    if (size < kTitleOffset) return reportError(ErrorCode::FileUnreadable, Severity::Stop, kConfigurationFile);

    ProjectConfiguration& project = configuration.project;
    // Every fixed field ends by byte 78, so the size check above keeps these reads inside the
    // file.
    int32_t width = readI32(data + kWidthOffset);
    int32_t height = readI32(data + kHeightOffset);
    // 0 by 0 means the desktop size and skips the range test; otherwise width must be 128..8192
    // and height 16..8192.
    if (width == 0 && height == 0) {
        width = desktopWidth;
        height = desktopHeight;
    } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
        reportErrorPlain(ErrorCode::ScreenSettingOutOfRange, Severity::Stop);
        return 1;
    }
    project.width = width;
    project.height = height;
    project.displayOption = data[kDisplayOptionOffset];
    std::copy_n(data + kImageOrderOffset, project.imageOrder.size(), project.imageOrder.begin());
    std::copy_n(data + kSoundOrderOffset, project.soundOrder.size(), project.soundOrder.begin());
    // resourceSettings gets copies so that resource lookups follow the project's search orders.
    resourceSettings.imageOrder = project.imageOrder;
    resourceSettings.soundOrder = project.soundOrder;

    const size_t titleLength = readU16(data + kTitleLengthOffset);
    // The length is tested against 128 before it is tested against the file, so a long title is a
    // range error even when its bytes are present.
    if (titleLength > kMaxTitleBytes) {
        reportErrorPlain(ErrorCode::WindowTitleTooLong, Severity::Stop);
        return 1;
    }
    // The subtraction cannot underflow, because size >= kTitleOffset was checked above.
    if (size - kTitleOffset < titleLength)
        return reportError(ErrorCode::FileUnreadable, Severity::Stop, kConfigurationFile);
    project.title.assign(reinterpret_cast<const char*>(data + kTitleOffset), titleLength);
    // An empty title becomes a single space.
    if (project.title.empty()) project.title.push_back(' ');

    const int32_t frameThreadMode = readI32(data + kFrameThreadOffset);
    if (frameThreadMode != 0 && frameThreadMode != 1) {
        reportErrorPlain(ErrorCode::ScreenSettingOutOfRange, Severity::Stop);
        return 1;
    }
    project.frameThreadMode = static_cast<uint8_t>(frameThreadMode);
    // The flags are words in the file and bytes in the engine: only their low byte counts.
    project.developmentMode = data[kDevelopmentOffset];
    project.soundMode = data[kSoundModeOffset];
    project.resizableWindow = data[kResizableOffset];
    project.frameSwitch = data[kFrameSwitchOffset];
    project.unusedValue = data[kUnusedValueOffset];
    project.looseFirstUnpacked = data[kLooseFirstUnpackedOffset];
    project.looseFirstPacked = data[kLooseFirstPackedOffset];
    // Copied so that resource lookups see the same loose-file preferences.
    resourceSettings.looseFirstUnpacked = project.looseFirstUnpacked;
    resourceSettings.looseFirstPacked = project.looseFirstPacked;

    // A texture side that is already set is kept; for 0 it is derived, so an 800x600 window gets
    // 1024x1024.
    if (project.textureWidth == 0) project.textureWidth = textureSide(project.width);
    if (project.textureHeight == 0) project.textureHeight = textureSide(project.height);
    return 0;
}

}  // namespace qn
