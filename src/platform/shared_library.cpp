// Plug-in libraries, loaded by path at run time.
#include <dlfcn.h>

#include "platform/platform.h"

namespace qn {

LoadedLibrary* openLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved symbol fail the load here instead of at its first call;
    // RTLD_LOCAL keeps this library's symbols out of later lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* text = dlerror();
        *error = text ? text : "";
    }
    return static_cast<LoadedLibrary*>(handle);
}

// A null library gives null.
void* librarySymbol(LoadedLibrary* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void closeLibrary(LoadedLibrary* library) {
    if (library) dlclose(library);
}

}  // namespace qn
