// A decoded picture as the thumbnail path needs it: its size, how it may be turned and mirrored, and its
// pixels read out as 32-bit blue-green-red-alpha rows in the turned orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tolvex::imaging {

// How the decoded samples are stored.
enum class pixel_format : uint8_t {
    grey8,  // one luminance byte
    bgr24,  // blue, green, red
    rgb24,  // red, green, blue
    cmyk32, // four ink bytes, inverted when the stream says so (see `inverted_ink`)
};

// Turns applied to what the bitmap shows; rotations are clockwise.
enum class rotate_flip : uint8_t { rotate_90, rotate_180, rotate_270, mirror_horizontal, mirror_vertical };

class bitmap {
  public:
    // Takes stored_width x stored_height pixels of the format, rows packed, from malloc.
    bitmap(uint32_t stored_width, uint32_t stored_height, pixel_format format, bool inverted_ink, uint8_t* pixels);

    // The size as turned so far.
    uint32_t width() const { return swapped_ ? stored_height_ : stored_width_; }
    uint32_t height() const { return swapped_ ? stored_width_ : stored_height_; }
    pixel_format format() const { return format_; }
    // The share of the picture decoded from data its stream held: less than 1 when the stream ended early
    // and the rest was filled in flat.
    double data_present() const { return data_present_; }
    void set_data_present(double share) { data_present_ = share; }

    // Turns the picture further. Nothing is moved until the pixels are read, so this never fails.
    void turn(rotate_flip operation);
    // Turns the picture upright for a camera's flip code, as previews are: bit 2 swaps rows and columns, then
    // bit 1 mirrors the rows and bit 0 the columns of the stored picture (3 a half turn, 5 a quarter turn
    // anticlockwise, 6 clockwise). Other codes leave it as it is.
    void orient(int flip);

    // Writes height() rows of width() pixels, top row first, stride bytes apart, each pixel blue, green, red
    // and alpha. None of the stored formats carries alpha, so alpha is always 255.
    void copy_bgra(uint8_t* destination, size_t stride) const;
    // The same as red, green and blue bytes, three a pixel.
    void copy_rgb(uint8_t* destination, size_t stride) const;

  private:
    struct free_deleter {
        void operator()(uint8_t* p) const;
    };
    // Where the pixel (row, column) of the turned picture sits in the stored one:
    // stored row = rows[0] * row + rows[1] * column + rows[2], stored column likewise from columns.
    struct placement {
        int64_t rows[3];
        int64_t columns[3];
    };
    template <pixel_format F, bool Rgb> void copy_rows(uint8_t* destination, size_t stride) const;
    template <bool Rgb> void copy_as(uint8_t* destination, size_t stride) const;

    uint32_t stored_width_, stored_height_;
    pixel_format format_;
    bool inverted_ink_;
    bool swapped_ = false;
    double data_present_ = 1;
    placement placement_;
    std::unique_ptr<uint8_t, free_deleter> pixels_;
};

// Decodes a baseline, extended or progressive JPEG stream. Refused (nullopt): data libjpeg cannot read as one,
// colour layouts other than grey, YCbCr/RGB and CMYK/YCCK, pictures whose pixels or whose decoder memory
// would need more than memory_limit bytes, and progressive streams of more scans than any real encoder
// writes. Damaged entropy data is not refused: what cannot be read decodes as flat blocks, and a stream that
// ends before its picture does says how much of it was there (data_present).
// With cover_side, the picture is decoded at the smallest of the scales 1/8 ... 8/8 whose longest side still
// reaches cover_side (or at full size when none does), which costs a fraction of a full decode.
std::optional<bitmap> decode_jpeg(const uint8_t* data, size_t size, uint64_t memory_limit, uint32_t cover_side = 0);

// The width and height a JPEG stream's frame header declares, read without decoding; nullopt when libjpeg
// cannot read the header.
std::optional<std::pair<uint32_t, uint32_t>> jpeg_dimensions(const uint8_t* data, size_t size);

} // namespace tolvex::imaging
