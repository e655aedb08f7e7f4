// The engine's configuration: the settings tool's file qncfg.dat, the save-folder file
// qnsfs.dat, the compiled project configuration qnbin/qncfg.qbn, the writable-folder test and
// the build-resource check. Start-up runs them in its order and hands the values on to the
// subsystems that use them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qn {

// qncfg.dat, written by the engine-settings tool beside the game. Each setting keeps its
// default unless the file holds one of the values listed for it.
struct EngineSettings {
    bool filePresent = false;

    uint8_t moviePlayer = 0;            // word 0: system movies' playback method
    uint8_t sseBlending = 1;            // word 2: SSE blending routines allowed (with SSE)
    uint8_t threadedScaling = 1;        // word 2: bilinear presentation may use the worker pool
    uint8_t sse2Blending = 1;           // word 3: SSE2 blending routines allowed (with SSE2)
    uint8_t maxWorkers = 4;             // word 4: 0 → a single compositing worker
    uint8_t sameAspectModes = 1;        // word 6: 0 → on, 1 → off
    uint8_t scalingMode = 1;            // word 7: 0 → 1, 1 → 2, 2 → 3, 3 → 0
    uint8_t drawingMethod = 0;          // word 8: 0..3
    uint8_t bilinearPresent = 1;        // from drawingMethod: 1 for 0..2, 0 for 3
    uint8_t rendererFlags = 0;          // from drawingMethod, lowered to at most 1 with the file
    uint8_t captionDoubleClick = 0;     // word 9
    uint8_t scriptSwitch = 0;           // word 10: read by scripts as system variable 121
    uint8_t skipHardwareVertexing = 0;  // word 12
    uint8_t lowColourTextures = 0;      // word 13
    uint8_t ditherUpload = 0;           // word 14
    uint8_t disableComposition = 0;     // word 22: switch off the desktop's compositing

    // Fixed by the settings reader: the renderer's sampler filters (magnification and
    // minification 0 point, 1 linear, 2 anisotropic; mip 255 none, 0 point, 1 linear).
    uint8_t magnifyFilter = 1;
    uint8_t minifyFilter = 1;
    uint8_t mipFilter = 0;
    // Forced whenever the file is present: the size limits of the renderer's surface transfer
    // and five renderer switches (bit k for switch k; the file turns 0 and 1 on, 2..4 off).
    int32_t surfaceTransferWidth = 0;
    int32_t surfaceTransferHeight = 0;
    uint8_t rendererSwitches = 0;

    // Direct3D texture format of tiles and targets: A4R4G4B4 (26) or A8R8G8B8 (21).
    int textureFormat() const { return lowColourTextures ? 26 : 21; }
    void reset() { *this = EngineSettings{}; }
};

// Where save files go: qnsfs.dat's mode and the folder it gives. The maker folder under the
// user's folders is "/BRAND_SaveData/MAKER/save/": BRAND is `brandWord` ("QUARNE" unless start-up
// sets another) and MAKER is `makerWord`, by default the name of the game folder, so that two
// games keep their saves apart.
struct SaveFolderSettings {
    int32_t mode = 0;  // 0 beside the game, 1 data folder, 2 documents, 3 documents/My Games
    std::string folder = "save/";
    std::string brandWord = "QUARNE";
    std::string makerWord;  // empty: the game folder's name
    void reset() { *this = SaveFolderSettings{}; }
};

// qnbin/qncfg.qbn, the project's compiled configuration. Texts are Shift-JIS.
struct ProjectConfiguration {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t displayOption = 0;  // low byte of the display option
    std::string title;
    uint8_t frameThreadMode = 0;
    uint8_t developmentMode = 0;
    uint8_t soundMode = 0;  // 0 none, 1 sound if it starts, 2 sound required
    uint8_t resizableWindow = 0;
    uint8_t frameSwitch = 0;         // 0: window 0 is a borderless pop-up
    uint8_t unusedValue = 0;         // kept, used nowhere
    uint8_t looseFirstUnpacked = 0;  // flag A
    uint8_t looseFirstPacked = 0;    // flag B
    std::array<uint8_t, 8> imageOrder{};
    std::array<uint8_t, 4> soundOrder{};
    // The screen textures of the renderer; a size already set is kept.
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    void reset() { *this = ProjectConfiguration{}; }
};

struct ConfigurationState {
    EngineSettings engine;
    SaveFolderSettings saveFolder;
    ProjectConfiguration project;
    uint8_t projectReadOnly = 0;  // the game folder cannot be written
    void reset() { *this = ConfigurationState{}; }
};

extern ConfigurationState configuration;

// Reads qncfg.dat from the game folder (`resourceSettings.exeDir`) when it is there. Returns 0.
int readEngineSettings();
// Reads qnsfs.dat from the game folder when it is there and builds the save folder. Returns 0.
int readSaveFolderSettings();
// Sets `configuration.projectReadOnly` when no file can be created in `projectDir`. Returns 0.
int testGameFolderWritable(const std::string& projectDir);
// The executable's build resource may hold at most 4 bytes (`resourceSize`, negative when it is
// missing); otherwise "IDR miss." is shown and 1 returned (start-up stops).
int checkBuildResource(int64_t resourceSize);
// Reads qnbin\qncfg.qbn through the pipeline into `configuration.project` and copies the loader
// flags and suffix orders into `resourceSettings`. A screen size of 0 × 0 becomes the desktop
// size given. 0 success, 1 a rejected value (reported), -1 the file could not be read.
int readProjectConfiguration(int32_t desktopWidth, int32_t desktopHeight);

}  // namespace qn
