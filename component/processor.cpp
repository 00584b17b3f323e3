// The processor's translations: UTF-16 paths into the session's UTF-8, the settings record into render options
// and back from the open's summary, and the session's statuses into the component's result codes.
#include "component/processor.h"

#include <cstring>
#include <optional>

#include "component/status_codes.h"
#include "engine/core/memory.h"
#include "platform/io/utf16_path.h"
#include "settings/raw_settings.h"
#include "settings/render_options.h"

namespace tolvex {

// Keeps the cause before result_code reduces the status to a bare code. A success clears whatever
// an earlier failure left, so failure_description never pairs an old cause with a later translated
// failure.
HRESULT CRawProcessor::translated(status outcome) {
    failure_cause_ = outcome.ok() ? status_cause::none : outcome.cause;
    return result_code(outcome);
}

const char* CRawProcessor::failure_description() const {
    return cause_message(failure_cause_);
}

HRESULT CRawProcessor::open_and_identify(const char16_t* path, size_t length) {
    // Closing comes before the path is checked, so even a null or unconvertible path ends the
    // previous file.
    file.close();
    std::optional<std::string> name = path ? io::utf16_to_utf8(path, length) : std::nullopt;
    if (!name)
        return translated(status_code::open_file);
    return translated(file.open_file(*name));
}

HRESULT CRawProcessor::decode_and_prepare(CRawSettings* settings) {
    if (!settings)
        return E_POINTER;
    const status decoded = file.decode();
    // Only a successful decode writes defaults; after a failure the caller's settings stay as they
    // were.
    if (decoded.ok())
        settings->apply_file_defaults(file_defaults_of(file.summary()));
    return translated(decoded);
}

HRESULT CRawProcessor::close_file() {
    file.close();
    return 0;
}

HRESULT CRawProcessor::run_preview_stages(CRawSettings& settings, int32_t* columns, int32_t* rows) {
    // Starting from 0 gives the caller a 0 x 0 size when no file is decoded.
    int out_columns = 0, out_rows = 0;
    // Nothing of the settings is touched while there is nothing to render.
    const status ran = file.decoded() ? file.run_preview(render_options_of(settings), out_columns, out_rows)
                                      : status(status_code::file_not_opened);
    *columns = out_columns;
    *rows = out_rows;
    return translated(ran);
}

// Call only after run_preview_stages succeeded, with the file still open: the engine must exist,
// and bytes must hold the size that call reported.
void CRawProcessor::write_preview(uint8_t* bytes) const {
    int columns = 0, rows = 0;
    file.engine()->preview_size(columns, rows);
    // Rows carry no padding: 100 columns make a stride of 300 bytes, as GetPreviewImage sets on
    // its frame.
    file.write_preview(bytes, static_cast<size_t>(columns) * 3, channel_order::bgr);
}

HRESULT CRawProcessor::copy_thumbnail_bytes(owned_buffer<uint8_t[]>* bytes, int32_t* size) const {
    if (!bytes || !size)
        return E_POINTER;
    // Emptied first because S_FALSE passes a FAILED test: GetThumbnailImage goes on with null
    // bytes, which the delivery functions turn into TOLVEX_E_LOAD_THUMBNAIL.
    bytes->reset();
    *size = 0;
    const stored_thumbnail stored = file.thumbnail();
    if (!stored.bytes)
        return S_FALSE;
    auto* copy = static_cast<uint8_t*>(guarded_malloc(stored.size, 1));
    if (!copy)
        return S_FALSE;
    std::memcpy(copy, stored.bytes, stored.size);
    bytes->reset(copy);
    *size = static_cast<int32_t>(stored.size);
    return S_OK;
}

} // namespace tolvex
