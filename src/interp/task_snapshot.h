// The task snapshot: a task's position in its script and its three stacks written as a text, so
// that a save system can keep it in a text variable and restore the task later. Numbers are
// written as letters, one per 4-bit nibble ('a' + nibble, most significant first). Parameters
// and return values are not kept.
#pragma once

#include <string>

#include "interp/script_context.h"

namespace qn {

std::string writeTaskSnapshot(ScriptContext& context);

// Restores `context` from `snapshot`. False after reporting DamagedData (not a snapshot, or cut
// short) or NoSuchScript (its script is not in the script list; `commandName` names the command).
bool restoreTaskSnapshot(ScriptContext& context, const char* snapshot, size_t length, const char* commandName);

}  // namespace qn
