// The registry kept as files: one folder per key, one file per value (see platform.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"

namespace qn {

namespace {

// The file that holds a key's default value, the one read and written with an empty valueName.
constexpr char kDefaultValueFile[] = "@";

// Refuses names that would leave the folder they are joined to: empty, ".", ".." or any name
// containing '/'.
bool safeComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The folder of the key, ending in '/'; empty when a component is refused. Empty components
// (two separators in a row, a trailing one) are skipped.
std::string keyFolder(const std::string& root, const std::string& subKey) {
    if (!safeComponent(root) || root.find('\\') != std::string::npos) return {};
    std::string folder = registryFolder() + root + '/';
    size_t start = 0;
    // `<=` lets the part after the last backslash be taken too; for example, subKey `A\\B\` gives
    // A, empty, B and empty, so the folder is `<root>/A/B/`.
    while (start <= subKey.size()) {
        size_t end = subKey.find('\\', start);
        if (end == std::string::npos) end = subKey.size();
        const std::string component = subKey.substr(start, end - start);
        if (!component.empty()) {
            if (!safeComponent(component)) return {};
            folder += component + '/';
        }
        start = end + 1;
    }
    return folder;
}

// The value's file; empty when a name is refused.
std::string valuePath(const std::string& root, const std::string& subKey, const std::string& valueName) {
    const std::string file = valueName.empty() ? std::string(kDefaultValueFile) : valueName;
    // The value name must itself be a single component without a backslash.
    if (!safeComponent(file) || file.find('\\') != std::string::npos) return {};
    const std::string folder = keyFolder(root, subKey);
    return folder.empty() ? std::string{} : folder + file;
}

bool makeFolders(const std::string& folder) {
    // Creates each prefix that ends at a '/', starting past index 0, so every ancestor exists with
    // mode 0700; folders that already exist are accepted.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeAll(int descriptor, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = write(descriptor, data.data() + written, data.size() - written);
        // An interrupted write is retried, and a short write continues where it stopped; zero or
        // any other error gives up.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

// An fsync on the folder makes a rename or unlink inside it durable; failures here are ignored.
void syncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

std::string registryFolder() { return configDir() + "/quarne/registry/"; }

bool readRegistryValue(const std::string& root, const std::string& subKey, const std::string& valueName,
                       std::string* data) {
    const std::string path = valuePath(root, subKey, valueName);
    if (path.empty()) return false;
    std::FILE* file = openRegularFile(path);
    if (!file) return false;
    // Cleared only once the file opens, so a missing value leaves `data` untouched; after a read
    // error it holds whatever was read before the error.
    data->clear();
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) data->append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

bool writeRegistryValue(const std::string& root, const std::string& subKey, const std::string& valueName,
                        const std::string& data) {
    const std::string path = valuePath(root, subKey, valueName);
    if (path.empty()) return false;
    // Keeps the trailing '/', matching the form keyFolder produces.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!makeFolders(folder)) return false;
    // The temporary lives in the value's own folder, so the rename below replaces the value in one
    // step; readers see either the old data or the new, never a partial file.
    std::string temporary = folder + ".valueXXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    // The data reaches the disk before the rename, so the new name never points at unwritten
    // content.
    const bool written = writeAll(descriptor, data) && fsync(descriptor) == 0;
    const bool closed = close(descriptor) == 0;
    // On any failure the temporary is removed and the existing value stays as it was.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

bool deleteRegistryValue(const std::string& root, const std::string& subKey, const std::string& valueName) {
    const std::string path = valuePath(root, subKey, valueName);
    if (path.empty() || unlink(path.c_str()) != 0) return false;
    // A missing value makes unlink fail, so deleting it a second time returns false.
    syncFolder(path.substr(0, path.rfind('/') + 1));
    return true;
}

bool deleteRegistryKey(const std::string& root, const std::string& subKey) {
    const std::string folder = keyFolder(root, subKey);
    // Refuses the root's own folder (an empty or all-backslash subKey maps to it) and any path
    // that is not an existing folder.
    if (folder.empty() || folder == keyFolder(root, {}) || !isDirectory(folder)) return false;
    std::error_code error;
    std::vector<std::filesystem::path> values;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // A key that has subkeys is not deleted; nothing is removed until the whole listing has
        // shown only value files.
        if (entry.is_directory(error)) return false;
        values.push_back(entry.path());
    }
    if (error) return false;
    // Errors from single removals are not checked; if a value remains, rmdir fails and false is
    // returned.
    for (const auto& value : values) std::filesystem::remove(value, error);
    if (rmdir(folder.c_str()) != 0) return false;
    // Searching back from size - 2 skips the trailing '/'; for example, `/r/A/B/` gives the parent
    // `/r/A/`.
    const std::string parent = folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
    syncFolder(parent);
    return true;
}

}  // namespace qn
