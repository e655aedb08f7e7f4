// System utility services that ask the desktop: whether the player is the administrator, a web
// address opened in the player's browser, and the folder that stands for the Windows folder.
#include "app/system_utility_command.h"
#include "base/text_encoding.h"
#include "platform/platform.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

// 38: 1 when the program runs as the administrator (root), else 0.
int testAdministrator(const UtilityCall& call) { return call.storeInt(runningAsAdministrator() ? 1 : 0); }

// 120: a web address goes to the desktop as written; anything else names a file of the game's.
int openAddress(const UtilityCall& call) {
    const std::string_view address = call.text1;
    backend().openAddress(address.find("://") != std::string_view::npos ? sjisToUtf8(address)
                                                                        : diskPathOf(commandFileName(address)));
    return 0;
}

// 21031: where Windows keeps its own files, a Linux desktop keeps the data of its programs: the
// XDG data home, without a separator at the end as the Windows folder has none.
int readSystemFolder(const UtilityCall& call) {
    std::string folder = dataDir();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return call.storeText(utf8ToSjis(folder));
}

constexpr UtilityEntry kDesktopServices[] = {
    {38, testAdministrator},
    {120, openAddress},
    {21031, readSystemFolder},
};

}  // namespace

std::span<const UtilityEntry> desktopUtilityServices() { return kDesktopServices; }

}  // namespace qn
