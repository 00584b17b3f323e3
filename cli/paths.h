// Names of the outputs the commands write by default, derived from their input's path.
#pragma once

#include <string>

namespace tolvex::cli {

// "a/b/IMG_1.CR2" -> "IMG_1": the file name without its last extension.
std::string stem_of(const std::string& path);
// "a/b/IMG_1.CR2" -> "a/b/": the folder part with its slash, empty for a bare name.
std::string directory_of(const std::string& path);

} // namespace tolvex::cli
