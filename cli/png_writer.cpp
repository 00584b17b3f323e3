// PNG output: rows filtered and deflated in bands of a fixed size by ISA-L, several bands at once when the command
// gives the picture threads, and written as the one zlib stream the format wants without being copied together.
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

void filter_row(const byte_image& image, int channels, uint32_t y, uint8_t* q) {
    const uint8_t* p = image.row(y);
    if (channels == 4)
        filter_row<4, 4>(p, image.width, q);
    else if (image.channels == 4)
        filter_row<4, 3>(p, image.width, q);
    else
        filter_row<3, 3>(p, image.width, q);
}

// Memory a thread keeps from band to band, and in a batch from picture to picture: fresh pages for every band
// would each be faulted in and zeroed by the kernel first.
class scratch_buffer {
  public:
    uint8_t* reserve(size_t size) {
        if (size > capacity_) {
            bytes_.reset(new (std::nothrow) uint8_t[size]);
            capacity_ = bytes_ ? size : 0;
        }
        return bytes_.get();
    }

  private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

// What a band's thread needs while it works: the band's filtered rows with the window before them, and the
// compressor's level buffer.
struct band_scratch {
    scratch_buffer rows, level;
};
thread_local band_scratch scratch;
// Where the writing thread's bands are deflated, each in a slot of its own; they live until the picture is written.
thread_local scratch_buffer band_outputs;
// Stored blocks bound what deflate can add to data that does not compress.
constexpr size_t output_bound(size_t length) {
    return length + length / 8 + 1024;
}
constexpr size_t output_slot = output_bound(band_bytes);

// The filtered rows as the zlib stream holds them: row_bytes each, size in all.
struct filtered_rows {
    const byte_image& image;
    int channels;
    size_t row_bytes, size;
};

// Bytes from ... to of the filtered rows, filtered into rows as the whole rows that hold them; where from lies
// there, or null without memory.
const uint8_t* filter_span(const filtered_rows& f, size_t from, size_t to, scratch_buffer& rows) {
    const size_t first = from / f.row_bytes, last = (to - 1) / f.row_bytes + 1;
    uint8_t* q = rows.reserve((last - first) * f.row_bytes);
    if (!q)
        return nullptr;
    for (size_t y = first; y < last; ++y)
        filter_row(f.image, f.channels, static_cast<uint32_t>(y), q + (y - first) * f.row_bytes);
    return q + (from - first * f.row_bytes);
}

// One band of the stream: raw deflate blocks that end on a byte (a sync flush), or the final block for the last.
struct deflated_band {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    uLong adler = 1;
    bool done = false;
};

void deflate_band(const filtered_rows& f, size_t first, uint8_t* bytes, deflated_band& band) {
    const size_t last = std::min(f.size, first + band_bytes);
    const size_t length = last - first;
    const size_t window = std::min(first, window_bytes);
    const size_t capacity = output_bound(length);
    uint8_t* level_buffer = scratch.level.reserve(ISAL_DEF_LVL2_DEFAULT);
    const uint8_t* data = level_buffer ? filter_span(f, first - window, last, scratch.rows) : nullptr;
    if (!data)
        return;
    isal_zstream z;
    isal_deflate_init(&z);
    z.level = 2;
    z.level_buf = level_buffer;
    z.level_buf_size = ISAL_DEF_LVL2_DEFAULT;
    if (window > 0 && isal_deflate_set_dict(&z, const_cast<uint8_t*>(data), static_cast<uint32_t>(window)) != COMP_OK)
        return;
    z.next_in = const_cast<uint8_t*>(data + window);
    z.avail_in = static_cast<uint32_t>(length);
    z.next_out = bytes;
    z.avail_out = static_cast<uint32_t>(capacity);
    z.end_of_stream = last == f.size;
    z.flush = last == f.size ? NO_FLUSH : SYNC_FLUSH;
    if (isal_deflate(&z) != COMP_OK || z.avail_in != 0 || z.avail_out == 0)
        return;
    band.bytes = bytes;
    band.size = capacity - z.avail_out;
    band.adler = adler32(1, data + window, static_cast<uInt>(length));
    band.done = true;
}

// A part of the zlib stream, which is written as the parts it was made in.
struct piece {
    const uint8_t* bytes;
    size_t size;
};

bool write_chunk(FILE* out, const char (&type)[5], const std::vector<piece>& data) {
    size_t size = 0;
    for (const piece& p : data)
        size += p.size;
    uint8_t head[8], tail[4];
    put_be32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (std::fwrite(head, 1, 8, out) != 8)
        return false;
    for (const piece& p : data) {
        // zlib takes lengths of at most 4 GiB at a time.
        for (size_t at = 0; at < p.size; at += 1u << 30)
            crc = crc32(crc, p.bytes + at, static_cast<uInt>(std::min<size_t>(p.size - at, 1u << 30)));
        if (p.size && std::fwrite(p.bytes, 1, p.size, out) != p.size)
            return false;
    }
    put_be32(tail, static_cast<uint32_t>(crc));
    return std::fwrite(tail, 1, 4, out) == 4;
}

// The stream as IDAT chunks; chunks hold at most 2^31 - 1 bytes.
bool write_stream(FILE* out, const std::vector<piece>& stream) {
    constexpr size_t chunk_limit = size_t{1} << 30;
    std::vector<piece> chunk;
    size_t filled = 0;
    for (piece p : stream)
        while (p.size > 0) {
            const size_t n = std::min(p.size, chunk_limit - filled);
            chunk.push_back({p.bytes, n});
            filled += n;
            p.bytes += n;
            p.size -= n;
            if (filled == chunk_limit) {
                if (!write_chunk(out, "IDAT", chunk))
                    return false;
                chunk.clear();
                filled = 0;
            }
        }
    return filled == 0 || write_chunk(out, "IDAT", chunk);
}

} // namespace

bool write_png(FILE* out, const byte_image& image, unsigned threads) {
    const int channels = all_opaque(image) ? 3 : 4;
    if (image.width == 0 || image.height == 0 || image.width > INT32_MAX || image.height > INT32_MAX)
        return false;
    const uint64_t row_bytes = 1 + uint64_t{image.width} * static_cast<uint64_t>(channels);
    if (row_bytes > SIZE_MAX / image.height)
        return false;
    const filtered_rows filtered{image, channels, static_cast<size_t>(row_bytes),
                                 static_cast<size_t>(row_bytes * image.height)};
    // The bands' counts are 32 bits wide; a picture of more than 4 GiB of rows is one the command does not write.
    if (filtered.size > UINT32_MAX)
        return false;

    // The zlib stream: a two-byte header, the bands, the Adler-32 of everything; or zlib's own for small pictures.
    std::vector<piece> stream;
    std::vector<uint8_t> small_stream;
    uint8_t header_bytes[2] = {0x78, 0x01}, adler_bytes[4];
    std::vector<deflated_band> bands;
    if (filtered.size < small_picture) {
        const uint8_t* data = filter_span(filtered, 0, filtered.size, scratch.rows);
        uLongf length = compressBound(static_cast<uLong>(filtered.size));
        small_stream.resize(length);
        if (!data || compress2(small_stream.data(), &length, data, static_cast<uLong>(filtered.size), 6) != Z_OK)
            return false;
        stream.push_back({small_stream.data(), length});
    } else {
        bands.resize((filtered.size + band_bytes - 1) / band_bytes);
        // This thread's block, not that of the thread that runs a band; pages are touched only as far as each
        // band's output reaches.
        uint8_t* outputs = band_outputs.reserve(bands.size() * output_slot);
        if (!outputs)
            return false;
        auto run_band = [&](size_t i) { deflate_band(filtered, i * band_bytes, outputs + i * output_slot, bands[i]); };
        if (threads > 1)
            thread_pool(threads).run(bands.size(), run_band);
        else
            for (size_t i = 0; i < bands.size(); ++i)
                run_band(i);
        // Deflate with a 32 KiB window, the fastest level named; the header's check bits make it a multiple of 31.
        stream.push_back({header_bytes, 2});
        uLong adler = 1;
        for (size_t i = 0; i < bands.size(); ++i) {
            if (!bands[i].done)
                return false;
            stream.push_back({bands[i].bytes, bands[i].size});
            const size_t length = std::min(filtered.size - i * band_bytes, band_bytes);
            adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(length));
        }
        put_be32(adler_bytes, static_cast<uint32_t>(adler));
        stream.push_back({adler_bytes, 4});
    }

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13] = {};
    put_be32(header, image.width);
    put_be32(header + 4, image.height);
    header[8] = 8;                     // bits per sample
    header[9] = channels == 4 ? 6 : 2; // RGB with or without alpha; compression, filter and interlace 0
    return std::fwrite(signature, 1, 8, out) == 8 && write_chunk(out, "IHDR", {{header, sizeof header}}) &&
           write_stream(out, stream) && write_chunk(out, "IEND", {});
}

} // namespace tolvex::cli
