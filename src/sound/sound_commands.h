// The script commands of sound: set a sound, delete a sound, read a sound's state. They turn
// their arguments into sound queue operations and wait for the ones the script relies on.
#pragma once

namespace qn {

int setSoundCommand();
int deleteSoundCommand();
int readSoundCommand();
void bindSoundCommands();

}  // namespace qn
