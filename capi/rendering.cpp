// Previews through the C interface: the file's defaults, a settings document applied over them when one is
// given, and the session's preview written as RGB rows into the caller's buffer.
#include <string_view>

#include "capi/file_handle.h"
#include "settings/raw_settings.h"
#include "settings/raw_settings_xml.h"
#include "settings/render_options.h"

using namespace tolvex::capi;

extern "C" {

int tolvex_check(const tolvex_file* file) {
    if (!file)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return c_status(file->session.decodability());
}

int tolvex_preview_size(tolvex_file* file, int* width, int* height) {
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (!file || !width || !height)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int { return c_status(file->session.preview_size(*width, *height)); });
}

int tolvex_render_preview(tolvex_file* file, const char* settings_xml, unsigned char* rgb, size_t stride) {
    if (!file || !rgb)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        tolvex::session& s = file->session;
        if (const tolvex::status decoded = s.decode(); !decoded.ok())
            return c_status(decoded);
        tolvex::CRawSettings settings;
        settings.apply_file_defaults(tolvex::file_defaults_of(s.summary()));
        if (settings_xml && FAILED(tolvex::apply_settings_xml(settings, std::string_view(settings_xml))))
            return TOLVEX_STATUS_SETTINGS_REFUSED;
        return c_status(s.render_preview(tolvex::render_options_of(settings), rgb, stride, tolvex::channel_order::rgb));
    });
}

} // extern "C"
