// The naming rules shared by the four trees: how a name given to a command becomes a path
// below a tree's root.
#include <cstdint>

#include "base/shift_jis.h"
#include "interp/errors.h"
#include "interp/task_tree.h"

namespace qn {

namespace {

// '.', '/', ':' and ' ' are below 0x40, so no trail byte can be taken for them; the walks
// below still step over double-byte characters whole, as every scan of a text does.
bool containsPathCharacter(std::string_view name) {
    for (size_t i = 0; i < name.size(); i += charLength(name, i)) {
        const char c = name[i];
        if (c == '.' || c == '/' || c == ':') return true;
    }
    return false;
}

// Drops the last component of `path`, which ends with its '/' ("a/b/" -> "a/").
void dropLastComponent(std::string& path) {
    path.pop_back();
    const size_t slash = findLastChar(path, '/');
    path.resize(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

ResolvedPath resolvePath(std::string_view name, std::string_view currentPath, bool allowSpaces) {
    ResolvedPath result;
    if (!containsPathCharacter(name)) {
        if (!currentPath.empty()) {
            result.path.assign(currentPath);
            result.path += '/';
        }
        result.path.append(name);
        result.ok = true;
        return result;
    }

    std::string working;
    if (name.front() == ':') {
        name.remove_prefix(1);
        if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    } else {
        if (!name.empty() && name.front() == '/') name.remove_prefix(1);
        if (!currentPath.empty()) {
            working.assign(currentPath);
            working += '/';
        }
    }
    working.append(name);

    std::string& out = result.path;
    size_t start = 0;
    while (start <= working.size()) {
        size_t end = findChar(working, '/', start);
        const bool slashFollows = end != std::string::npos;
        if (!slashFollows) end = working.size();
        const std::string_view component(working.data() + start, end - start);
        if (slashFollows && component == ".") {
            // "./" names the folder it is in: nothing to add.
        } else if (slashFollows && component == "..") {
            if (!out.empty()) dropLastComponent(out);
        } else {
            if (!allowSpaces && findChar(component, ' ') != std::string_view::npos) {
                reportError(ErrorCode::SpaceInName, Severity::Stop, working.c_str());
                result.path.clear();
                return result;
            }
            out.append(component);
            if (slashFollows) out += '/';
        }
        if (!slashFollows) break;
        start = end + 1;
    }

    if (!out.empty() && out.back() == '/') {
        out.pop_back();
        result.isGroup = true;
    }
    result.ok = true;
    return result;
}

}  // namespace qn
