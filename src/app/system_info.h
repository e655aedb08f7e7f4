// The system information report of start-up: the machine's figures, sound devices, monitors and
// display modes as trace lines, for whoever installed a trace sink.
#pragma once

namespace qn {

// Deletes a stale "info.txt" in the current folder, then traces the report.
void writeSystemInfo();

}  // namespace qn
