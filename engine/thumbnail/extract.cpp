// The three thumbnail extractors: the embedded preview copied out of the file as JPEG bytes or as a P6 image,
// so that delivery never needs the file again. Stored sizes come from the file and are cut to its size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

namespace {

constexpr int out_of_memory = c_tolvex_core::thumbnail_out_of_memory;
constexpr int no_thumbnail = -1;
constexpr int jpeg_bytes = 0;
constexpr int ppm_image = 2;

// A preview cannot be larger than the file that holds it, so a larger stored size is bogus: it is cut to the
// file's size, and what the file does not hold past the position reads as zeros.
uint64_t bounded_by_file(uint64_t stored, const io::input_stream& file) {
    return std::min(stored, file.size());
}

// A zeroed thumbnail buffer, or null when the allocator refuses or the length would not fit its 32 bits.
uint8_t* allocate_thumbnail(uint64_t n) {
    return n <= UINT32_MAX ? static_cast<uint8_t*>(guarded_calloc(n, 1)) : nullptr;
}

// "P6\n<width> <height>\n255\n" into header; its length.
size_t format_ppm_header(char (&header)[64], uint16_t width, uint16_t height) {
    return static_cast<size_t>(std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height));
}

} // namespace

int c_tolvex_core::extract_jpeg_thumbnail(owned_buffer<uint8_t[]>& bytes, uint32_t& length) {
    if (thumbnail_length < 2)
        return no_thumbnail;
    // A stream cut by the end of the file keeps only what the file holds, so that its decoder meets the end
    // where the data ends; at least the two marker bytes, even from a file shorter than that.
    const uint64_t position = file->position();
    const uint64_t held = position < file->size() ? file->size() - position : 0;
    const uint64_t n = std::max<uint64_t>(std::min(bounded_by_file(thumbnail_length, *file), held), 2);
    uint8_t* buffer = allocate_thumbnail(n);
    if (!buffer)
        return out_of_memory;
    read_bytes(buffer, 1, n);
    // Some makers store the preview behind a marker of their own; hosts expect a JPEG start.
    buffer[0] = 0xFF;
    buffer[1] = 0xD8;
    bytes.reset(buffer);
    length = static_cast<uint32_t>(n);
    return jpeg_bytes;
}

int c_tolvex_core::extract_ppm_thumbnail(owned_buffer<uint8_t[]>& bytes, uint32_t& length) {
    bytes.reset();
    length = 0;
    const uint64_t n = bounded_by_file(uint64_t{thumbnail_width} * thumbnail_height * 3, *file);
    char header[64];
    const size_t header_length = format_ppm_header(header, thumbnail_width, thumbnail_height);
    // The samples are read straight behind the header: the stored rows are already red, green, blue bytes.
    uint8_t* buffer = allocate_thumbnail(header_length + n);
    if (!buffer)
        return out_of_memory;
    std::memcpy(buffer, header, header_length);
    read_bytes(buffer + header_length, 1, n);
    bytes.reset(buffer);
    length = static_cast<uint32_t>(header_length + n);
    return ppm_image;
}

int c_tolvex_core::extract_rollei_thumbnail(owned_buffer<uint8_t[]>& bytes, uint32_t& length) {
    bytes.reset();
    length = 0;
    const uint32_t count = uint32_t{thumbnail_width} * thumbnail_height;
    thumbnail_length = count;
    const uint64_t words = bounded_by_file(uint64_t{count} * 2, *file) / 2;
    owned_buffer<uint16_t[]> pixels(static_cast<uint16_t*>(guarded_calloc(words, 2)));
    if (!pixels)
        return out_of_memory;
    char header[64];
    const size_t header_length = format_ppm_header(header, thumbnail_width, thumbnail_height);
    read_u16_array(pixels.get(), static_cast<uint32_t>(words));
    uint8_t* buffer = allocate_thumbnail(header_length + 3 * words);
    if (!buffer)
        return out_of_memory;
    std::memcpy(buffer, header, header_length);
    // 5-6-5 words with red in the low bits.
    uint8_t* out = buffer + header_length;
    for (uint64_t i = 0; i < words; ++i, out += 3) {
        const unsigned w = pixels[i];
        out[0] = static_cast<uint8_t>(w << 3);
        out[1] = static_cast<uint8_t>((w >> 5) << 2);
        out[2] = static_cast<uint8_t>((w >> 11) << 3);
    }
    bytes.reset(buffer);
    length = static_cast<uint32_t>(header_length + 3 * words);
    return ppm_image;
}

} // namespace tolvex
