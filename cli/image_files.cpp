// Image file writers. PNG rows are filtered and deflated by libdeflate in one call, which is several times
// faster than zlib's fastest level and makes smaller files.
#include "cli/image_files.h"

#include <libdeflate.h>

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

void put_be32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

bool write_png_chunk(FILE* out, const char (&type)[5], const uint8_t* data, size_t size) {
    uint8_t head[8], tail[4];
    put_be32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    put_be32(tail, libdeflate_crc32(libdeflate_crc32(0, head + 4, 4), data, size));
    return std::fwrite(head, 1, 8, out) == 8 && std::fwrite(data, 1, size, out) == size &&
           std::fwrite(tail, 1, 4, out) == 4;
}

// Each row as PNG stores it: the filter type, then red, green, blue (and alpha) as differences from the
// pixel to the left. The cheapest filter keeps the files smaller than zlib's fastest level made them with
// any filter, at a fraction of the time.
void filter_png_rows(const byte_image& image, int channels, uint8_t* to) {
    const size_t row_bytes = 1 + size_t{image.width} * static_cast<size_t>(channels);
    for (uint32_t y = 0; y < image.height; ++y, to += row_bytes) {
        const uint8_t* p = image.row(y);
        uint8_t* q = to + 1;
        to[0] = 1;
        uint8_t left[4] = {};
        for (uint32_t x = 0; x < image.width; ++x, p += image.channels, q += channels) {
            const uint8_t pixel[4] = {p[2], p[1], p[0], channels == 4 ? p[3] : uint8_t{0}};
            for (int c = 0; c < channels; ++c) {
                q[c] = static_cast<uint8_t>(pixel[c] - left[c]);
                left[c] = pixel[c];
            }
        }
    }
}

// One zlib stream of the filtered rows, deflated in one call.
bool write_png(FILE* out, const byte_image& image) {
    const int channels = all_opaque(image) ? 3 : 4;
    if (image.width == 0 || image.height == 0 || image.width > INT32_MAX || image.height > INT32_MAX)
        return false;
    const uint64_t row_bytes = 1 + uint64_t{image.width} * static_cast<uint64_t>(channels);
    if (row_bytes > SIZE_MAX / image.height)
        return false;
    const size_t filtered_size = static_cast<size_t>(row_bytes * image.height);
    // The fastest level only pays where it matters; on small pictures it can lose to zlib's fastest level,
    // and a thorough one still takes only milliseconds there.
    const int level = filtered_size < (size_t{1} << 20) ? 6 : 1;
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    if (!compressor)
        return false;
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered_size);
    std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[filtered_size]);
    // Only the pages the compressed stream reaches are ever touched.
    std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[bound]);
    if (!filtered || !stream)
        return false;
    filter_png_rows(image, channels, filtered.get());
    size_t stream_size = libdeflate_zlib_compress(compressor.get(), filtered.get(), filtered_size, stream.get(), bound);
    filtered.reset();
    if (stream_size == 0)
        return false;

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13] = {};
    put_be32(header, image.width);
    put_be32(header + 4, image.height);
    header[8] = 8;                     // bits per sample
    header[9] = channels == 4 ? 6 : 2; // RGB with or without alpha; compression, filter and interlace 0
    if (std::fwrite(signature, 1, 8, out) != 8 || !write_png_chunk(out, "IHDR", header, sizeof header))
        return false;
    // Chunks hold at most 2^31 - 1 bytes.
    constexpr size_t chunk_limit = size_t{1} << 30;
    for (size_t at = 0; at < stream_size; at += chunk_limit)
        if (!write_png_chunk(out, "IDAT", stream.get() + at, std::min(chunk_limit, stream_size - at)))
            return false;
    // The end chunk holds no data; its checksum covers the type alone.
    static const uint8_t nothing = 0;
    return write_png_chunk(out, "IEND", &nothing, 0);
}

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

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP with the 40-byte information header, which every reader accepts.
bool write_bmp(FILE* out, const byte_image& image) {
    const uint64_t row_bytes = (uint64_t{image.width} * 3 + 3) & ~uint64_t{3};
    const uint64_t pixel_bytes = row_bytes * image.height;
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
    for (size_t i = 0; i < count; ++i) {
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
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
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

bool write_image(FILE* out, const byte_image& image, image_format format, int jpeg_quality) {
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
    default:
        return write_png(out, image);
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
