// The variable definitions compiled into qnbin/qnv.qbn: which variables exist from the start,
// with their group, type, sizes and initial values. The file stays in memory and is read again
// at every initialisation.
#pragma once

#include <string>

namespace qn {

struct VariableDefinitions {
    std::string file;
    void reset() { file.clear(); }
};

extern VariableDefinitions variableDefinitions;

// Reads qnv.qbn through the file pipeline; 0, or -1 after a report.
int loadVariableDefinitions();

// Key -1: initialises every global variable (scope 1 or 3); key S: the script-local variables
// of script S (scope 2), after the script is loaded. 0, or -1 after a report (a variable number
// beyond the table reports VariableNumberBeyondCount; a damaged record FileUnreadable).
int initVariables(int key);

// Resets the global variables of scope 1 whose type and group the switches select (the
// variable utility command): `selected[type - 1][group - 1]`.
int resetGlobalVariables(const bool selected[3][4]);

}  // namespace qn
