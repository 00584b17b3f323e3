// The command's words for cut-short inputs: the share in whole per cent, but never "100 %" for a file that lacks
// anything nor "0 %" for one that holds a sliver.
#include "cli/data_present.h"

#include <cmath>
#include <cstdio>

#include "tolvex3/com_ptr.h"
#include "tolvex3/runtime.h"

namespace tolvex::cli {

double component_share(ITolvex3& object, const char16_t* name) {
    tolvex3::unique_bstr parameter(name);
    VARIANT value{};
    VariantInit(&value);
    if (FAILED(object.GetAdditionalParam(parameter.get(), &value)) || value.vt != VT_R8)
        return 1;
    return value.dblVal;
}

std::string share_text(double share) {
    const double percent = std::round(share * 100);
    if (share < 0.01)
        return "less than 1 % present";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %% present", std::fmin(percent, share < 1 ? 99 : 100));
    return text;
}

std::string cut_short_text(const char* what, double share) {
    return std::string(what) + " cut short: " + share_text(share);
}

file_outcome written_outcome(const char* what, double share) {
    if (!(share < 1))
        return {};
    return {exit_status::damaged_input, cut_short_text(what, share)};
}

} // namespace tolvex::cli
