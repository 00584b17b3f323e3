// Writers of the standard image files the command produces: 8-bit pictures from frames (PNG, PPM, BMP) and
// 16-bit sample dumps (PGM for one channel, PAM with four), all to an open stream.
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

enum class image_format { png, ppm, bmp };

std::optional<image_format> image_format_named(std::string_view name);
// The format a file name's extension asks for (.png, .ppm, .bmp, any case), or nullopt.
std::optional<image_format> image_format_of_path(std::string_view path);
const char* extension_of(image_format format);

// False when the stream fails. PNG keeps alpha only when some pixel is not opaque; PPM and BMP drop it.
bool write_image(FILE* out, const byte_image& image, image_format format);

// A binary PGM of 16-bit samples, big-endian as the format wants: height rows of width samples, row
// starts stride samples apart.
bool write_pgm16(FILE* out, const uint16_t* samples, uint32_t width, uint32_t height, size_t stride);
// A PAM of width x height pixels of four 16-bit channels (DEPTH 4, MAXVAL 65535), big-endian.
bool write_pam16(FILE* out, const uint16_t (*pixels)[4], uint32_t width, uint32_t height);

} // namespace tolvex::cli
