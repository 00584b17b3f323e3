// The thumbnailer's output: an 8-bit RGB PNG file, as thumbnail managers read it back.
#pragma once

#include <string>

#include "desktop/sized_picture.h"

namespace tolvex::desktop {

// Writes picture to path, replacing what was there; on failure nothing is left under path and error says why.
bool write_png_file(const std::string& path, const rgb_picture& picture, std::string& error);

} // namespace tolvex::desktop
