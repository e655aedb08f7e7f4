// The engine's side of the link with the script compiler in development mode: the compiler
// is started, compiles the project, and hands every compiled file over through shared memory;
// they become the linked files of the file read pipeline.
#pragma once

#include <string>

#include "base/compiler_link_block.h"

namespace qn {

struct CompilerLinkRequest {
    std::string gameDir;          // the game folder, ending in '/'
    std::string runtimeDir;       // the folder of the running executable, ending in '/'
    bool withoutDialogs = false;  // the compiler reports on standard error only (headless runs)
};

// The compiler to start: "system/QNCom/QNCom.exe" (or without the suffix) under the game
// folder, else `qncom` beside the run time; empty when there is none.
std::string findCompiler(const CompilerLinkRequest& request);

// 0: linked (the pipeline's linked files are set, `projectDir` holds the project folder, which
// is now the current directory); 1: end (no compiler, it failed to start, it ended early or
// was killed, it asked not to run the game, or a termination signal arrived while waiting);
// -1: the shared memory failed (message shown). Every outcome but 0 records its exit code.
int startCompilerLink(const CompilerLinkRequest& request, std::string& projectDir);

}  // namespace qn
