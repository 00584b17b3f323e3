// Files that were written although their input is damaged: how much of its data a cut-short file held, as the
// component reports it, and the warning and exit status the command gives such a file.
#pragma once

#include <string>

#include "cli/batch.h"
#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

// The share the component reports under name ("DataPresent" for the open file's raw data, "ThumbnailDataPresent"
// for the last thumbnail it delivered): 1 for complete data, and when the component does not say.
double component_share(ITolvex3& object, const char16_t* name);

// "59 % present", in whole per cent.
std::string share_text(double share);
// "image data cut short: 59 % present", what names the data.
std::string cut_short_text(const char* what, double share);

// The outcome of a file whose output was written: success when the share is complete, otherwise written but
// damaged, with the warning.
file_outcome written_outcome(const char* what, double share);

} // namespace tolvex::cli
