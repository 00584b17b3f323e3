// Decoders of bit-packed samples: the generic packer of many cameras (refill units, filler bytes,
// interlaced fields, swapped columns) and two fixed layouts of ten-bit samples.
// The generic one reads the mapped file directly; its hot loop holds no per-sample call.
#include <algorithm>
#include <cstring>

#include "engine/core/byte_load.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/decode/packed_avx2.h"

namespace tolvex {

unpack_samples_routine vector_unpack_routine() {
#if defined(__x86_64__)
    static const unpack_samples_routine chosen = __builtin_cpu_supports("avx2") ? unpack_samples_avx2 : nullptr;
    return chosen;
#else
    return nullptr;
#endif
}

namespace {

// The byte stream of decode_packed: bytes past the end read as 0 (the format leaves them open), and
// the position stays where the C runtime's would.
struct packed_stream {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    // Bytes read from the file and bytes asked for past its end.
    uint64_t taken = 0, missing = 0;

    uint32_t next() { return byte_or(0); }
    // A byte read on its own, -1 at the end, as a filler byte is read.
    int single() { return byte_or(-1); }

    int byte_or(int filler) {
        if (pos < size) {
            ++taken;
            return data[pos++];
        }
        ++missing;
        return filler;
    }
};

} // namespace

// The 64 bits of a stream of unit_bytes-byte little-endian units that start at p (p on a unit
// boundary), most significant first: the units in order, each unit's bytes from its top.
template <int unit_bytes> inline uint64_t unit_window(const uint8_t* p) {
    if constexpr (unit_bytes == 1)
        return load_be64(p);
    // The eight bytes as one little-endian number hold the units in reverse; swapping them back leaves
    // each unit's bytes from its top.
    uint64_t x = load_le64(p);
    uint64_t y = x << 32 | x >> 32;
    if constexpr (unit_bytes == 4)
        return y;
    return (y & 0x0000FFFF0000FFFFu) << 16 | (y >> 16 & 0x0000FFFF0000FFFFu);
}

// Rows of a packed stream without filler bytes, read by bit position: sample values depend only on
// where the stream's bits lie, never on when a byte-wise reader would have fetched them.
template <int unit_bytes> struct packed_rows {
    const uint8_t* data;
    uint64_t size;
    uint64_t start; // file offset of the stream's first unit
    uint64_t p = 0; // bits of the stream consumed
    uint64_t loaded_units = 0;

    static constexpr uint64_t unit_bits = 8 * unit_bytes;

    // The stream from bit position q on, at the top of 64 bits; with checked, bytes past the end of
    // the file read as 0.
    template <bool checked> uint64_t window(uint64_t q) const {
        uint64_t at = start + q / unit_bits * unit_bytes;
        uint64_t w;
        if (!checked || at + 8 <= size) {
            w = unit_window<unit_bytes>(data + at);
        } else {
            uint8_t tail[8] = {};
            if (at < size)
                std::memcpy(tail, data + at, static_cast<size_t>(size - at));
            w = unit_window<unit_bytes>(tail);
        }
        return w << (q % unit_bits);
    }

    template <bool checked>
    void samples_of(uint16_t* raw, uint64_t base, uint64_t capacity, int64_t samples, int b, uint64_t swap) const {
        const int drop = 64 - b;
        const uint64_t step = static_cast<uint64_t>(b);
        uint64_t q = p;
        if (swap == 0 && base + static_cast<uint64_t>(samples) <= capacity) {
            uint16_t* out = raw + base;
            int64_t col = 0;
            // Rows that start on a unit go eight samples at a time where the processor can; the rest, and
            // every row elsewhere, sample by sample.
            const uint64_t at = start + q / 8;
            if (const unpack_samples_routine vector = vector_unpack_routine();
                vector && q % unit_bits == 0 && at < size) {
                col = static_cast<int64_t>(vector(data + at, static_cast<size_t>(size - at), out,
                                                  static_cast<size_t>(samples), b, unit_bytes));
                q += static_cast<uint64_t>(col) * step;
            }
            for (; col < samples; ++col, q += step)
                out[col] = static_cast<uint16_t>(window<checked>(q) >> drop);
        } else {
            for (int64_t col = 0; col < samples; ++col, q += step) {
                uint64_t at = base + (static_cast<uint64_t>(col) ^ swap);
                if (at < capacity)
                    raw[at] = static_cast<uint16_t>(window<checked>(q) >> drop);
            }
        }
    }

    void row(uint16_t* raw, uint64_t base, uint64_t capacity, int64_t samples, int b, uint64_t swap) {
        // Rows whose every window lies inside the file go without a check per sample.
        uint64_t last = p + static_cast<uint64_t>(samples * b);
        if (start + last / unit_bits * unit_bytes + 8 <= size)
            samples_of<false>(raw, base, capacity, samples, b, swap);
        else
            samples_of<true>(raw, base, capacity, samples, b, swap);
        p += static_cast<uint64_t>(samples * b);
        loaded_units = std::max(loaded_units, (p + 8 * unit_bytes - 1) / (8 * unit_bytes));
    }

    // Tells the file what the rows so far took from it and what they wanted past its end.
    void count_reads(io::input_stream& file) const {
        const uint64_t end = start + loaded_units * unit_bytes;
        const uint64_t held = std::clamp(size, start, end);
        file.count_direct(held - start, end - held);
    }
};

void c_tolvex_core::decode_packed() {
    const int b = bits_per_sample;
    const uint32_t f = decoder_flags;
    // Samples wider than half the 64-bit buffer would not fit beside a refill.
    if (!raw_image || b < 1 || b > 32)
        return;
    int64_t row_bytes, samples;
    if (int64_t{raw_width} * 8 >= int64_t{width} * b) {
        row_bytes = raw_width;
        samples = int64_t{raw_width} * 8 / b;
    } else {
        samples = raw_width;
        row_bytes = int64_t{raw_width} * b / 8;
    }
    const int64_t pad_bits = row_bytes * 8 - samples * b;
    if (f & 1)
        row_bytes = row_bytes * 16 / 15;
    const int unit = 8 + static_cast<int>(f & 0x18);
    const int64_t half = (int64_t{raw_height} + 1) / 2;
    const uint64_t swap = f >> 6;
    const uint64_t capacity = frame_samples();
    uint16_t* raw = raw_image.get();
    auto row_of = [&](int64_t irow) { return f & 2 ? irow % half * 2 + irow / half : irow; };
    auto second_field = [&](uint64_t size) -> uint64_t {
        return compression ? raw_data_offset + ((static_cast<uint64_t>(half * row_bytes) + 2047) & ~uint64_t{2047})
                           : (size / 2) & ~uint64_t{3};
    };

    if (!(f & 1) && unit != 24) {
        auto run = [&](auto rows) {
            for (int64_t irow = 0; irow < raw_height; ++irow) {
                int64_t row = row_of(irow);
                if ((f & 6) == 6 && row == 1) {
                    rows.count_reads(*file);
                    rows.start = second_field(rows.size);
                    rows.p = rows.loaded_units = 0;
                }
                rows.row(raw, static_cast<uint64_t>(row) * raw_width, capacity, samples, b, swap);
                rows.p += static_cast<uint64_t>(pad_bits);
            }
            rows.count_reads(*file);
            // Where a byte-wise reader would have stopped: after the units it loaded.
            uint64_t end = rows.start + rows.loaded_units * static_cast<uint64_t>(unit / 8);
            file->seek(static_cast<int64_t>(std::min(end, std::max(rows.size, rows.start))), io::seek_origin::start);
        };
        const uint64_t at = file->position();
        if (unit == 8)
            run(packed_rows<1>{file->data(), file->size(), at});
        else if (unit == 16)
            run(packed_rows<2>{file->data(), file->size(), at});
        else
            run(packed_rows<4>{file->data(), file->size(), at});
        return;
    }

    // Filler bytes are read between the bits, right where a byte-wise reader stands, and three-byte
    // units do not fall on word boundaries: both go unit by unit.
    const uint64_t mask = (uint64_t{1} << b) - 1;
    packed_stream in{file->data(), file->size(), file->position()};
    uint64_t buffer = 0;
    int64_t count = 0;
    for (int64_t irow = 0; irow < raw_height; ++irow) {
        int64_t row = row_of(irow);
        if ((f & 6) == 6 && row == 1) {
            count = 0;
            in.pos = second_field(in.size);
        }
        const uint64_t base = static_cast<uint64_t>(row) * raw_width;
        for (int64_t col = 0; col < samples; ++col) {
            count -= b;
            while (count < 0) {
                buffer <<= unit;
                for (int i = 0; i < unit; i += 8)
                    buffer |= uint64_t{in.next()} << i;
                count += unit;
            }
            // Bit count and up of the buffer; nothing lies above its 64 bits.
            uint64_t at = base + (static_cast<uint64_t>(col) ^ swap);
            if (at < capacity)
                raw[at] = static_cast<uint16_t>(buffer >> count & mask);
            if ((f & 1) && col % 10 == 9 && in.single() != 0 && col < int64_t{left_margin} + width)
                signal_data_error();
        }
        count -= pad_bits;
    }
    file->count_direct(in.taken, in.missing);
    file->seek(static_cast<int64_t>(in.pos), io::seek_origin::start);
}

void c_tolvex_core::decode_nokia_10bit() {
    const size_t row_bytes = size_t{raw_width} * 5 / 4;
    const size_t reverse = byte_order == 0x4949 ? 3 : 0;
    // The reversal of a last group of four reaches three bytes past the row, and a width that is not a
    // multiple of four takes its last samples from the bytes after the row.
    const size_t buffer_bytes = 2 * row_bytes + 3;
    owned_buffer<uint8_t[]> buffer(static_cast<uint8_t*>(guarded_calloc(buffer_bytes, 1)));
    fail_memory(buffer.get(), "memory error");
    uint8_t* data = buffer.get();
    uint8_t* stored = data + row_bytes;
    for (size_t row = 0; row < raw_height; ++row) {
        if (read_bytes(stored, 1, row_bytes) < row_bytes)
            signal_data_error();
        for (size_t i = 0; i < row_bytes; ++i)
            data[i] = stored[i ^ reverse];
        if (!raw_image)
            continue;
        uint16_t* out = raw_image.get() + row * raw_width;
        for (size_t dp = 0, col = 0; col < raw_width && dp + 5 <= buffer_bytes; dp += 5, col += 4) {
            const uint8_t* d = data + dp;
            const uint16_t s[4] = {
                static_cast<uint16_t>(d[0] << 2 | (d[4] & 3)), static_cast<uint16_t>(d[1] << 2 | (d[4] >> 2 & 3)),
                static_cast<uint16_t>(d[2] << 2 | (d[4] >> 4 & 3)), static_cast<uint16_t>(d[3] << 2 | d[4] >> 6)};
            std::copy(s, s + std::min<size_t>(4, raw_width - col), out + col);
        }
    }
    white_level = 1023;
}

void c_tolvex_core::decode_rollei() {
    // Each group of ten bytes carries five samples of the first part of the frame and three of the
    // second. A group whose samples of the second part lie past the frame is past the data the frame
    // needs (its first-part samples would overwrite the second part), so decoding stops there.
    const uint64_t frame = uint64_t{raw_width} * raw_height;
    uint64_t first = 0, second = frame * 5 / 8;
    uint32_t acc = 0;
    uint8_t p[10];
    auto store = [&](uint64_t at, uint32_t value) {
        if (raw_image && at < frame)
            raw_image[at] = static_cast<uint16_t>(value & 0x3FF);
    };
    while (second < frame && read_bytes(p, 1, 10) == 10) {
        for (int i = 0; i < 10; i += 2) {
            store(first++, uint32_t{p[i]} << 8 | p[i + 1]);
            acc = acc << 6 | p[i] >> 2;
        }
        for (int shift : {20, 10, 0})
            store(second++, acc >> shift);
    }
    // Only a group the file cut short ends the loop early; the groups after it are data the file lacks too.
    if (second < frame)
        file->count_direct(0, ((frame - second + 2) / 3 - 1) * 10);
    white_level = 0x3FF;
}

} // namespace tolvex
