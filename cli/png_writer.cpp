// PNG output: rows filtered, then deflated in bands of a fixed size by ISA-L, several bands at once when the
// command gives the picture threads, and joined into the one zlib stream the format wants.
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cli/image_files.h"
#include "engine/core/thread_pool.h"

namespace tolvex::cli {

namespace {

// Bands are cut by the picture alone, so the file is the same for every thread count. Each band is primed with
// the window before it, so the cuts cost almost nothing in size.
constexpr size_t band_bytes = size_t{1} << 20;
constexpr size_t window_bytes = size_t{32} << 10;
// Below this, ISA-L's fastest levels can lose to zlib's on some pictures; zlib's middle level costs little
// there and keeps every file smaller than the fastest level made them.
constexpr size_t small_picture = size_t{256} << 10;

void put_be32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

bool write_chunk(FILE* out, const char (&type)[5], const uint8_t* data, size_t size) {
    uint8_t head[8], tail[4];
    put_be32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    // zlib takes lengths of at most 4 GiB at a time.
    for (size_t at = 0; at < size; at += 1u << 30)
        crc = crc32(crc, data + at, static_cast<uInt>(std::min<size_t>(size - at, 1u << 30)));
    put_be32(tail, static_cast<uint32_t>(crc));
    return std::fwrite(head, 1, 8, out) == 8 && (size == 0 || std::fwrite(data, 1, size, out) == size) &&
           std::fwrite(tail, 1, 4, out) == 4;
}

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

// Row y as PNG stores it: the filter type, then red, green, blue (and alpha) as differences from the pixel to
// the left. The cheapest filter keeps files smaller than zlib's fastest level made them, at a fraction of the time.
template <int from, int to> void filter_row(const uint8_t* p, uint32_t width, uint8_t* q) {
    q[0] = 1;
    ++q;
    uint8_t left[4] = {};
    for (uint32_t x = 0; x < width; ++x, p += from, q += to) {
        const uint8_t pixel[4] = {p[2], p[1], p[0], to == 4 ? p[3] : uint8_t{0}};
        for (int c = 0; c < to; ++c) {
            q[c] = static_cast<uint8_t>(pixel[c] - left[c]);
            left[c] = pixel[c];
        }
    }
}

void filter_rows(const byte_image& image, int channels, uint8_t* filtered, size_t row_bytes, thread_pool* pool) {
    for_row_bands(pool, image.height, 16, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* p = image.row(static_cast<uint32_t>(y));
            uint8_t* q = filtered + static_cast<size_t>(y) * row_bytes;
            if (channels == 4)
                filter_row<4, 4>(p, image.width, q);
            else if (image.channels == 4)
                filter_row<4, 3>(p, image.width, q);
            else
                filter_row<3, 3>(p, image.width, q);
        }
    });
}

// One band of the stream: raw deflate blocks that end on a byte (a sync flush), or the final block for the last.
struct deflated_band {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    uLong adler = 1;
    bool done = false;
};

void deflate_band(const uint8_t* data, size_t total, size_t first, deflated_band& band) {
    const size_t last = std::min(total, first + band_bytes);
    const size_t length = last - first;
    // Stored blocks bound what deflate can add to data that does not compress.
    const size_t capacity = length + length / 8 + 1024;
    band.bytes.reset(new (std::nothrow) uint8_t[capacity]);
    std::unique_ptr<uint8_t[]> level_buffer(new (std::nothrow) uint8_t[ISAL_DEF_LVL2_DEFAULT]);
    if (!band.bytes || !level_buffer)
        return;
    isal_zstream z;
    isal_deflate_init(&z);
    z.level = 2;
    z.level_buf = level_buffer.get();
    z.level_buf_size = ISAL_DEF_LVL2_DEFAULT;
    if (first > 0) {
        const size_t window = std::min(first, window_bytes);
        if (isal_deflate_set_dict(&z, const_cast<uint8_t*>(data + first - window), static_cast<uint32_t>(window)) !=
            COMP_OK)
            return;
    }
    z.next_in = const_cast<uint8_t*>(data + first);
    z.avail_in = static_cast<uint32_t>(length);
    z.next_out = band.bytes.get();
    z.avail_out = static_cast<uint32_t>(capacity);
    z.end_of_stream = last == total;
    z.flush = last == total ? NO_FLUSH : SYNC_FLUSH;
    if (isal_deflate(&z) != COMP_OK || z.avail_in != 0 || z.avail_out == 0)
        return;
    band.size = capacity - z.avail_out;
    band.adler = adler32(1, data + first, static_cast<uInt>(length));
    band.done = true;
}

// The zlib stream of the filtered rows into stream: a two-byte header, the bands, the Adler-32 of everything.
bool deflate_rows(const uint8_t* data, size_t size, std::vector<uint8_t>& stream, thread_pool* pool) {
    if (size < small_picture) {
        uLongf length = compressBound(static_cast<uLong>(size));
        stream.resize(length);
        if (compress2(stream.data(), &length, data, static_cast<uLong>(size), 6) != Z_OK)
            return false;
        stream.resize(length);
        return true;
    }
    std::vector<deflated_band> bands((size + band_bytes - 1) / band_bytes);
    auto run_band = [&](size_t i) { deflate_band(data, size, i * band_bytes, bands[i]); };
    if (pool)
        pool->run(bands.size(), run_band);
    else
        for (size_t i = 0; i < bands.size(); ++i)
            run_band(i);
    size_t total = 2 + 4;
    uLong adler = 1;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (!bands[i].done)
            return false;
        total += bands[i].size;
        const size_t length = std::min(size - i * band_bytes, band_bytes);
        adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(length));
    }
    stream.resize(total);
    // Deflate with a 32 KiB window, the fastest level named; the header's check bits make it a multiple of 31.
    stream[0] = 0x78;
    stream[1] = 0x01;
    size_t at = 2;
    for (deflated_band& band : bands) {
        std::memcpy(stream.data() + at, band.bytes.get(), band.size);
        at += band.size;
        band.bytes.reset();
    }
    put_be32(stream.data() + at, static_cast<uint32_t>(adler));
    return true;
}

} // namespace

bool write_png(FILE* out, const byte_image& image, unsigned threads) {
    const int channels = all_opaque(image) ? 3 : 4;
    if (image.width == 0 || image.height == 0 || image.width > INT32_MAX || image.height > INT32_MAX)
        return false;
    const uint64_t row_bytes = 1 + uint64_t{image.width} * static_cast<uint64_t>(channels);
    if (row_bytes > SIZE_MAX / image.height)
        return false;
    const size_t filtered_size = static_cast<size_t>(row_bytes * image.height);
    // The bands' counts are 32 bits wide; a picture of more than 4 GiB of rows is one the command does not write.
    if (filtered_size > UINT32_MAX)
        return false;
    std::unique_ptr<thread_pool> pool = threads > 1 ? std::make_unique<thread_pool>(threads) : nullptr;
    std::vector<uint8_t> stream;
    {
        std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[filtered_size]);
        if (!filtered)
            return false;
        filter_rows(image, channels, filtered.get(), static_cast<size_t>(row_bytes), pool.get());
        if (!deflate_rows(filtered.get(), filtered_size, stream, pool.get()))
            return false;
    }

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13] = {};
    put_be32(header, image.width);
    put_be32(header + 4, image.height);
    header[8] = 8;                     // bits per sample
    header[9] = channels == 4 ? 6 : 2; // RGB with or without alpha; compression, filter and interlace 0
    if (std::fwrite(signature, 1, 8, out) != 8 || !write_chunk(out, "IHDR", header, sizeof header))
        return false;
    // Chunks hold at most 2^31 - 1 bytes.
    constexpr size_t chunk_limit = size_t{1} << 30;
    for (size_t at = 0; at < stream.size(); at += chunk_limit)
        if (!write_chunk(out, "IDAT", stream.data() + at, std::min(chunk_limit, stream.size() - at)))
            return false;
    static const uint8_t nothing = 0;
    return write_chunk(out, "IEND", &nothing, 0);
}

} // namespace tolvex::cli
