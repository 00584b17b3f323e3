// The processor: the part of the component object that owns the engine of the open file, runs the open, and
// keeps what previews and thumbnails need after the file itself is closed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/engine.h"
#include "tolvex3/types.h"

namespace tolvex {

struct CRawSettings;

// Engines come from the guarded allocator like every other large block, so an open can fail for want of memory.
struct engine_deleter {
    void operator()(c_tolvex_core* engine) const;
};
using engine_ptr = std::unique_ptr<c_tolvex_core, engine_deleter>;

class CRawProcessor {
  public:
    CRawProcessor() = default;
    ~CRawProcessor() { close_file(); }
    CRawProcessor(const CRawProcessor&) = delete;
    CRawProcessor& operator=(const CRawProcessor&) = delete;

    // First half of an open: a fresh engine over the file at path (UTF-16, length units; null fails to open),
    // identified, its thumbnail copied out and its working size and orientation settled.
    HRESULT open_and_identify(const char16_t* path, size_t length);
    // Second half of an open (component/decode_and_prepare.cpp): decodes the samples, builds the
    // white-balanced working image and its backup, and writes the file's defaults into settings.
    // Never throws; a failure leaves the engine with what the step left until the next close.
    HRESULT decode_and_prepare(CRawSettings* settings);
    // The decoding part of decode_and_prepare, for callers that look at the samples before assembly: the
    // decoder's buffers (under the same limits), the decoder with the Phase One correction that needs the file,
    // the file closed and the working size recomputed. Never throws.
    HRESULT decode_samples();
    // Releases the engine with its file and buffers, the backup and the thumbnail. Always 0.
    HRESULT close_file();
    // One preview (component/preview.cpp): a fresh working image from the backup, the settings applied, the
    // preview stages run, and *columns x *rows x 3 blue-green-red bytes in the recorded orientation, which the
    // caller owns. Negative denoise, highlight and median values in settings are set to 0. Never throws.
    HRESULT render_preview(CRawSettings& settings, owned_buffer<uint8_t[]>* bytes, int32_t* columns, int32_t* rows);
    // The same in two halves, so that the bytes can go straight into a frame: everything up to the 8-bit table,
    // giving the preview's size, then the oriented bytes (*columns x *rows x 3) written to bytes.
    HRESULT run_preview_stages(CRawSettings& settings, int32_t* columns, int32_t* rows);
    void write_preview(uint8_t* bytes) const;
    // A copy of the stored thumbnail that the caller owns: S_FALSE with empty outputs when there is none or the
    // copy cannot be allocated, E_POINTER without both outputs.
    HRESULT copy_thumbnail_bytes(owned_buffer<uint8_t[]>* bytes, int32_t* size) const;

    // Thumbnail copied out at open (thumbnail_size bytes); null when the file has none.
    owned_buffer<uint8_t[]> thumbnail_bytes;
    int32_t thumbnail_size = 0;
    bool thumbnail_is_ppm = false;

    engine_ptr engine;

    // The working image as the open left it; every preview starts from a copy.
    owned_buffer<working_pixel[]> backup_image;
    int32_t backup_bytes = 0;
    uint32_t open_white_level = 0, open_black_level = 0;
    // Row c maps linear sRGB to camera channel c.
    double rgb_to_camera[4][3] = {};
    // Camera multipliers of the open's white balance divided by their smallest; the fourth is 0 for three colours.
    float default_multipliers[4] = {};
    float open_camera_to_rgb[3][4] = {};
    uint16_t open_fuji_diagonal_width = 0;
    int32_t open_colors = 0;

    // The steps of an open that follow identification and thumbnail extraction: odd Kodak YCbCr sizes rounded up,
    // the working-image size, and rotations in degrees turned into flip codes.
    void settle_geometry();

  private:
    // What one open may allocate: a frame no larger than the file's bytes can describe in the decoder's
    // coding, and all of the open's buffers together under the allocator's ceiling.
    struct allocation_budget {
        uint64_t frame_limit = 0;
        uint64_t ceiling = 0;
        uint64_t committed = 0;
        bool admits(uint64_t units, uint64_t bytes) const;
    };
    HRESULT decode_samples(allocation_budget& budget);
    HRESULT decode_and_prepare_steps(CRawSettings& settings);
    HRESULT preview_stages(CRawSettings& settings, int32_t* columns, int32_t* rows);
    // The white-balance multipliers a preview hands the highlight stages.
    void preview_multipliers(const CRawSettings& settings, float m[4]) const;
    // The preview's 8-bit table, kept here so that repeated previews allocate nothing for it.
    uint8_t preview_table[0x10000] = {};
    // Frees the engine's working image and maker block and the backup, with their sizes; the frame
    // stays, as after a failed decoder.
    void release_working_buffers();
    // The same and the frame.
    void release_open_buffers();
    // Copies the embedded preview out of the file, leaving the file position as identification left it.
    void extract_thumbnail();
    void release_thumbnail();
};

} // namespace tolvex
