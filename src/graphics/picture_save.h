// Saving a layer's picture as an image file for the file command.
#pragma once

#include <string>

#include "resource/file_commands.h"

namespace qn {

// The file command's picture step: the layer named by the running command's arguments is saved
// to `file`. A missing layer reports NoSuchItem; an encoder or file that fails shows its message box.
// 0, or -1 after a report.
int saveLayerPicture(int pathArgument, int numberArgument, const std::string& file, PictureFormat format, int setting);

// Lets the file command save pictures.
void installPictureSaving();

}  // namespace qn
