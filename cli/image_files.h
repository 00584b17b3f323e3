// Writers of the standard image files the command produces: 8-bit pictures from frames (PNG, JPEG, TIFF, PPM,
// BMP) and 16-bit sample dumps (PGM for one channel, PAM with four), all to an open stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace tolvex::cli {

// 8-bit pixels as frames hold them: three bytes blue, green, red, or four with alpha after them.
// stride may be negative for pictures stored bottom row first (first_row is then the top row's address).
struct byte_image {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 3;
    const uint8_t* first_row = nullptr;
    ptrdiff_t stride = 0;

    const uint8_t* row(uint32_t y) const { return first_row + static_cast<ptrdiff_t>(y) * stride; }
};

enum class image_format { png, jpeg, tiff, ppm, bmp };

// The format a name or a file-name extension stands for: png, jpg or jpeg, tif or tiff, ppm, bmp, in any case.
std::optional<image_format> image_format_named(std::string_view name);
// The extension of a path's last component ("a/b.x.PNG" -> "PNG"); none for names without a dot or starting
// with their only one (".hidden").
std::optional<std::string_view> extension_in(std::string_view path);
// The extension the command gives files of a format: png, jpg, tif, ppm, bmp.
const char* extension_of(image_format format);

// False when the stream fails. PNG keeps alpha only when some pixel is not opaque; the others drop it.
// jpeg_quality (1 ... 100) is used by JPEG only; PNG compresses on up to threads threads (the file is the same
// for every count).
bool write_image(FILE* out, const byte_image& image, image_format format, int jpeg_quality, unsigned threads = 1);
// The writers over libraries of their own, in their own files.
bool write_png(FILE* out, const byte_image& image, unsigned threads);
bool write_jpeg(FILE* out, const byte_image& image, int quality);
bool write_tiff(FILE* out, const byte_image& image);
// Row y as red, green, blue: width x 3 bytes into to.
void copy_rgb_row(const byte_image& image, uint32_t y, uint8_t* to);

// A binary PGM of 16-bit samples, big-endian as the format wants: height rows of width samples, row
// starts stride samples apart.
bool write_pgm16(FILE* out, const uint16_t* samples, uint32_t width, uint32_t height, size_t stride);
// A PAM of width x height pixels of four 16-bit channels (DEPTH 4, MAXVAL 65535), big-endian.
bool write_pam16(FILE* out, const uint16_t (*pixels)[4], uint32_t width, uint32_t height);

} // namespace tolvex::cli
