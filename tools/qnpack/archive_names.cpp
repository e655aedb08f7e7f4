#include "archive_names.h"

#include <algorithm>
#include <cstdio>

#include "base/shift_jis.h"
#include "base/text_encoding.h"

namespace qn::qnpack {

std::string archiveNameOf(std::string_view diskName, std::string& why) {
    std::string name = utf8ToSjis(diskName);
    // The converter puts a '?' where a character has no Shift-JIS form. 0x3F is never the
    // second byte of a double-byte character, so counting the byte counts those stand-ins.
    if (std::count(name.begin(), name.end(), '?') != std::count(diskName.begin(), diskName.end(), '?')) {
        why = "has characters that Shift-JIS cannot hold";
        return {};
    }
    if (name.size() > kMaxArchiveName) {
        why = "is longer than 255 bytes in Shift-JIS (" + std::to_string(name.size()) + ")";
        return {};
    }
    replaceChar(name, '/', '\\');
    foldPathCaseInPlace(name);
    return name;
}

std::string diskNameOf(std::string_view archiveName, std::string& why) {
    std::string slashed(archiveName);
    replaceChar(slashed, '\\', '/');
    std::string path = sjisToUtf8(slashed);
    bool driveLetter = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (path.empty()) {
        why = "is empty";
        return {};
    }
    if (path[0] == '/' || driveLetter) {
        why = "is an absolute path";
        return {};
    }
    // Checked on the converted path, the one that is written, component by component.
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find('/', start), path.size());
        if (std::string_view(path).substr(start, end - start) == "..") {
            why = "climbs out of the folder with \"..\"";
            return {};
        }
        start = end + 1;
    }
    return path;
}

std::string displayName(std::string_view archiveName) {
    const std::string text = sjisToUtf8(archiveName);
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

}  // namespace qn::qnpack
