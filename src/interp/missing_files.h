// Development mode: a picture or sound file that a command names but no source holds is
// reported on standard error, once per file, with the script file and line of the command.
// Players get only what the engine gives them in its place: a blank layer, or silence.
#pragma once

namespace qn {

// `kind` says what the file was for ("picture", "sound"); `name` is the name the command gave
// (Shift-JIS). Does nothing outside development mode.
void warnMissingFile(const char* kind, const char* name);
// Forgets the files already reported (tests).
void forgetMissingFiles();

}  // namespace qn
