// Between the settings record and the engine session: the render options a record asks for, and the file's
// defaults a record takes from an open. Both the component and the C interface translate through here.
#pragma once

#include "engine/core/session.h"
#include "settings/raw_settings.h"

namespace tolvex {

// The options of a preview rendered with settings. Negative denoise, highlight and median values in use are
// stored back into settings as 0 first, so that the settings document shows what the preview used.
render_options render_options_of(CRawSettings& settings);

// What a record rewrites from a successful open.
file_defaults file_defaults_of(const open_summary& summary);

} // namespace tolvex
