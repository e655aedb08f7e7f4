// Slot 78: a registry value read as text from the registry store.
#include <string>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"

namespace qn {

namespace {

using namespace file_arguments;

constexpr size_t kValueBytes = 1024;

// Each root ends in a backslash, so a key must name a subkey below one of them. The match is
// case-sensitive, and a key under no root leaves the variable untouched.
constexpr std::string_view kRootKeys[] = {
    "HKEY_CLASSES_ROOT\\",     "HKEY_CURRENT_USER\\",   "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\",
};

// The value's data as a text: up to its first zero byte, at most 1024 bytes (never half a
// double-byte character).
std::string valueText(const std::string& data) {
    // With no zero byte, find gives npos and the whole data is taken.
    const std::string sjis = utf8ToSjis(std::string_view(data).substr(0, data.find('\0')));
    size_t end = 0;
    // Walks whole characters. With 1023 bytes followed by a double-byte character, next is 1025,
    // so the text stops at 1023.
    while (end < sjis.size()) {
        const size_t next = end + charLength(sjis, end);
        if (next > kValueBytes) break;
        end = next;
    }
    return sjis.substr(0, end);
}

}  // namespace

int registryGetCommand() {
    if (decodeArguments(command::kRegistryGet) != 0) return -1;
    std::string key(text(command::registry_get::kKey));
    replaceChar(key, '/', '\\');
    const std::string_view* root = nullptr;
    for (const std::string_view& candidate : kRootKeys) {
        if (std::string_view(key).starts_with(candidate)) root = &candidate;
    }
    if (!root) return 0;

    const Result target = result(command::registry_get::kVar);
    const bool textResult = target.variable < variables.count && variables[target.variable].type == kTypeText;
    std::string data;
    // The root is passed without its backslash and the subkey is what follows it, both as UTF-8.
    // An absent value name is passed as an empty string.
    const bool read = readRegistryValue(
        std::string(root->substr(0, root->size() - 1)), sjisToUtf8(std::string_view(key).substr(root->size())),
        given(command::registry_get::kValueName) ? sjisToUtf8(text(command::registry_get::kValueName)) : std::string{},
        &data);
    int stored = 0;
    // A text variable gets the value, or an empty text on failure. A number variable gets 0 only
    // on failure and is otherwise left as it was.
    if (textResult) {
        const std::string value = read ? valueText(data) : std::string{};
        stored = setTextElement(target.variable, target.element, value.data(), static_cast<uint32_t>(value.size()));
    } else if (!read) {
        stored = setIntElement(target.variable, target.element, 0);
    }
    return stored == 0 ? 0 : -1;
}

}  // namespace qn
