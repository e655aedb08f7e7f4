// The commands that create, change, delete and query tasks, and the script list query.
#pragma once

namespace qn {

int taskCommand();        // 95
int taskDeleteCommand();  // 96
int taskQueryCommand();   // 97
int scriptListCommand();  // 94

}  // namespace qn
