// libFuzzer target: a compiled script as the interpreter meets it. A small project is compiled
// once; each input takes the place of its first script file (qnbin\qnt00000.qbn, scrambled as
// the compiler writes it), and the engine boots at SYSTEM_START (command 0 of that script) and
// runs a few frames. This reaches the script loader's checks, the compiled integer forms, the
// byte-code evaluator and every command handler with damaged records: the interpreter's own,
// and the drawing, text and window commands on a small screen that is composed and presented
// after each frame, in windows the script may resize to any size. Runs stop after a fixed
// number of commands, since a damaged loop need not end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "compiler/compiler.h"
#include "display/game_window.h"
#include "display/present_window.h"
#include "display/window_commands.h"
#include "display/window_record.h"
#include "display/window_variables.h"
#include "graphics/compose.h"
#include "graphics/graphics_state.h"
#include "graphics/layer_command.h"
#include "graphics/layer_state.h"
#include "graphics/text_commands.h"
#include "graphics/text_drawing.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/message_text.h"
#include "interp/run_loop.h"
#include "interp/script_commands.h"
#include "interp/script_files.h"
#include "interp/system_variables.h"
#include "interp/variable_definitions.h"
#include "interp/variables.h"
#include "platform/headless/headless.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFuzzedScript = "qnbin\\qnt00000.qbn";
constexpr int kFrames = 4;
constexpr int kCommandChecks = 64;  // the run loop checks every 1024 commands
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;

const char* const kProject =
    "*SYSTEM_START\n"
    "global int n\nglobal int table[8]\nglobal real r = 1.5\nglobal str s = \"ab\"\n"
    "loop 3\n    n += @loop_counter\n    table[n % 8] = n * 2\n    if n > 4\n        break\n    end\nend\n"
    "call *routine(n, r, s)\n"
    "s = s + str(@return_int[1]) + \"x\"\n"
    "task path=\"t\" label=\"other\" i1=4\n"
    "「text」{n}\n"
    "math var=r sin=1 operand=r\n"
    "varop source=s substring=1 start=1 length=1\n"
    "task_get var=s snapshot=1\n"
    "layer path=\"bg\" file=\"\" width=40 height=30 order=10 x=2 y=3 alpha=200\n"
    "image source=\"bg\" fill_alpha value=0xB0182038\n"
    "image source=\"bg\" dest=\"soft\" blur value=3\n"
    "image source=\"bg\" dest=\"turned\" rotate_smooth value=30\n"
    "layer path=\"soft\" order=11 rule=\"bg\" rule_progress=128 rule_vague=16\n"
    "font slot=1 size=12 height=12 color1=0xFFF0A0 color2=0xFF5080 gradient=1 ink_only=1\n"
    "image source=\"bg\" font_slot=1 draw_text value=2 left=2 top=2 text=\"星a\"\n"
    "layer_get var=n path=\"bg\" width=1\n"
    "window window=1 title=\"sub\" width=32 height=24 layer_set=\"\"\n"
    "window_get window=1 var=n exists=1\n"
    // n is 1 here: sizes from 16-bit constants, which mutations grow to windows far larger than
    // any screen.
    "window window=0 width=n*300 height=n*200\n"
    "layer_delete path=\"turned\"\n"
    "wait frames=1\n"
    "jump *SYSTEM_START\n"
    "*routine\nreturn @param_int[1] + 1, @param_real[1], @param_str[1]\n";
const char* const kOtherScript = "*other\nloop @task_int[1]\n    wait frames=1\nend\nreturn\n";

std::map<std::string, std::string> files;
std::string fuzzedScript;
int commandChecks = 0;

int serve(const char* name, std::string& bytes) {
    if (std::string(name) == kFuzzedScript) {
        bytes = fuzzedScript;
        return 0;
    }
    auto found = files.find(name);
    if (found == files.end()) return -1;
    bytes = found->second;
    return 0;
}

void stopAfterEnoughCommands() {
    if (++commandChecks >= kCommandChecks) qn::interp.quitRequested = 1;
}

// The project's own first script is the natural seed: it is written into each corpus folder
// named on the command line that does not hold it yet.
void seedCorpusFolders(int argc, char** argv) {
    const std::string& script = files[kFuzzedScript];
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' || !fs::is_directory(argv[i])) continue;
        const fs::path seed = fs::path(argv[i]) / "compiled_project";
        if (!fs::exists(seed)) std::ofstream(seed, std::ios::binary) << script;
    }
}

}  // namespace

// fontconfig keeps the font list it reads once at start in blocks that LeakSanitizer cannot
// follow; they are its own, and freed at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const fs::path dir = fs::temp_directory_path() / ("fuzz_script_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.qns") << kProject;
    std::ofstream(dir / "b.qns") << kOtherScript;
    qn::qncom::CompileResult result = qn::qncom::compileProject(dir.string());
    fs::remove_all(dir);
    if (!result.ok()) {
        std::fprintf(stderr, "the fuzz project does not compile\n");
        std::abort();
    }
    for (const qn::qncom::OutputFile& file : result.files)
        files["qnbin\\" + file.name].assign(file.bytes.begin(), file.bytes.end());
    qn::installBackend(std::make_unique<qn::HeadlessBackend>());
    qn::setUpTextDrawing();
    seedCorpusFolders(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    fuzzedScript.assign(reinterpret_cast<const char*>(input), size);
    qn::interp.reset();
    qn::interp.hooks = {};
    qn::interp.hooks.readFile = serve;
    qn::interp.hooks.resetMessageText = qn::resetMessageText;
    qn::interp.hooks.cornerEscape = stopAfterEnoughCommands;
    qn::interp.hooks.bindCommands = [] {
        qn::installWindowVariables();
        qn::bindDrawingCommands();
        qn::bindWindowCommands();
        qn::bindTextCommands();
    };
    qn::interp.developmentMode = 1;
    qn::errors.reset();
    qn::errors.readFile = serve;
    qn::errors.scriptPosition = qn::runningScriptPosition;
    qn::errors.showDialog = [](const std::string&, const std::string&) {};
    qn::scriptFiles.reset();
    qn::variables.reset();
    qn::variableDefinitions.reset();
    qn::systemVariables.reset();
    qn::messageText.reset();
    commandChecks = 0;
    qn::graphics.reset();
    qn::display.reset();
    qn::WindowRecord& window0 = qn::display.windows[0];
    window0.width = qn::display.displayWidth = kScreenWidth;
    window0.height = qn::display.displayHeight = kScreenHeight;
    if (qn::createStartupTrees() == 0 && qn::setUpLayerRoot(kScreenWidth, kScreenHeight) &&
        qn::createGameWindow(window0, "fuzz") && qn::bootSystemTask() == 0) {
        for (int frame = 0; frame < kFrames && !qn::interp.quitRequested; ++frame) {
            qn::interp.passCounter += 1;
            qn::runTaskTree(qn::interp.taskRoot);
            qn::releaseDeletedNodes();
            for (int w = 0; w < qn::kWindowCount; ++w) {
                qn::TaskNode* root =
                    qn::display.windows[w].handle
                        ? qn::findNode(qn::interp.layerRoot, qn::display.windows[w].rootLayer, qn::kFindGroup)
                        : nullptr;
                if (root && qn::layerState(root)) qn::composeWindowRoot(root, w);
                qn::presentWindow(w, false);
            }
            qn::endFrameReset();
        }
    }
    qn::interp.reset();
    qn::display.reset();
    return 0;
}
