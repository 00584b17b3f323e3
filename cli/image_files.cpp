// Image file writers without a library: PPM, BMP and the 16-bit dumps, and the choice of writer by format
// (PNG, JPEG and TIFF have files of their own).
#include "cli/image_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tolvex::cli {

namespace {

// Turns rows of 8-bit blue-green-red pixels into PPM or BMP bytes and 16-bit samples into PGM or
// PAM bytes, one row at a time through a reused buffer. write_image picks the writer from the
// format, while the name and extension helpers translate between paths, names and formats. Each
// writer here sends its header first, then the rows, without seeking, and gives false at the first
// short write, leaving in the stream what went before. A true result means only that the stream
// took the bytes; a buffered stream can still fail when it is flushed or closed.
bool write_ppm(FILE* out, const byte_image& image) {
    if (std::fprintf(out, "P6\n%u %u\n255\n", image.width, image.height) < 0)
        return false;
    std::vector<uint8_t> row(size_t{image.width} * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        copy_rgb_row(image, y, row.data());
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size())
            return false;
    }
    return true;
}

// Appends the lowest bytes first, so 54 in 4 bytes becomes 54, 0, 0, 0 on any machine. bytes must
// not exceed 4, since shifting a 32-bit value by 32 or more is undefined.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP with the 40-byte information header, which every reader accepts.
bool write_bmp(FILE* out, const byte_image& image) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 + 3 = 18, rounded down
    // to 16.
    const uint64_t row_bytes = (uint64_t{image.width} * 3 + 3) & ~uint64_t{3};
    const uint64_t pixel_bytes = row_bytes * image.height;
    // The header holds sizes in 32 bits and the sides as signed numbers. With both sides within
    // INT32_MAX the 64-bit product cannot wrap, and the test comes before any output, so a refused
    // picture leaves the stream untouched.
    if (pixel_bytes + 54 > UINT32_MAX || image.width > INT32_MAX || image.height > INT32_MAX)
        return false;
    std::vector<uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    put_le(header, static_cast<uint32_t>(pixel_bytes + 54), 4);
    put_le(header, 0, 4);
    // The pixels start after the 14-byte file header and the 40-byte information header.
    put_le(header, 54, 4);
    put_le(header, 40, 4);
    put_le(header, image.width, 4);
    // A positive height declares the rows bottom-up, which is why the loop below starts with the
    // last one.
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
    // The padding bytes stay zero for every row, because the copy below touches only the first
    // width x 3.
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
    // The test comes before the decrement, so y runs from height - 1 down to 0 and a height of 0
    // writes no row.
    for (uint32_t y = image.height; y-- > 0;) {
        const uint8_t* p = image.row(y);
        // BMP wants blue, green, red as the frame has them, so nothing is swapped; stepping by
        // channels skips a fourth byte.
        for (uint32_t x = 0; x < image.width; ++x, p += image.channels)
            std::copy(p, p + 3, row.begin() + x * 3);
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size())
            return false;
    }
    return true;
}

bool write_big_endian(FILE* out, const uint16_t* values, size_t count, std::vector<uint8_t>& scratch) {
    // The caller passes the same scratch for every row, so rows of equal length allocate only
    // once.
    scratch.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // Shifting rather than copying memory makes the order independent of the machine: 0x1234
        // goes out as 0x12, 0x34.
        scratch[i * 2] = static_cast<uint8_t>(values[i] >> 8);
        scratch[i * 2 + 1] = static_cast<uint8_t>(values[i]);
    }
    return std::fwrite(scratch.data(), 1, scratch.size(), out) == scratch.size();
}

} // namespace

void copy_rgb_row(const byte_image& image, uint32_t y, uint8_t* to) {
    const uint8_t* p = image.row(y);
    for (uint32_t x = 0; x < image.width; ++x, p += image.channels, to += 3) {
        to[0] = p[2];
        to[1] = p[1];
        to[2] = p[0];
    }
}

std::optional<image_format> image_format_named(std::string_view name) {
    std::string lower(name);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "png")
        return image_format::png;
    if (lower == "jpg" || lower == "jpeg")
        return image_format::jpeg;
    if (lower == "tif" || lower == "tiff")
        return image_format::tiff;
    if (lower == "ppm")
        return image_format::ppm;
    if (lower == "bmp")
        return image_format::bmp;
    return std::nullopt;
}

std::optional<std::string_view> extension_in(std::string_view path) {
    // The folders are cut off first, so the dot in "a.b/c" is not taken for an extension.
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // The result points into path and must not outlive its characters. A trailing dot, as in "a.",
    // gives an empty extension rather than none.
    return name.substr(dot + 1);
}

const char* extension_of(image_format format) {
    switch (format) {
    case image_format::jpeg:
        return "jpg";
    case image_format::tiff:
        return "tif";
    case image_format::ppm:
        return "ppm";
    case image_format::bmp:
        return "bmp";
    case image_format::png:
    default:
        return "png";
    }
}

bool write_image(FILE* out, const byte_image& image, image_format format, int jpeg_quality, unsigned threads) {
    switch (format) {
    case image_format::jpeg:
        return write_jpeg(out, image, jpeg_quality);
    case image_format::tiff:
        return write_tiff(out, image);
    case image_format::ppm:
        return write_ppm(out, image);
    case image_format::bmp:
        return write_bmp(out, image);
    case image_format::png:
    // A value outside the enumeration is written as PNG, in step with extension_of, so the name
    // and the contents agree.
    default:
        return write_png(out, image, threads);
    }
}

bool write_pgm16(FILE* out, const uint16_t* samples, uint32_t width, uint32_t height, size_t stride) {
    if (std::fprintf(out, "P5\n%u %u\n65535\n", width, height) < 0)
        return false;
    std::vector<uint8_t> scratch;
    for (uint32_t y = 0; y < height; ++y)
        if (!write_big_endian(out, samples + y * stride, width, scratch))
            return false;
    return true;
}

bool write_pam16(FILE* out, const uint16_t (*pixels)[4], uint32_t width, uint32_t height) {
    if (std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 65535\nENDHDR\n", width, height) < 0)
        return false;
    std::vector<uint8_t> scratch;
    for (uint32_t y = 0; y < height; ++y)
        if (!write_big_endian(out, pixels[size_t{y} * width], size_t{width} * 4, scratch))
            return false;
    return true;
}

} // namespace tolvex::cli
