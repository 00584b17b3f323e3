// Image file writers. PNG goes through libpng with the blue-green-red order and the alpha byte handled by
// its transforms, so frame rows are written without a converted copy.
#include "cli/image_files.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <string>
#include <vector>

namespace tolvex::cli {

namespace {

// Writes 8-bit pictures as PNG, PPM or BMP and 16-bit samples as PGM or PAM, to a stream that
// stays open for the caller to close. Pictures are read through byte_image::row, which hides
// whether the top or the bottom row is stored first. A four-channel picture is first scanned for a
// pixel that is not opaque, which decides whether its PNG gets an alpha channel. Success means the
// stream took the bytes; some may still sit in its buffer until it is flushed or closed.
bool all_opaque(const byte_image& image) {
    if (image.channels != 4)
        return true;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.row(y);
        for (uint32_t x = 0; x < image.width; ++x)
            if (p[x * 4 + 3] != 255)
                return false;
    }
    return true;
}

// No C++ object with a destructor lives in this frame: libpng reports errors by longjmp.
bool write_png(FILE* out, const byte_image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const bool alpha = !all_opaque(image);
    // setjmp returns zero at first. An error in one of the libpng calls below comes back here with
    // a non-zero value, and both structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    // Previews are large and written once: the fastest deflate level and the cheapest filter halve the time
    // PNG takes (which otherwise exceeds the decoding of the file) for files about a tenth larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, image.width, image.height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The header describes the pixels in the file, the transforms describe the rows in memory;
    // they follow png_write_info and must be set before the first row.
    png_set_bgr(png);
    // An opaque four-byte picture goes out as RGB: the filler setting makes libpng drop the fourth
    // byte of each pixel. Three-byte rows have none to drop, and with alpha the byte is kept.
    if (image.channels == 4 && !alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_ppm(FILE* out, const byte_image& image) {
    if (std::fprintf(out, "P6\n%u %u\n255\n", image.width, image.height) < 0)
        return false;
    std::vector<uint8_t> row(size_t{image.width} * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.row(y);
        // The bytes 10 20 30 (blue, green, red) become 30 20 10; stepping by channels passes over
        // an alpha byte.
        for (uint32_t x = 0; x < image.width; ++x, p += image.channels) {
            row[x * 3] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size())
            return false;
    }
    return true;
}

// The lowest byte goes first: 54 in four bytes is 36 00 00 00 in hexadecimal.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP with the 40-byte information header, which every reader accepts.
bool write_bmp(FILE* out, const byte_image& image) {
    // Rows are padded to a multiple of four bytes: width 5 gives (15 + 3) & ~3 = 16, and width 4
    // stays at 12.
    const uint64_t row_bytes = (uint64_t{image.width} * 3 + 3) & ~uint64_t{3};
    const uint64_t pixel_bytes = row_bytes * image.height;
    // 54 is the 14-byte file header plus the 40-byte information header. The file size field has
    // 32 bits and the dimensions are signed, so larger pictures are refused before anything is
    // written.
    if (pixel_bytes + 54 > UINT32_MAX || image.width > INT32_MAX || image.height > INT32_MAX)
        return false;
    std::vector<uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    put_le(header, static_cast<uint32_t>(pixel_bytes + 54), 4);
    put_le(header, 0, 4);
    put_le(header, 54, 4);
    put_le(header, 40, 4);
    put_le(header, image.width, 4);
    put_le(header, image.height, 4);
    put_le(header, 1, 2);
    put_le(header, 24, 2);
    put_le(header, 0, 4);
    put_le(header, static_cast<uint32_t>(pixel_bytes), 4);
    put_le(header, 2835, 4); // 72 dots per inch
    put_le(header, 2835, 4);
    put_le(header, 0, 4);
    put_le(header, 0, 4);
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size())
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
    // Rows go out last to first, as a positive height in the header means. BMP also stores blue
    // first, so pixels are copied unswapped, and the padding keeps the zeros the row buffer
    // started with.
    for (uint32_t y = image.height; y-- > 0;) {
        const uint8_t* p = image.row(y);
        for (uint32_t x = 0; x < image.width; ++x, p += image.channels)
            std::copy(p, p + 3, row.begin() + x * 3);
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size())
            return false;
    }
    return true;
}

bool write_big_endian(FILE* out, const uint16_t* values, size_t count, std::vector<uint8_t>& scratch) {
    scratch.resize(count * 2);
    // Shifting gives the same bytes on any host: 0x1234 is written as 12 34.
    for (size_t i = 0; i < count; ++i) {
        scratch[i * 2] = static_cast<uint8_t>(values[i] >> 8);
        scratch[i * 2 + 1] = static_cast<uint8_t>(values[i]);
    }
    return std::fwrite(scratch.data(), 1, scratch.size(), out) == scratch.size();
}

} // namespace

std::optional<image_format> image_format_named(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "png")
        return image_format::png;
    if (lower == "ppm")
        return image_format::ppm;
    if (lower == "bmp")
        return image_format::bmp;
    return std::nullopt;
}

std::optional<image_format> image_format_of_path(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "shots.raw/frame" has no extension,
    // while "a.b.PNG" gives png.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    return image_format_named(path.substr(dot + 1));
}

const char* extension_of(image_format format) {
    switch (format) {
    case image_format::ppm:
        return "ppm";
    case image_format::bmp:
        return "bmp";
    case image_format::png:
    default:
        return "png";
    }
}

bool write_image(FILE* out, const byte_image& image, image_format format) {
    switch (format) {
    case image_format::ppm:
        return write_ppm(out, image);
    case image_format::bmp:
        return write_bmp(out, image);
    case image_format::png:
    default:
        return write_png(out, image);
    }
}

bool write_pgm16(FILE* out, const uint16_t* samples, uint32_t width, uint32_t height, size_t stride) {
    if (std::fprintf(out, "P5\n%u %u\n65535\n", width, height) < 0)
        return false;
    std::vector<uint8_t> scratch;
    // Rows start stride samples apart but only width samples of each are written, so any columns
    // beyond width are left out.
    for (uint32_t y = 0; y < height; ++y)
        if (!write_big_endian(out, samples + y * stride, width, scratch))
            return false;
    return true;
}

bool write_pam16(FILE* out, const uint16_t (*pixels)[4], uint32_t width, uint32_t height) {
    if (std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 65535\nENDHDR\n", width, height) < 0)
        return false;
    std::vector<uint8_t> scratch;
    // Pixels are packed with no gap between rows. The index is widened first so that y * width is
    // not cut to 32 bits.
    for (uint32_t y = 0; y < height; ++y)
        if (!write_big_endian(out, pixels[size_t{y} * width], size_t{width} * 4, scratch))
            return false;
    return true;
}

} // namespace tolvex::cli
