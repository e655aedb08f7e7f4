// System utility services that clean up the registry: a value of the player's, then its key; a
// value or a key of the machine's.
#include "app/system_utility_command.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "platform/platform.h"

namespace qn {

namespace {

constexpr char kCurrentUser[] = "HKEY_CURRENT_USER";
constexpr char kLocalMachine[] = "HKEY_LOCAL_MACHINE";

// A key path of the script's, '/' or '\\' separated, as the registry store takes it.
std::string keyPath(std::string_view text) {
    std::string key(text);
    replaceChar(key, '/', '\\');
    return sjisToUtf8(key);
}

// 33: the value goes, and when it did, its key.
int deleteUserValueAndKey(const UtilityCall& call) {
    const std::string key = keyPath(call.text1);
    if (deleteRegistryValue(kCurrentUser, key, sjisToUtf8(call.text2))) deleteRegistryKey(kCurrentUser, key);
    return 0;
}

int deleteMachineValue(const UtilityCall& call) {
    deleteRegistryValue(kLocalMachine, keyPath(call.text1), sjisToUtf8(call.text2));
    return 0;
}

int deleteMachineKey(const UtilityCall& call) {
    deleteRegistryKey(kLocalMachine, keyPath(call.text1));
    return 0;
}

constexpr UtilityEntry kRegistryServices[] = {
    {33, deleteUserValueAndKey},
    {36, deleteMachineValue},
    {37, deleteMachineKey},
};

}  // namespace

std::span<const UtilityEntry> registryUtilityServices() { return kRegistryServices; }

}  // namespace qn
