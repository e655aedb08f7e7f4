// The system utility command's dialogs: where to save a picture (25, 26) and a folder (21000).
// The chosen path goes to the result as the engine's text; a cancelled dialog gives "".
#include "app/system_utility_command.h"
#include "base/text_encoding.h"
#include "display/window_record.h"
#include "platform/platform.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

int storeChosenPath(const UtilityCall& call, const FileDialogRequest& request) {
    std::string path;
    if (!backend().fileDialog(request, &path)) path.clear();
    return call.storeText(utf8ToSjis(path));
}

int saveFileDialog(const UtilityCall& call, const char* filterName, const char* filterPattern) {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.owner = display.windows[0].handle;
    request.title = "保存する場所を指定してください。";
    request.filterName = filterName;
    request.filterPattern = filterPattern;
    if (!call.text1.empty()) request.initialName = diskPathOf(call.text1);
    return storeChosenPath(call, request);
}

// 25, 26: where to save a BMP or PNG picture.
int saveBmpDialog(const UtilityCall& call) { return saveFileDialog(call, "BMP File(*.bmp)", "*.bmp"); }
int savePngDialog(const UtilityCall& call) { return saveFileDialog(call, "PNG File(*.png)", "*.png"); }

// 21000: a folder, under the title S2.
int folderDialog(const UtilityCall& call) {
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.owner = display.windows[0].handle;
    request.title = sjisToUtf8(call.text2);
    return storeChosenPath(call, request);
}

constexpr UtilityEntry kDialogServices[] = {
    {25, saveBmpDialog},
    {26, savePngDialog},
    {21000, folderDialog},
};

}  // namespace

std::span<const UtilityEntry> dialogUtilityServices() { return kDialogServices; }

}  // namespace qn
