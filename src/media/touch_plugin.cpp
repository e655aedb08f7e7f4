/*
 * Binds an optional touch library's entry points into one file-local record and hooks its gesture
 * decoder into the window procedure. bindTouchLibrary first releases any earlier binding, so a
 * second call leaves only one library open. releaseTouchLibrary clears the hook before it closes
 * the library. touchTap packs one event and the backend's tick count into a gesture record and
 * passes it to the decoder.
 */
#include "media/touch_plugin.h"

#include "../plugins/movie_exports.h"
#include "display/window_procedure.h"

namespace qn {

namespace {

struct TouchLibrary {
    LoadedLibrary* library = nullptr;
    QntchVersionFn version = nullptr;
    QntchDecodeGestureFn decodeGesture = nullptr;
    QntchRegisterFn registerWindow = nullptr;
    QntchUnregisterFn unregisterWindow = nullptr;
    QntchTouchInfoFn touchInfo = nullptr;
};

TouchLibrary touch;

template <typename Fn>
void bindExport(const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(librarySymbol(touch.library, name));
}

}  // namespace

void bindTouchLibrary(const std::string& dir) {
    releaseTouchLibrary();
    // An empty dir stays empty, so the file name is opened as given; otherwise a missing slash is
    // added, e.g. "plugins" becomes "plugins/".
    const std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + '/';
    touch.library = openLibrary(folder + kQntchFile, nullptr);
    if (!touch.library) return;
    bindExport(kQntchVersionName, &touch.version);
    bindExport(kQntchDecodeGestureName, &touch.decodeGesture);
    bindExport(kQntchRegisterName, &touch.registerWindow);
    bindExport(kQntchUnregisterName, &touch.unregisterWindow);
    bindExport(kQntchTouchInfoName, &touch.touchInfo);
    // Only the decoder decides whether the hook goes in; the other entry points may still be null.
    if (touch.decodeGesture) windowProcedureHooks.touchTap = touchTap;
}

void releaseTouchLibrary() {
    windowProcedureHooks.touchTap = nullptr;
    if (touch.library) closeLibrary(touch.library);
    // Clearing every pointer makes touchTap answer false after a release.
    touch = TouchLibrary{};
}

bool touchTap(const Event& event) {
    if (!touch.decodeGesture) return false;
    const TouchGesture gesture{event.value, event.fingers, event.x, event.y, backend().ticks()};
    return touch.decodeGesture(&gesture) != 0;
}

}  // namespace qn
