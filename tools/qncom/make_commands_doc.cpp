// qn_commands_doc: prints docs/commands.md from the command definitions.
// With --check it only parses every family table and lists the slots no family defines.

#include "definitions/command_definitions.h"
#include "definitions/commands_markdown.h"

#include <cstdio>
#include <cstring>

using namespace qn::definitions;

// Parses each family into a fresh table of its own, and only when that succeeds into the shared
// table as well. A family that fails alone is never merged, counts as one error, and its commands
// then show among the slots not defined. Returns 1 if any family failed.
static int checkTables() {
    const std::pair<const char*, std::string_view> families[] = {
        {"script", kScriptCommands},
        {"layer", kLayerCommands},
        {"file", kFileCommands},
        {"window", kWindowCommands},
    };
    std::vector<CommandDefinition> all(kCommandSlots);
    int errors = 0;
    for (const auto& [family, text] : families) {
        std::vector<CommandDefinition> own(kCommandSlots);
        std::string why = parseCommandTable(family, text, own);
        if (why.empty()) why = parseCommandTable(family, text, all);
        if (!why.empty()) {
            std::printf("%s\n", why.c_str());
            ++errors;
        }
    }
    std::printf("slots not defined:");
    // A slot counts as not defined while its name is empty after all the merges.
    for (int slot = 0; slot < kCommandSlots; ++slot)
        if (all[slot].name.empty()) std::printf(" %d", slot);
    std::printf("\n");
    return errors ? 1 : 0;
}

int main(int argc, char** argv) {
    // --check is recognised only as the first argument. Otherwise the Markdown is written byte for
    // byte with fwrite, and no text is read as a format.
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return checkTables();
    std::string text = commandsMarkdown();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
