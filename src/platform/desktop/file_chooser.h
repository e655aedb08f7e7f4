// The desktop's own dialogs for choosing where to save a file, or a folder: the file-chooser
// portal over D-Bus where the desktop offers one, else zenity or kdialog, else none at all.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace qn {

enum class ChooserAnswer { Chosen, Cancelled, Unavailable };

// Through org.freedesktop.portal.FileChooser on the session bus, waiting for the player's
// answer. Unavailable when there is no session bus or no portal on it.
ChooserAnswer chooseWithPortal(const FileDialogRequest& request, std::string* path);

// The command lines that show the dialog with zenity and with kdialog; each prints the chosen
// path and ends with 0, or ends otherwise when cancelled.
std::vector<std::string> zenityCommand(const FileDialogRequest& request);
std::vector<std::string> kdialogCommand(const FileDialogRequest& request);

// The portal, else zenity, else kdialog (started as programs, without a shell); with none of
// them, one message on standard error and the dialog counts as cancelled. True with the path.
bool chooseOnDesktop(const FileDialogRequest& request, std::string* path);

// The local path a "file://" URI names, its %XX escapes decoded; empty for any other URI.
std::string pathOfFileUri(const std::string& uri);

}  // namespace qn
