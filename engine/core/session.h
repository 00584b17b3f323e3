// The engine's front door: one session opens one file (a path or bytes in memory), identifies it, decodes it when
// a picture is first asked for, and renders previews into a caller's buffer. Every face is built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/description.h"
#include "engine/core/engine.h"
#include "engine/core/status.h"
#include "engine/core/thread_pool.h"

namespace tolvex {

// How a preview is rendered: the choices a settings record holds, as plain values. Default-constructed
// options render the file as it opened.
struct render_options {
    bool camera_wb = false;
    bool auto_wb = false;
    // With auto_wb: the box (x, y, width, height) the automatic balance looks at.
    bool gray_box_use = false;
    int32_t gray_box[4] = {};
    // Multipliers R, G1, B (the fourth is not used).
    bool custom_wb_use = false;
    float custom_wb[4] = {};
    bool temperature_use = false;
    float temperature = 0; // kelvin
    float green = 0;
    bool darkness_use = false;
    int32_t darkness_level = 0;
    bool saturation_use = false;
    int32_t saturation_level = 0;
    // Negative denoise, highlight and median values count as 0.
    bool denoise_use = false;
    float denoise = 0;
    bool highlight_use = false;
    int32_t highlight_mode = 0;
    bool brightness_use = false;
    float brightness = 1.0f;
    bool median_use = false;
    int32_t median_passes = 0;
    bool no_auto_brighten = false;
    bool aberration_use = false;
    float aberration_red = 0, aberration_blue = 0;
};

// What an open learned about the file's colour and levels; every preview starts from it.
struct open_summary {
    // Levels as assembly left them (what a settings record offers) and after the open's white balance.
    uint32_t assembled_black = 0, assembled_white = 0;
    uint32_t black_level = 0, white_level = 0;
    // Row c maps linear sRGB to camera channel c.
    double rgb_to_camera[4][3] = {};
    // Camera multipliers of the open's white balance divided by their smallest; the fourth is 0 for three colours.
    float default_multipliers[4] = {};
    float camera_to_rgb[3][4] = {};
    uint16_t fuji_diagonal_width = 0;
    int32_t colors = 0;
    // The visible image before any orientation, and the colour temperature the multipliers describe.
    int32_t width = 0, height = 0;
    float temperature = 0, green = 0;
};

enum class thumbnail_kind : uint8_t { none, jpeg, ppm };

// The embedded preview as stored in the file; the bytes belong to the session.
struct stored_thumbnail {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    thumbnail_kind kind = thumbnail_kind::none;
    // The share of the stored preview the file held: less than 1 when the file ends inside a PPM preview's
    // rows (the rest reads as zeros). A JPEG stream keeps only what the file holds; its decoder tells how much
    // of the picture that was.
    double data_present = 1;
};

enum class channel_order : uint8_t { rgb, bgr };

// Choices a host makes once for a session.
struct session_options {
    // After an open that fails once the file was read, keep the engine as identification left it, so that what
    // the parsers found can still be shown (failed_engine()).
    bool keep_failed_engine = false;
    // Threads one file's decoding and previews may use, the caller's included: 0 one for every processor,
    // 1 the calling thread only. Results are the same for every count.
    unsigned threads = 1;
    // For hosts that open file after file on one thread: the thread keeps the last large buffer it frees for the
    // next file instead of handing it back (memory that stays held between files).
    bool reuse_buffers = false;
};

class session {
  public:
    explicit session(session_options options = {});
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Identifies the file and copies out its embedded preview; the samples are decoded when first needed.
    // Whatever was open before is closed first; a failure leaves the session closed.
    status open_file(const std::string& utf8_path);
    // The same over bytes in memory, which must stay valid and unchanged until the session is closed.
    status open_memory(const void* bytes, size_t size);
    void close();
    bool is_open() const { return engine_ != nullptr; }

    // Engines live in the guarded allocator like every other large block, so an open can fail for want of memory.
    struct engine_deleter {
        void operator()(c_tolvex_core* engine) const;
    };
    using engine_ptr = std::unique_ptr<c_tolvex_core, engine_deleter>;
    // A fresh engine with its construction defaults; null when it cannot be had.
    static engine_ptr make_engine();
    // Continues an open from an engine whose file other code has identified (tests and tools that set up the
    // engine by hand): the thumbnail copied out and the working geometry settled, as after open_file.
    void open_identified(engine_ptr engine);
    // Continues from an engine whose working image other code has prepared: backup (backup_bytes long) is what
    // every preview starts from and summary what the open learned, as after a successful decode().
    void open_prepared(engine_ptr engine, owned_buffer<working_pixel[]> backup, size_t backup_bytes,
                       const open_summary& summary);

    // Changes the thread count for what follows (as session_options::threads); the threads of the old count
    // end first.
    void set_threads(unsigned threads);
    unsigned threads() const { return pool_->threads(); }
    // As session_options::reuse_buffers, for the thread that calls this session from now on.
    void set_reuse_buffers(bool reuse);

    // Decodes the samples and prepares the working image every preview starts from (once; later calls give
    // the first one's status). Nothing reads the file afterwards.
    status decode();
    bool decoded() const { return backup_ != nullptr; }
    // Without decoding: what decode() would refuse before reading a sample (a frame without photosites, image
    // data that starts past the end of the file, a frame the file cannot hold), else ok; once decode() has
    // run, its status.
    status decodability() const;
    // Only the decoding part, for inspection: the decoder's frame (or full-colour image) stays in engine().
    status decode_samples();

    // What decode_samples() left, before decode() turns it into the working image: the decoder's stored frame
    // (one sample per photosite), or the full-colour image of a decoder that writes pixels (four samples
    // each), as many whole rows as its buffer holds; empty when neither is there.
    struct decoder_output {
        const uint16_t* samples = nullptr;
        uint32_t width = 0, height = 0;
        int channels = 0; // 1 or 4; 0 when empty
    };
    decoder_output decoder_samples() const;

    // Valid once decode() succeeded.
    const open_summary& summary() const { return summary_; }
    // The share of the frame's data the file held, once the samples were decoded: 1 for a complete file,
    // less for one cut short (what is missing decoded as filler). 1 before any decoding.
    double data_present() const { return data_present_; }

    // Runs the preview stages for options and gives the upright preview's size; write_preview then writes it.
    status run_preview(const render_options& options, int& columns, int& rows);
    // rows of columns pixels of three bytes in the given order, stride bytes apart, after run_preview succeeded.
    void write_preview(uint8_t* out, size_t stride, channel_order order) const;
    // Both: out holds preview_size's rows at stride (at least columns x 3).
    status render_preview(const render_options& options, uint8_t* out, size_t stride, channel_order order);
    // The upright preview's size, decoding first when needed.
    status preview_size(int& columns, int& rows);

    // What identification found, with the stored thumbnail's size and the preview's: exact once decoded, and
    // before that as identification foresees it, which differs only where a calibration crops the picture.
    file_description describe() const;

    stored_thumbnail thumbnail() const;
    // The TIFF directories the parsers entered.
    const std::vector<ifd_record>& ifd_records() const;

    // The engine itself, for inspection; null while closed.
    c_tolvex_core* engine() { return engine_.get(); }
    const c_tolvex_core* engine() const { return engine_.get(); }
    // With keep_failed_engine: after an open that failed once the file was read, the engine as identification
    // left it; null otherwise.
    const c_tolvex_core* failed_engine() const { return failed_engine_.get(); }
    // The working image every preview starts from (image_height x image_width pixels), null before decode().
    const working_pixel* backup() const { return backup_.get(); }
    size_t backup_bytes() const { return backup_bytes_; }

  private:
    // What one open may allocate: a frame no larger than the file's bytes can describe in the decoder's
    // coding, and all of the open's buffers together under the allocator's ceiling.
    struct allocation_budget {
        uint64_t frame_limit = 0;
        uint64_t ceiling = 0;
        uint64_t committed = 0;
        bool admits(uint64_t units, uint64_t bytes) const;
    };

    session_options options_;
    // Behind a pointer so that a new count can replace it; never null.
    std::unique_ptr<thread_pool> pool_;
    status identify();
    status decode_samples(allocation_budget& budget);
    status prepare();
    status preview_stages(const render_options& options, int& columns, int& rows);
    void preview_multipliers(const render_options& options, float m[4]) const;
    void extract_thumbnail();
    void settle_geometry();
    void release_working_buffers();
    void release_open_buffers();

    engine_ptr engine_;
    engine_ptr failed_engine_;
    owned_buffer<working_pixel[]> backup_;
    size_t backup_bytes_ = 0;
    open_summary summary_;
    bool decode_tried_ = false;
    status decode_status_;
    double data_present_ = 1;
    owned_buffer<uint8_t[]> thumbnail_bytes_;
    size_t thumbnail_size_ = 0;
    thumbnail_kind thumbnail_kind_ = thumbnail_kind::none;
    double thumbnail_present_ = 1;
    // The preview's 8-bit table, kept so that repeated previews allocate nothing for it.
    std::unique_ptr<uint8_t[]> preview_table_;
    // The last preview's bytes are converted as they are written, from the backup, with these channels.
    bool streamed_ = false;
    int streamed_channels_ = 0;
};

} // namespace tolvex
