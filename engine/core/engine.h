// The engine object: everything one opened RAW file is, from identification to the working image.
// Every parser, decoder and pipeline stage is a member routine and talks to the others only through these fields.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/routine_slots.h"
#include "engine/core/status.h"
#include "engine/pipeline/colour_routines.h"
#include "platform/io/input_stream.h"

namespace tolvex {

class thread_pool;

// One directory a parser entered, as the metadata interface lists it.
struct ifd_record {
    uint16_t tag = 0;
    uint32_t base = 0;
    uint32_t offset = 0;
};

// What the TIFF parser keeps of each image directory it walked.
struct tiff_directory {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_sample = 0;
    int32_t compression = 0;
    int32_t photometric = 0;
    int32_t data_offset = 0;
    int32_t orientation = 0;
    int32_t samples = 0;
    int32_t byte_count = 0;
    int32_t tile_width = 0;
    int32_t tile_length = 0;
};

// One directory entry as read_entry_header leaves it: the file then stands at the entry's value.
// The tag is 32 bits wide because the maker-note reader prefixes the tags of a nested directory.
struct tiff_entry {
    uint32_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    int64_t next = 0;
};

// Working values of one directory or maker note while it is parsed (engine/parse/tiff_working_values.h).
struct tiff_directory_values;
struct maker_note_values;

// Header values of a Phase One file that its decoder and sensor correction read.
struct phase_one_record {
    uint32_t format = 0;
    uint32_t key_offset = 0;
    uint32_t black = 0;
    uint32_t black_offset = 0;
    uint32_t split_column = 0;
    uint32_t tag_21a = 0;
    float tag_210 = 0;
};

// A node of the X3F difference-code tree; a node without branch[0] is a leaf.
struct foveon_tree_node {
    foveon_tree_node* branch[2] = {nullptr, nullptr};
    int32_t leaf = 0;
};

struct free_deleter {
    void operator()(void* pointer) const { guarded_free(pointer); }
};
// A buffer from the guarded allocator (engine/core/memory.h), released through it.
template <class T> using owned_buffer = std::unique_ptr<T, free_deleter>;

using working_pixel = uint16_t[4];

// The state of one lossless-JPEG stream while it is read; releasing it frees its tables and rows.
struct ljpeg_descriptor {
    int32_t precision = 0;
    int32_t line_count = 0;
    int32_t line_width = 0;
    int32_t components = 0;
    int32_t subsampling = 0;
    int32_t predictor = 0;
    int32_t restart_interval = 0;
    int32_t dc_predictors[6] = {};
    // Component c decodes with tables[c] (a built table: entry 0 is its peek width).
    const uint16_t* tables[6] = {};
    owned_buffer<uint16_t[]> owned_tables[4];
    owned_buffer<uint16_t[]> row_buffer;
    // For speed only: per component, a lookup of the next few bits that gives a short code together
    // with its difference (engine/decode/lossless_jpeg.cpp describes the entries).
    const int32_t* quick_tables[6] = {};
    owned_buffer<int32_t[]> owned_quick_tables;
};

// Where one lossless-JPEG stream is being read: its file and the state of its bit reader. An engine reads its
// streams through its own fields; a decoder that reads several streams side by side gives each a cursor of its
// own over the same bytes.
struct ljpeg_cursor {
    io::input_stream* file = nullptr;
    uint32_t bit_buffer = 0;
    int32_t bit_count = 0;
    int32_t marker_flag = 0;
    int32_t jpeg_stuffing = 0;
    int32_t data_error = 0;
    uint32_t dng_version = 0;
};

// The code tables of one CRW set: the first code of every block, and all its later codes.
struct crw_code_tables {
    owned_buffer<uint16_t[]> first_code;
    owned_buffer<uint16_t[]> later_code;
};

struct foveon_calibration;

class c_tolvex_core {
  public:
    // Thrown with the status of a computation that cannot go on; the session turns it into its result.
    struct c_tolvex_internal_exception {
        status_code code;
    };

    c_tolvex_core();
    ~c_tolvex_core();
    c_tolvex_core(const c_tolvex_core&) = delete;
    c_tolvex_core& operator=(const c_tolvex_core&) = delete;

    using decoder_routine = void (c_tolvex_core::*)();
    // Fills bytes (from the guarded allocator) and length with the thumbnail; the result tells its form.
    using extractor_routine = int (c_tolvex_core::*)(owned_buffer<uint8_t[]>& bytes, uint32_t& length);

    // ---- Failure signals and slots (engine/core/engine.cpp, engine/decode/decoder_table.cpp,
    //      engine/thumbnail/extractor_table.cpp) ----

    // Records that the input is damaged; decoding always goes on.
    void signal_data_error();
    // Throws RawMemException carrying text when pointer is null; every caller passes "memory error".
    static void fail_memory(const void* pointer, const char* text);
    // The member routine a slot names, or null when that routine is not part of this build.
    static decoder_routine decoder_routine_of(decoder_id id);
    static extractor_routine extractor_routine_of(extractor_id id);
    // Releases file and buffers in the order the processor's close uses.
    void release_resources();

    // ---- The decoder's frame ----
    // Decoders may run up to seven rows past the frame's height, so the frame they write has spare rows.
    static constexpr uint32_t frame_spare_rows = 7;
    uint64_t frame_rows() const { return uint64_t{raw_height} + frame_spare_rows; }
    uint64_t frame_samples() const { return frame_rows() * raw_width; }
    // A zeroed raw_image of frame_samples() from the guarded allocator; false (and no frame) when refused.
    bool allocate_frame();

    // ---- File primitives and byte order (engine/core/byte_order.cpp) ----

    uint16_t read_u16();
    uint32_t read_u32();
    uint32_t sread_u32(const uint8_t* bytes) const;
    uint32_t read_uint(int type);
    double read_real(int type);
    void read_u16_array(uint16_t* buffer, uint32_t count);
    int cfa_color(int row, int col) const;
    // Position of the first occurrence of needle in haystack, or -1.
    static int64_t find_bytes(const uint8_t* haystack, uint64_t haystack_length, const uint8_t* needle,
                              uint64_t needle_length);
    static bool host_is_big_endian();
    // Single byte reads, seeks and positions of `file`, C-runtime style (get_byte gives -1 at the end).
    int get_byte() { return file->get_byte(); }
    int seek_file(int64_t offset, io::seek_origin origin = io::seek_origin::start) {
        return file->seek(offset, origin);
    }
    int64_t tell_file() const { return file->tell(); }
    size_t read_bytes(void* destination, size_t item_size, size_t count) {
        return file->read(destination, item_size, count);
    }

    // ---- Bit readers and Huffman tables (engine/core/bit_readers.h, engine/core/huffman.cpp) ----
    // The readers are inline for speed: a file that calls them includes engine/core/bit_readers.h.

    // n = -1 resets, n = 0 reads nothing, 1 ... 25 reads n bits or, with a table, one code.
    inline uint32_t read_bits_huffman(int n, const uint16_t* table);
    inline uint32_t read_bits(int n);
    // One code of a table built by build_huffman_table (entry 0 is the peek width).
    inline uint32_t read_huffman_code(const uint16_t* table);
    // Builds the lookup table of a 16-count code description at cursor; bytes at or past end read as 0.
    static owned_buffer<uint16_t[]> build_huffman_table(const uint8_t*& cursor, const uint8_t* end);
    // One lossless-JPEG difference: a category code from table, then that many bits, sign-extended.
    inline int32_t read_ljpeg_difference(const uint16_t* table);
    inline uint32_t read_bits_msb64(int n, const uint16_t* table);
    inline uint32_t read_panasonic_bits(int n);

    // ---- Lossless JPEG (engine/decode/lossless_jpeg.cpp, canon_sraw.cpp; the DNG one in dng.cpp) ----
    // 1 when a header up to the scan header was read; info_only fills the geometry and nothing else.
    int read_ljpeg_header(ljpeg_descriptor& d, int info_only);
    // Line jrow (requested in order) inside d.row_buffer, component-interleaved.
    uint16_t* decode_ljpeg_row(int jrow, ljpeg_descriptor& d);
    // Both on a cursor of the caller's instead of the engine's own file and bit reader.
    static int read_ljpeg_header(ljpeg_cursor& at, ljpeg_descriptor& d, int info_only);
    static uint16_t* decode_ljpeg_row(ljpeg_cursor& at, int jrow, ljpeg_descriptor& d);
    // The engine's own stream as a cursor, and the cursor's state taken back into the engine.
    ljpeg_cursor own_ljpeg_cursor();
    void adopt_ljpeg_cursor(const ljpeg_cursor& at);
    void decode_lossless_jpeg();
    void decode_canon_sraw();
    void decode_dng_lossless();
    // decode_dng_lossless's walk over a grid of tiles, the tiles decoded on the pool's threads, with results
    // identical to the walk's; false, having changed nothing, where that cannot be done.
    bool decode_dng_tiles_together(int64_t row_end, bool identity);

    // ---- TIFF directories and raw-directory choice (engine/parse/tiff.cpp, tiff_directory.cpp, dng_tags.cpp,
    //      maker_private_tags.cpp, raw_directory.cpp) ----
    int read_tiff_file(int32_t base);
    int read_tiff_directory(int32_t base);
    void select_raw_directory();
    int read_jpeg_container(uint32_t offset);
    void load_linear_table(uint32_t count);
    // Reads tag, type and count and leaves the file at the value: inline, or at its offset + base.
    tiff_entry read_entry_header(int32_t base);
    // Appends to ifd_records while the list holds fewer than max_ifd_records.
    void store_ifd_record(uint32_t tag, int32_t base, int64_t offset);
    // Counts bytes the directory readers walk for this file; false (from then on) once the budget is spent.
    bool charge_parse_work(uint64_t bytes);
    // read_ljpeg_header in information-only mode at the file position, charged to the walk budget.
    int probe_ljpeg_header(ljpeg_descriptor& d);
    // A JPEG stream where a directory's data starts: its geometry, and a TIFF structure in its first segment.
    void probe_embedded_jpeg(tiff_directory& record);
    // The effects of one entry of an image directory, by tag group.
    void apply_tiff_tag(const tiff_entry& entry, tiff_directory_values& values, int32_t base);
    bool apply_dng_tag(const tiff_entry& entry, tiff_directory_values& values, int32_t base);
    bool apply_maker_private_tag(const tiff_entry& entry, tiff_directory_values& values, int32_t base);
    void read_cfa_pattern(const tiff_entry& entry, tiff_directory_values& values);
    void apply_cfa_mapping(tiff_directory_values& values);
    void read_black_level(const tiff_entry& entry, const tiff_directory_values& values);
    void read_imacon_geometry(tiff_directory_values& values);
    void read_sony_private_area(const tiff_directory_values& values);
    void finish_directory_colour(tiff_directory_values& values);
    void choose_raw_decoder(const tiff_directory& raw);
    void choose_thumbnail_directory(int raw_index, int max_samples);

    // ---- Maker notes, EXIF and GPS (engine/parse/maker_notes.cpp, maker_note_tags.cpp, exif.cpp,
    //      kodak_directory.cpp) ----
    void read_exif_directory(int32_t base);
    void read_gps_directory(int32_t base);
    void read_maker_note(int32_t base, int upper_tag);
    void read_kodak_directory(int32_t base);
    void read_timestamp(int reversed);
    void read_thumbnail_note(int32_t base, int offset_tag, int length_tag);
    // The rules of one maker-note entry; several may apply to one tag.
    void apply_maker_note_tag(const tiff_entry& entry, maker_note_values& values, int32_t base);
    void decode_nikon_colour_block(maker_note_values& values);
    void scan_konica_balance();

    // ---- Other containers (engine/parse/ciff.cpp, fuji.cpp, phase_one_header.cpp, foveon_header.cpp,
    //      small_containers.cpp) ----
    void read_ciff_heap(uint32_t offset, uint32_t length);
    void read_ciff_white_block();
    void read_fuji_directory(uint32_t offset);
    void read_phase_one(uint32_t base);
    void read_foveon();
    void read_foveon_string(uint32_t offset, char* destination, int capacity);
    void read_mrw_blocks(uint32_t base);
    void read_leaf_mos(uint32_t offset);
    void read_riff();
    void read_red_header();
    void read_rollei();
    void read_sinar_ia();
    void read_smal(uint32_t offset, uint32_t file_length);
    void read_cine();

    // ---- Camera identification (engine/parse/identify.cpp, identify_signatures.cpp, identify_names.cpp) ----
    void identify_file();
    // The state every parser starts from; fields it does not name keep what construction gave them.
    void reset_identification_state();
    // Recognises the container from header_bytes (or the file's exact size) and lets its parser fill the engine.
    void read_container_by_signature(uint32_t header_length);
    void read_fuji_raf();
    // Names the camera from camera_size_table when a row has the file's exact length.
    void lookup_camera_size();
    // Maker names reduced to one spelling per maker, model names freed of the maker and filler words.
    void normalise_camera_names();
    // The last defaults, the Fuji diagonal geometry and the decision whether the file can be decoded.
    void complete_identification();
    // After identification refused the file: the format it names but cannot decode, or the kind of picture
    // that holds no raw data; none when nothing more is known (engine/parse/refusal_causes.cpp).
    status_cause refusal_cause() const;

    // ---- Camera colour data (engine/parse/colour.cpp) ----
    void lookup_camera_matrix(const char* maker, const char* model_name);
    // camera_xyz: `colors` rows (at most 4) of three values.
    void camera_xyz_to_rgb(const double camera_xyz[4][3]);
    // Least-squares inverse of size rows of three values.
    static void pseudo_inverse(const double in[][3], double out[][3], int size);
    void set_simple_matrix(int index);
    void set_romm_matrix(const float romm_cam[3][3]);

    // ---- Per-maker adjustments (engine/parse/adjustments.cpp, adjustments_second.cpp,
    //      adjustments_makers.cpp, model_probes.cpp) ----
    // Geometry corrections every raw file gets, DNG included.
    void apply_size_fixups();
    // The maker's default decoder, then the two lists of per-camera rules (files other than DNG).
    void apply_camera_rules();
    // In each list only the first rule that fits applies.
    void apply_first_rule_list();
    void apply_second_rule_list();
    // Parts of the first list, in its order; each returns whether one of its rules applied.
    bool apply_first_canon_rule();
    bool apply_first_nikon_rule();
    bool apply_first_other_rule();
    // Returns false when no row of the Canon margin table has the stored width.
    bool apply_canon_margins();
    // Konica files store 16-bit big-endian samples; the 510 also has a frame of its own.
    void apply_konica_tail();
    void apply_konica_510_tail();
    void apply_fuji_rule();
    void apply_minolta_rule();
    void apply_leaf_rule();
    void apply_panasonic_rule();
    void apply_kodak_rule();
    void apply_quicktake_rule();
    // Probes that tell apart cameras sharing a file size or a model name, from bytes at fixed offsets.
    int is_canon_s2is();
    int is_nikon_e995();
    int is_nikon_e2100();
    int is_minolta_z2();
    void identify_3700_family();
    // 0x4D4D when words read big-endian change more smoothly than little-endian, else 0x4949.
    uint16_t guess_byte_order(int words);
    // 100 ln of the ratio between the two diagonal differences of two rows: tells which diagonal is green.
    float green_difference(int bits, int refill, uint32_t offset0, uint32_t offset1);

    // ---- Uncompressed and packed decoders (engine/decode/uncompressed.cpp, packed.cpp, dng.cpp) ----
    void decode_none();
    void decode_unpacked();
    void decode_packed();
    void decode_eight_bit();
    void decode_nokia_10bit();
    void decode_dng_packed();
    // Stores count sites from line[at] on into stored row row, columns col onwards, of raw_image (or
    // pixels of image), and advances at past them; positions outside the frame and samples past length
    // are skipped. identity says that tone_curve maps every value to itself.
    void copy_dng_samples(int64_t row, int64_t col, int64_t count, const uint16_t* line, size_t& at, size_t length,
                          bool identity);
    bool tone_curve_is_identity() const;
    void decode_leaf_hdr();
    void decode_sinar_4shot();
    void decode_imacon_full();
    void decode_rollei();
    void decode_phase_one();
    void decode_kodak_dc120();
    void decode_minolta_rd175();

    // ---- Canon decoders (engine/decode/canon.cpp, engine/decode/canon_600.cpp) ----
    void decode_canon_crw();
    // The two tables of CRW code set min(set, 2).
    crw_code_tables load_crw_tables(uint32_t set);
    // 1 when the file keeps the two low bits of every sample in their own area at offset 26.
    int detect_crw_low_bits();
    void decode_canon_600();
    // Assembly's hook for PowerShot 600 files.
    void finish_canon_600();
    void canon_600_preset_balance(int temperature);
    void canon_600_gray_balance();
    // 0 white, 1 near white (ratio corrected in place), 2 not white.
    int classify_canon_600_ratio(int ratio[2], int margin);
    void select_canon_600_matrix();

    // ---- Nikon decoders (engine/decode/nikon.cpp) ----
    void decode_nikon_compressed();

    // ---- Pentax, Panasonic, Olympus and Sony decoders (engine/decode/pentax.cpp, panasonic.cpp, olympus.cpp,
    //      sony.cpp) ----
    void decode_pentax_huffman();
    void decode_panasonic();
    void decode_olympus();
    void decode_sony_srf();
    void decode_sony_arw();
    void decode_sony_arw2();
    // XORs count four-byte groups in place with the key stream started from key (start = 1).
    void apply_sony_keystream(uint32_t* words, int count, int start, uint32_t key);

    // ---- Foveon decoders and CAMF access (engine/decode/foveon.cpp, camf.cpp) ----
    void decode_foveon_sd();
    void decode_foveon_dp();
    // With code 0 reads count codes and starts a new tree; builds the subtree of the code prefix code.
    void build_foveon_tree(uint32_t count, uint32_t code);
    // Reads the 13 (length, code) pairs of the X3F difference table into a 257-entry lookup table.
    void read_foveon_code_table(uint16_t table[257]);
    void read_camf_data();
    // The value text of parameter name in the parameter record block, or null.
    const char* find_camf_parameter(const char* block, const char* name) const;
    // The values of matrix name (freed by the caller) and its three dimensions, or null.
    owned_buffer<uint32_t[]> find_camf_matrix(uint32_t dims[3], const char* name);
    int copy_camf_matrix(void* destination, int count, const char* name);

    // ---- Kodak and QuickTake decoders (engine/decode/kodak.cpp, kodak_radc.cpp, quicktake.cpp) ----
    void decode_quicktake_100();
    void decode_kodak_radc();
    void decode_kodak_c603();
    void decode_kodak_65000();
    void decode_kodak_ycbcr();
    void decode_kodak_rgb();
    void decode_kodak_262();
    // One block of n <= 768 values: 1 when it was stored as raw 12-bit values, 0 when coded as differences.
    int read_kodak_65000_block(int16_t* out, int n);

    // ---- Phase One, Hasselblad and SMaL decoders (engine/decode/phase_one.cpp, hasselblad.cpp, smal.cpp) ----
    void decode_phase_one_compressed();
    void decode_hasselblad();
    void decode_smal_v6();
    void decode_smal_v9();
    // One SMaL segment: segment[0] = (first pixel, file offset), segment[1] = (end pixel, end offset).
    void decode_smal_segment(const uint32_t (*segment)[2], int holes);
    void fill_smal_holes(int holes);

    // ---- Allocation budget of the open (engine/decode/frame_budget.cpp) ----
    // The most photosites (pixels, for decoders that write full-colour pixels) that the file's bytes
    // can plausibly hold in the chosen decoder's coding; no limit while no file is open.
    uint64_t plausible_frame_limit() const;
    // Why the settled frame cannot be decoded at all (no photosites, data starting at or past the end of the
    // file, a frame far larger than the file can hold), or none.
    status_cause frame_refusal() const;

    // ---- How much of the frame's data the file held (engine/decode/data_coverage.cpp) ----
    // Starts measuring one run of the decoder: the file's read counts and the units begin at zero.
    void begin_data_measure();
    // Decoders of variable-length codes count the units of their data (lines, rows, tiles, blocks) as they
    // finish them: what such a decoder goes on asking for past the end of a cut file says little of how
    // much it missed. They declare the units before reading their data; a later call replaces the total,
    // for decoders that learn it from a header.
    void begin_data_units(uint64_t total);
    // Readers of the mapped bytes that never tell the file they met its end say so here.
    void data_unit_done(bool reader_ran_out = false);
    // Units decoded apart (in other threads, from readers of their own): done of them, held before their
    // reader ran out, and whether it did.
    void add_data_units(uint64_t done, uint64_t held, bool ran_out);
    // The share of its data the file held for the decoder run measured last: 1 complete, 0 nothing.
    double data_present() const;

    // ---- Working-image assembly (engine/pipeline/assembly.cpp) ----
    // Whether the working image can be assembled over the frame, in the frame's own block: it fits there, and no
    // working row is stored over samples still to be read, with one thread (or, in_bands, in any order).
    bool assembles_in_place(bool in_bands = false) const;
    // Expects raw_image of frame_samples() and either a zeroed image of the working size, or none when
    // assembles_in_place(): the frame's block then becomes the image, and raw_image is left empty.
    void assemble_working_image();
    void remove_zero_pixels();
    void fold_channel_black();
    // The colour of a photosite read from cfa_pattern as sixteen 2-bit cells, whatever its value.
    int cfa_cell_color(int row, int col) const { return cfa_pattern >> (((row << 1 & 14) + (col & 1)) << 1) & 3; }

    // ---- White balance (engine/pipeline/white_balance.cpp) ----
    void apply_white_balance();

    // ---- Colour-temperature model (engine/pipeline/colour_temperature.cpp) ----
    // Pure functions shared by the open and the preview, which keep the inputs in the processor.
    struct temperature_estimate {
        float temperature; // kelvin
        float green;
    };
    // Divides m[0 ... n-1] by their smallest; throws c_tolvex_internal_exception unexpected_failure when it is 0.
    static void normalize_multipliers(float* m, int n);
    // Linear sRGB of the white of a temperature, scaled so that the largest of max(R, 0), G and B is 1.
    static void temperature_to_rgb(double temperature, double rgb[3]);
    // The temperature whose white has the blue-to-red ratio of (r, g, b), and the green shift left over.
    static temperature_estimate rgb_to_temperature(double r, double g, double b);
    // Normalises m (n values), then reads the white the camera matrix makes of reference / m over
    // `colors` channels as a temperature.
    static temperature_estimate estimate_temperature(float* m, int n, const float camera_to_rgb[3][4],
                                                     const float* reference, int colors);

    // ---- Median filter and highlights (engine/pipeline/highlights.cpp) ----
    void apply_median_filter();
    void blend_highlights();
    void rebuild_highlights();

    // ---- Colour conversion and tone curves (engine/pipeline/colour_conversion.cpp) ----
    void convert_to_output_rgb();
    // The same conversion reading source (height x width pixels) into `image`, so that a preview
    // with no stage before the conversion converts straight from its backup.
    void convert_to_output_rgb_from(const working_pixel* source);
    // Only the histogram convert_to_output_rgb_from would leave (and its change of colors), the converted
    // pixels dropped: a preview of a colour image that no stage changes after the conversion converts again as
    // it writes its bytes (write_converted_preview_bytes), and needs no converted image. Returns the channels
    // the conversion read.
    int count_output_rgb_from(const working_pixel* source);
    void build_tone_curve(double power, double toe_slope, int mode, int max_input);

    // ---- Geometry and 8-bit tone mapping (engine/pipeline/geometry.cpp) ----
    void rotate_fuji_layout();
    void stretch_pixel_aspect();
    // Whether stretch_pixel_aspect changes the image.
    bool stretches_pixel_aspect() const;
    // table: 65536 bytes owned by the caller.
    void build_output_lut(uint8_t* table, int columns, int rows);

    // ---- Preview bytes (engine/pipeline/preview_bytes.cpp) ----
    // Columns and rows of the preview once `orientation` has turned the working image.
    void preview_size(int& columns, int& rows) const;
    // Blue-green-red bytes of channels 2, 1, 0 through table (red-green-blue with rgb), rows top to bottom in
    // the recorded orientation, stride bytes apart; bytes holds preview_size's rows of columns x 3 bytes at
    // that stride. A one-colour image gives grey.
    void write_preview_bytes(const uint8_t* table, uint8_t* bytes, size_t stride, bool rgb) const;
    // The same bytes from source before its conversion (channels as count_output_rgb_from returned), converted
    // band by band as they are written.
    void write_converted_preview_bytes(const working_pixel* source, int channels, const uint8_t* table, uint8_t* bytes,
                                       size_t stride, bool rgb) const;
    // The size preview_size will give once the preview stages have run on the working image of the open
    // (image_width x image_height), given the diagonal width the open left.
    void expected_preview_size(uint16_t open_diagonal_width, int& columns, int& rows) const;

    // ---- Foveon calibration, sharpening and crop (engine/pipeline/foveon_calibration.cpp,
    //      foveon_finish.cpp) ----
    // Works from the calibration block read_camf_data loaded while the file was open.
    void process_foveon();
    // The trimmed mean of one channel over columns range[0] ... range[1] of a row, column-filtered by cf.
    static float foveon_column_average(const working_pixel* row, int channel, const int32_t range[2], float cf);
    // A noise curve: entry 0 holds its length n, entries 1 ... n its values.
    owned_buffer<int16_t[]> build_foveon_curve(double max, double mul, float cf);
    void build_foveon_curves(owned_buffer<int16_t[]> out[3], const float dq[3], const float div[3], float cf);
    static int apply_foveon_curve(const int16_t* curve, int value);
    // Sharpening, smoothing, colour transform and crop, after the calibration of process_foveon.
    void finish_foveon(foveon_calibration& calibration);

    // ---- Phase One correction (engine/pipeline/phase_one.cpp) ----
    void correct_phase_one();
    // Reads a gain grid of 16-bit or float values at the file position and scales raw_image by it.
    void apply_phase_one_flat_field(bool float_values, int planes);
    // The temperature-dependent correction table whose header starts at position.
    void apply_phase_one_correction_table(int64_t position);

    // ---- Thumbnail extraction (engine/thumbnail/extract.cpp) ----
    // Each reads from the current file position and hands over a new buffer with its length: 0 = JPEG bytes,
    // 2 = a P6 image; a negative result (thumbnail_out_of_memory, or -1 for no thumbnail) hands over nothing.
    static constexpr int thumbnail_out_of_memory = -2;
    // No buffer is larger than the file could hold: a stored size beyond the file's is cut to it.
    int extract_jpeg_thumbnail(owned_buffer<uint8_t[]>& bytes, uint32_t& length);
    int extract_ppm_thumbnail(owned_buffer<uint8_t[]>& bytes, uint32_t& length);
    int extract_rollei_thumbnail(owned_buffer<uint8_t[]>& bytes, uint32_t& length);

    // ================================ Fields ================================

    // File and identity.
    std::unique_ptr<io::input_stream> file;
    uint16_t byte_order = 0;
    char make[64] = {};
    char model[64] = {};
    char model2[64] = {};
    char artist[64] = {};
    char description[512] = {};
    char color_letters[5] = {};
    int64_t timestamp = 0;
    float iso_speed = 0, shutter = 0, aperture = 0, focal_length = 0, flash_used = 0, exposure_value = 0;
    uint32_t image_number = 0, unique_id = 0;
    uint32_t gps_data[32] = {};
    std::vector<ifd_record> ifd_records;
    int32_t ifd_parent_tag = 0;

    // Geometry, in photosites or pixels.
    uint16_t raw_height = 0, raw_width = 0;
    uint16_t height = 0, width = 0;
    uint16_t top_margin = 0, left_margin = 0;
    uint16_t half_size_shift = 0;
    uint16_t image_height = 0, image_width = 0;
    uint16_t fuji_diagonal_width = 0;
    int32_t fuji_layout = 0;
    double pixel_aspect = 0;
    int32_t orientation = 0;
    int32_t tiff_orientation = 0;
    int32_t masked_areas[8][4] = {};
    uint16_t canon_slices[3] = {};

    // Raw data and decoding.
    uint32_t raw_data_offset = 0;
    uint32_t strip_table_offset = 0;
    uint32_t tile_width = 0, tile_length = 0;
    int32_t bits_per_sample = 0, compression = 0, tiff_samples = 0;
    tiff_directory tiff_ifds[10];
    int32_t tiff_ifd_count = 0;
    uint32_t decoder_flags = 0;
    int32_t jpeg_stuffing = 0;
    uint32_t dng_version = 0;
    int32_t is_foveon = 0;
    uint32_t raw_image_count = 0;
    int32_t shot_select = 0;
    uint32_t meta_offset = 0, meta_length = 0;
    owned_buffer<uint8_t[]> meta_buffer;
    uint32_t kodak_bits_per_pixel = 0;
    phase_one_record phase_one_info;
    int32_t zeroes_are_bad = 0;
    int32_t data_error = 0;
    uint16_t tone_curve[0x10000] = {};
    foveon_tree_node foveon_tree[2048];
    int32_t foveon_tree_next = 0;

    // Colour filter and colour.
    uint32_t cfa_pattern = 0;
    uint32_t exif_cfa_pattern = 0;
    int32_t colors = 0;
    int32_t raw_color = 0;
    int32_t mix_green = 0;
    float camera_matrix[3][4] = {};
    float camera_to_rgb[3][4] = {};
    uint16_t white_block[8][8] = {};
    // Four, not three: the Canon colour-data tag of real files writes index 3.
    uint16_t sraw_multipliers[4] = {};
    uint32_t profile_offset = 0, profile_length = 0;

    // Levels and white balance.
    uint32_t black_level = 0;
    uint32_t channel_black[4] = {};
    uint32_t white_level = 0;
    float camera_multipliers[4] = {};
    float scale_multipliers[4] = {};

    // Rendering options.
    float brightness = 1.0f;
    float denoise_threshold = 0.0f;
    int32_t highlight_mode = 0;
    int32_t use_auto_wb = 0;
    int32_t use_camera_wb = 0;
    uint32_t gray_box[4] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    int32_t median_passes = 0;
    int32_t no_auto_bright = 0;
    int32_t output_color = 1;
    double aberration_scale[4] = {1.0, 1.0, 1.0, 1.0};
    double gamma_params[6] = {0.45, 4.5, 0, 0, 0, 0};
    int32_t apply_output_curve = 0;

    // Buffers.
    owned_buffer<uint16_t[]> raw_image;
    owned_buffer<working_pixel[]> image;
    uint32_t image_bytes = 0;
    uint32_t histogram[4][0x2000] = {};
    // The build of the colour-conversion kernel this engine runs; tests choose each one in turn.
    convert_pixels_routine colour_conversion = fastest_colour_routine();
    // The threads the decoders and stages share their parts out to (the session's); null runs them in turn.
    thread_pool* pool = nullptr;

    // Thumbnail.
    uint32_t thumbnail_offset = 0, thumbnail_length = 0;
    uint16_t thumbnail_width = 0, thumbnail_height = 0;
    uint32_t thumbnail_misc = 0;

    // Member-routine slots.
    decoder_id raw_decoder = decoder_id::none;
    extractor_id thumbnail_extractor = extractor_id::none;
    decoder_id thumbnail_decoder = decoder_id::none;

    // Bit-reader state: per engine, so that engines in different threads never share a stream.
    // filler_bits counts what the readers handed out from past the end of the file.
    uint64_t filler_bits = 0;
    uint32_t bit_buffer = 0;
    int32_t bit_count = 0;
    int32_t marker_flag = 0;
    uint64_t wide_bit_buffer = 0;
    int32_t wide_bit_count = 0;
    // One spare byte: the reader looks at byte + 1 of the last position.
    uint8_t panasonic_block[0x4001] = {};
    uint32_t panasonic_bit_position = 0;

    // ---- State private to one subsystem: each block belongs to the file its heading names ----

    // Lossless JPEG (engine/decode/lossless_jpeg.cpp)

    // TIFF, EXIF and maker notes (engine/parse/)
    // Nesting depth of the directory readers and the bytes they walked for this file: both bounded, so
    // crafted pointers (cycles, notes inside notes, directories that give their slot back) end the walk.
    int32_t tiff_nesting = 0;
    uint64_t tiff_parse_work = 0;
    // A directory named a raw converter as the software that wrote the file: what it holds is processed.
    bool converter_output = false;

    // Identification and per-maker adjustments (engine/parse/identify.cpp, adjustments.cpp)
    // The first bytes of the file and its length: the per-camera rules look at them again.
    uint8_t header_bytes[32] = {};
    int64_t file_length = 0;
    // The file length while only camera_size_table named the camera, otherwise 0.
    uint32_t size_key = 0;

    // Other containers (engine/parse/ciff.cpp, small_containers.cpp, ...)
    // Nesting depth and records walked of the CIFF heap being read: both bounded.
    int32_t ciff_depth = 0;
    uint32_t ciff_records_walked = 0;
    // Nesting depth of the RIFF chunk being read.
    int32_t riff_depth = 0;

    // Canon decoders (engine/decode/canon.cpp)

    // Nikon, Pentax, Panasonic, Olympus, Sony decoders (engine/decode/)
    // The Sony key stream: apply_sony_keystream continues it across calls until the next start.
    uint32_t sony_pad[128] = {};
    uint32_t sony_pad_index = 0;

    // Foveon (engine/decode/foveon.cpp, engine/pipeline/foveon.cpp)
    uint32_t foveon_codes[1024] = {};

    // Kodak and QuickTake decoders (engine/decode/kodak.cpp, quicktake.cpp)

    // Phase One, Hasselblad, SMaL (engine/decode/, engine/pipeline/phase_one.cpp)

    // Data coverage of the decoder run (engine/decode/data_coverage.cpp): units declared, finished, and
    // finished before the file first ran out, and whether it has.
    uint64_t data_units = 0, data_units_done = 0, data_units_held = 0;
    bool data_ran_out = false;

    // Pipeline stages (engine/pipeline/)

    // Thumbnail extraction (engine/thumbnail/)
};

// Thrown by fail_memory; the processor turns it into a result code.
struct RawMemException {
    char message[200];
};

} // namespace tolvex
