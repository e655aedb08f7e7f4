// libFuzzer target: a compiled script as the interpreter meets it. A small project is compiled
// once; each input takes the place of its first script file (qnbin\qnt00000.qbn, scrambled as
// the compiler writes it), and the engine boots at SYSTEM_START (command 0 of that script) and
// runs a few frames. This reaches the script loader's checks, the compiled integer forms, the
// byte-code evaluator and every command handler with damaged records. Runs stop after a fixed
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
    if (qn::createStartupTrees() == 0 && qn::bootSystemTask() == 0) {
        for (int frame = 0; frame < kFrames && !qn::interp.quitRequested; ++frame) {
            qn::interp.passCounter += 1;
            qn::runTaskTree(qn::interp.taskRoot);
            qn::releaseDeletedNodes();
        }
    }
    qn::interp.reset();
    return 0;
}
