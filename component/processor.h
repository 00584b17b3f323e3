// The processor: the part of the component object that holds the engine session of the open file and
// translates between the component's vocabulary (UTF-16 paths, the settings record, result codes) and the session's.
#pragma once

#include <cstdint>

#include "engine/core/session.h"
#include "tolvex3/types.h"

namespace tolvex {

struct CRawSettings;

class CRawProcessor {
  public:
    // Component hosts get one thread for every processor unless they ask otherwise.
    CRawProcessor() : file(session_options{false, 0}) {}
    ~CRawProcessor() { close_file(); }
    CRawProcessor(const CRawProcessor&) = delete;
    CRawProcessor& operator=(const CRawProcessor&) = delete;

    // First half of an open: the file at path (UTF-16, length units; null fails to open) identified, its
    // thumbnail copied out and its working size and orientation settled.
    HRESULT open_and_identify(const char16_t* path, size_t length);
    // Second half of an open: decodes the samples, builds the white-balanced working image and its backup,
    // and writes the file's defaults into settings. A failure leaves the engine with what the step left until
    // the next close.
    HRESULT decode_and_prepare(CRawSettings* settings);
    // Releases the engine with its file and buffers, the backup and the thumbnail. Always 0.
    HRESULT close_file();
    // One preview in two halves, so that the bytes can go straight into a frame: the preview stages for the
    // settings, giving the preview's size (negative denoise, highlight and median values in settings are first
    // set to 0), then the oriented blue-green-red bytes (*columns x *rows x 3, packed) written to bytes.
    HRESULT run_preview_stages(CRawSettings& settings, int32_t* columns, int32_t* rows);
    void write_preview(uint8_t* bytes) const;
    // A copy of the stored thumbnail that the caller owns: S_FALSE with empty outputs when there is none or the
    // copy cannot be allocated, E_POINTER without both outputs.
    HRESULT copy_thumbnail_bytes(owned_buffer<uint8_t[]>* bytes, int32_t* size) const;
    bool thumbnail_is_ppm() const { return file.thumbnail().kind == thumbnail_kind::ppm; }
    // Why the last of the calls above failed, in words that say more than its result code's message; null
    // when nothing more is known.
    const char* failure_description() const;

    session file;

  private:
    HRESULT translated(status outcome);
    status_cause failure_cause_ = status_cause::none;
};

} // namespace tolvex
