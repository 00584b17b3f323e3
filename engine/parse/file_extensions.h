// The file-name extensions of the formats identification reads, for faces that pick camera files out of
// folders (the command's -r, the desktop's file types). One list, kept beside the readers it follows.
#pragma once

#include <span>
#include <string_view>

namespace tolvex {

// Lower case, without the dot.
std::span<const std::string_view> camera_file_extensions();

// True when extension (without the dot, any case) is one of them.
bool is_camera_file_extension(std::string_view extension);

} // namespace tolvex
