// The variable utility command (number <-> text conversion, text cutting, width and letter case
// changes, resizing one-dimensional arrays and inserting or removing their elements, resetting
// global variables) and the variable query command (a variable's type, the kind of a text's
// first character).
#pragma once

namespace qn {

int variableUtilityCommand();
int variableQueryCommand();

}  // namespace qn
