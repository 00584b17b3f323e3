// Lossless JPEG streams: the header reader, the row decoder and the generic decoder with the Canon
// slice layout. Rows are decoded straight from the mapped file by a reader that settles the bit reader's
// state and the file position exactly where byte-wise reading would have left them.
#include <algorithm>
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/decode/ljpeg_bit_source.h"

namespace tolvex {

namespace {

// A description of one Huffman table kept until the header is complete: only the last definition of
// each table id is built, so a header repeating a table thousands of times costs no more than one.
struct pending_table {
    bool present = false;
    uint16_t length = 0;
    uint8_t bytes[16 + 16 * 255] = {};
};

// Bytes a canonical-code description occupies (16 counts, then one symbol per code), bounded by avail.
size_t description_length(const uint8_t* p, size_t avail) {
    size_t length = 16;
    for (size_t i = 0; i < 16 && i < avail; ++i)
        length += p[i];
    return std::min(length, avail);
}

// Quick tables answer from the next quick_bits bits of the stream, one entry per bit pattern:
//   difference << 16 | bits              a code and its extra bits, bits (1 ... quick_bits) in all, so
//                                        that the entry itself is the accumulator's shift count;
//   extra << 16 | bits << 8 | 0x40      a code whose extra bits do not fit the pattern (extra 1 ... 16);
//   0x40                                 no quick answer (a longer code, a damaged table).
constexpr int quick_bits = 11;
constexpr int32_t quick_miss = 0x40;

// The difference a category len and its extra bits stand for. Categories above 16 only come from damaged
// tables; their shift counts wrap as the hardware wraps them.
inline int32_t extend_difference(uint32_t value, int len) {
    if (len == 0)
        return 0;
    if (!(value & (1u << ((len - 1) & 31))))
        value -= (1u << (len & 31)) - 1;
    return static_cast<int32_t>(value);
}

// The two-dimensional predictors from the left (a), upper (b) and upper-left (c) samples.
inline int32_t predict(int predictor, int32_t a, int32_t b, int32_t c) {
    switch (predictor) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return c;
    case 4:
        return a + b - c;
    case 5:
        return a + ((b - c) >> 1);
    case 6:
        return b + ((a - c) >> 1);
    case 7:
        return (a + b) >> 1;
    default:
        return 0;
    }
}

// Moves the file past the next restart marker, starting two bytes back so that a marker the bit reader
// has already stopped at is found again; without one the file is left at its end.
void skip_to_restart_marker(io::input_stream& file) {
    file.seek(-2, io::seek_origin::current);
    const uint8_t* data = file.data();
    uint64_t size = file.size();
    uint64_t p = file.position();
    uint32_t window = 0;
    while (p < size) {
        window = (window << 8 | data[p++]) & 0xFFFF;
        if (window >> 4 == 0xFFD) {
            file.seek(static_cast<int64_t>(p), io::seek_origin::start);
            return;
        }
    }
    file.seek(static_cast<int64_t>(p), io::seek_origin::start);
    file.mark_at_end();
}

// What one line decode needs besides the bit source.
struct row_context {
    ljpeg_descriptor& d;
    uint16_t* cur;
    bool dng_sixteen;
    uint32_t over_mask;
    uint32_t over = 0;
};

// The difference of one sample, read through the exact per-read interface.
inline int32_t read_difference(ljpeg_bit_source& src, const uint16_t* table, bool dng_sixteen) {
    int len = static_cast<int>(src.code(table));
    if (len == 16 && dng_sixteen)
        return -32768;
    return extend_difference(src.bits(len), len);
}

// A line whose samples are predicted from the left only (the first line of an interval, or predictor 1)
// and have no subsampling: the common case. The bit source's accumulator lives in locals here, and
// the quick tables answer most samples with one lookup.
template <int fixed_components> void decode_left_predicted(ljpeg_bit_source& src, row_context& r) {
    const int comps = fixed_components ? fixed_components : r.d.components;
    const int64_t width = r.d.line_width;
    if (width == 0)
        return;
    const uint16_t* tables[6];
    const int32_t* quick[6];
    int widths[6];
    for (int c = 0; c < comps; ++c) {
        tables[c] = r.d.tables[c];
        quick[c] = r.d.quick_tables[c];
        widths[c] = tables[c][0];
    }
    const bool dng_sixteen = r.dng_sixteen;
    uint64_t acc = src.acc;
    int avail = src.avail;
    int64_t base = src.base, high = src.high;

    // The difference of component c's next sample. Byte-wise reading would have peeked the table's
    // width for the code; only the last such peek of each component can be the furthest, so the
    // caller notes the peeks of the first and last column and skips the bookkeeping in between.
    auto difference = [&](int c, bool note) __attribute__((always_inline))->int32_t {
        if (avail < ljpeg_bit_source::fast_bits) [[unlikely]] {
            if (!src.refill_clear(acc, avail, base)) {
                if (!src.refill_word(acc, avail, base)) {
                    // A 0xFF nearby or the end of the file: byte by byte.
                    src.acc = acc, src.avail = avail, src.base = base;
                    src.refill();
                    acc = src.acc, avail = src.avail, base = src.base;
                }
                src.find_clear_bytes();
            }
            if (avail < ljpeg_bit_source::fast_bits) {
                src.acc = acc, src.avail = avail, src.base = base, src.high = high;
                int32_t diff = read_difference(src, tables[c], dng_sixteen);
                acc = src.acc, avail = src.avail, base = src.base, high = src.high;
                return diff;
            }
        }
        if (note)
            high = std::max(high, base - avail + widths[c]);
        const int32_t q = quick[c][acc >> (64 - quick_bits)];
        if (!(q & quick_miss)) [[likely]] {
            acc <<= q & 63;
            avail -= q & 63;
            return q >> 16;
        }
        if (q != quick_miss) {
            // The code fits, its 1 ... 16 extra bits do not: one shift past both.
            const int total = q >> 8 & 0xFF, extra = q >> 16;
            const uint32_t value = static_cast<uint32_t>((acc << (total - extra)) >> (64 - extra));
            acc <<= total;
            avail -= total;
            return value < 1u << (extra - 1) ? static_cast<int32_t>(value) - (1 << extra) + 1
                                             : static_cast<int32_t>(value);
        }
        if (widths[c] == 0)
            return 0;
        const uint16_t entry = tables[c][1 + (acc >> (64 - widths[c]))];
        const int code_bits = entry >> 8, len = entry & 0xFF;
        acc <<= code_bits;
        avail -= code_bits;
        if (len == 0)
            return 0;
        if (len == 16 && dng_sixteen)
            return -32768;
        if (len > 16) {
            src.acc = acc, src.avail = avail, src.base = base, src.high = high;
            int32_t diff = extend_difference(src.bits(len), len);
            acc = src.acc, avail = src.avail, base = src.base, high = src.high;
            return diff;
        }
        uint32_t value = static_cast<uint32_t>(acc >> (64 - len));
        acc <<= len;
        avail -= len;
        return value < 1u << (len - 1) ? static_cast<int32_t>(value) - (1 << len) + 1 : static_cast<int32_t>(value);
    };

    // The left neighbour of each component stays in a register: fixed component counts unroll.
    uint32_t over = 0;
    uint16_t* cur = r.cur;
    uint32_t left[6];
    for (int c = 0; c < comps; ++c) {
        uint32_t pred = static_cast<uint32_t>(r.d.dc_predictors[c]);
        uint32_t value = pred + static_cast<uint32_t>(difference(c, true));
        r.d.dc_predictors[c] = static_cast<int32_t>(value);
        left[c] = cur[c] = static_cast<uint16_t>(value);
        over |= left[c];
    }
    const int64_t last = (width - 1) * comps;
    for (int64_t i = comps; i < last; i += comps) {
        // Topping up once a column, where that is quick, spares most samples their refill branch.
        src.refill_clear(acc, avail, base);
#pragma GCC unroll 4
        for (int c = 0; c < comps; ++c) {
            left[c] = static_cast<uint16_t>(left[c] + static_cast<uint32_t>(difference(c, false)));
            cur[i + c] = static_cast<uint16_t>(left[c]);
            over |= left[c];
        }
    }
    if (width > 1)
        for (int c = 0; c < comps; ++c) {
            left[c] = static_cast<uint16_t>(left[c] + static_cast<uint32_t>(difference(c, true)));
            cur[last + c] = static_cast<uint16_t>(left[c]);
            over |= left[c];
        }
    src.acc = acc, src.avail = avail, src.base = base, src.high = high;
    r.over |= over & r.over_mask;
}

// Places decoded lines into raw_image: running position, interlaced fields, the Canon slice layout and
// the two-column shift of 3984-column frames. Samples that would land outside raw_image are dropped.
class frame_placer {
  public:
    frame_placer(c_tolvex_core& e, const ljpeg_descriptor& d)
        : e_(e), raw_(e.raw_image.get()), width_(e.raw_width), rows_(static_cast<int64_t>(e.frame_rows())),
          jwide_(int64_t{d.line_width} * d.components), lines_(d.line_count), slices_(e.canon_slices[0]),
          slice_(e.canon_slices[1]), last_slice_(e.canon_slices[2]), shift_(e.raw_width == 3984),
          identity_curve_(e.tone_curve_is_identity()) {}

    // Lines after this many can store nothing, so the decoder stops there; the limits are generous by
    // a row so that the shift into the row above is covered.
    int64_t useful_lines() const {
        if (!raw_ || width_ == 0 || jwide_ == 0 || lines_ <= 0)
            return 0;
        int64_t last;
        if (slices_) {
            int64_t strip = slice_ * lines_;
            if (slices_ * slice_ < width_ && last_slice_ > 0)
                last = slices_ * strip + (rows_ + 1) * last_slice_ - 1;
            else if (slice_ > 0)
                last = std::min<int64_t>(slices_ - 1, (width_ - 1) / slice_) * strip +
                       std::min<int64_t>(lines_, rows_ + 1) * slice_ - 1;
            else
                return 0;
        } else if (e_.decoder_flags & 1) {
            int64_t span = (width_ + jwide_ - 2) / width_ + 1;
            return std::min<int64_t>(lines_, 2 * std::max<int64_t>(rows_, e_.height + span) + 2);
        } else {
            last = rows_ * width_ - 1;
        }
        return std::min<int64_t>(lines_, last / jwide_ + 1);
    }

    void place(int64_t jrow, const uint16_t* rp) {
        if (e_.decoder_flags & 1)
            row_ = jrow & 1 ? e_.height - 1 - jrow / 2 : jrow / 2;
        if (slices_) {
            place_sliced(jrow, rp);
        } else if (shift_) {
            for (int64_t jcol = 0; jcol < jwide_; ++jcol) {
                if ((col_ -= 2) < 0) {
                    --row_;
                    col_ += 3984;
                }
                store(row_, col_, rp + jcol, 1);
                if (++col_ >= width_)
                    col_ = 0, ++row_;
            }
        } else {
            for (int64_t jcol = 0; jcol < jwide_;) {
                int64_t run = std::min(jwide_ - jcol, width_ - col_);
                store(row_, col_, rp + jcol, run);
                jcol += run;
                if ((col_ += run) >= width_)
                    col_ = 0, ++row_;
            }
        }
    }

  private:
    // Strip i of the stream holds slice columns i * slice_ onwards, all its rows in order; the last
    // strip is last_slice_ wide and takes whatever the full strips do not.
    void place_sliced(int64_t jrow, const uint16_t* rp) {
        const int64_t strip = slice_ * lines_;
        for (int64_t jcol = 0; jcol < jwide_;) {
            int64_t k = jrow * jwide_ + jcol;
            int64_t i = strip ? k / strip : slices_;
            int64_t strip_width = slice_;
            if (i >= slices_) {
                i = slices_;
                strip_width = last_slice_;
            }
            if (strip_width == 0)
                return;
            k -= i * strip;
            int64_t row = k / strip_width, col = k % strip_width;
            int64_t run = std::min(jwide_ - jcol, strip_width - col);
            col += i * slice_;
            if (shift_) {
                for (int64_t j = 0; j < run; ++j) {
                    int64_t c = col + j - 2, r = row;
                    if (c < 0)
                        --r, c += 3984;
                    store(r, c, rp + jcol + j, 1);
                }
            } else {
                store(row, col, rp + jcol, run);
            }
            jcol += run;
        }
    }

    // count samples into row, from col on, clipped to raw_image.
    void store(int64_t row, int64_t col, const uint16_t* from, int64_t count) {
        if (row < 0 || row >= rows_ || col >= width_)
            return;
        count = std::min(count, width_ - col);
        uint16_t* to = raw_ + row * width_ + col;
        if (identity_curve_)
            std::memcpy(to, from, static_cast<size_t>(count) * 2);
        else
            for (int64_t j = 0; j < count; ++j)
                to[j] = e_.tone_curve[from[j]];
    }

    c_tolvex_core& e_;
    uint16_t* raw_;
    int64_t width_, rows_, jwide_, lines_;
    int64_t slices_, slice_, last_slice_;
    bool shift_;
    bool identity_curve_;
    int64_t row_ = 0, col_ = 0;
};

// Fills a quick table from a full one; category 16 stands alone when dng_sixteen says so.
void build_quick_table(int32_t* quick, const uint16_t* table, bool dng_sixteen) {
    const int width = table[0];
    for (uint32_t v = 0; v < 1u << quick_bits; ++v) {
        quick[v] = quick_miss;
        if (width == 0)
            continue;
        uint32_t index = width <= quick_bits ? v >> (quick_bits - width) : v << (width - quick_bits);
        uint16_t entry = table[1 + index];
        int code_bits = entry >> 8, len = entry & 0xFF;
        if (code_bits == 0 || code_bits > quick_bits || len > 16)
            continue;
        int32_t diff;
        if (len == 16 && dng_sixteen) {
            diff = -32768;
        } else if (code_bits + len <= quick_bits) {
            diff = extend_difference(len ? v >> (quick_bits - code_bits - len) & ((1u << len) - 1) : 0, len);
            code_bits += len;
        } else {
            quick[v] = len << 16 | (code_bits + len) << 8 | quick_miss;
            continue;
        }
        quick[v] = static_cast<int32_t>(static_cast<uint32_t>(diff) << 16 | static_cast<uint32_t>(code_bits));
    }
}

} // namespace

int c_tolvex_core::read_ljpeg_header(ljpeg_cursor& at, ljpeg_descriptor& d, int info_only) {
    io::input_stream& file = *at.file;
    d = ljpeg_descriptor{};
    d.restart_interval = 0x7FFFFFFF;
    uint8_t start[2] = {};
    file.read(start, 1, 2);
    if (start[1] != 0xD8)
        return 0;
    // A segment's length field is 16 bits, so one buffer holds any segment; bytes the file does not
    // deliver read as zero.
    owned_buffer<uint8_t[]> segment(static_cast<uint8_t*>(guarded_malloc(0x10000, 1)));
    fail_memory(segment.get(), "memory error");
    pending_table pending[4];
    for (;;) {
        uint8_t head[4] = {};
        file.read(head, 1, 4);
        int tag = head[0] << 8 | head[1];
        int length = (head[2] << 8 | head[3]) - 2;
        if (tag <= 0xFF00 || file.at_end() || length < 0)
            return 0;
        size_t got = file.read(segment.get(), 1, static_cast<size_t>(length));
        // Clear what a short segment left over, as far as any field below looks.
        size_t looked_at = std::max<size_t>(static_cast<size_t>(length), 520);
        if (got < looked_at)
            std::memset(segment.get() + got, 0, looked_at - got);
        const uint8_t* s = segment.get();
        switch (tag) {
        case 0xFFC3:
            d.subsampling = ((s[7] >> 4) * (s[7] & 15) - 1) & 3;
            [[fallthrough]];
        case 0xFFC0:
            d.precision = s[0];
            d.line_count = s[1] << 8 | s[2];
            d.line_width = s[3] << 8 | s[4];
            d.components = s[5] + d.subsampling;
            if (length == 9 && at.dng_version == 0)
                file.get_byte();
            break;
        case 0xFFC4:
            if (info_only)
                break;
            for (size_t at = 0; at < static_cast<size_t>(length);) {
                int id = s[at++];
                if (id >= 4)
                    break;
                size_t n = description_length(s + at, static_cast<size_t>(length) - at);
                pending[id].present = true;
                pending[id].length = static_cast<uint16_t>(n);
                std::memcpy(pending[id].bytes, s + at, n);
                at += n;
            }
            break;
        case 0xFFDA: {
            int ns = s[0];
            d.predictor = s[1 + 2 * ns];
            d.precision -= s[3 + 2 * ns] & 0x0F;
            break;
        }
        case 0xFFDD:
            if (int interval = s[0] << 8 | s[1])
                d.restart_interval = interval;
            break;
        default:
            break;
        }
        if (tag == 0xFFDA)
            break;
    }
    if (info_only)
        return 1;
    for (int id = 0; id < 4; ++id)
        if (pending[id].present) {
            const uint8_t* cursor = pending[id].bytes;
            d.owned_tables[id] = build_huffman_table(cursor, pending[id].bytes + pending[id].length);
            d.tables[id] = d.owned_tables[id].get();
        }
    for (int c = 1; c < 6; ++c)
        if (!d.tables[c])
            d.tables[c] = d.tables[c - 1];
    if (d.subsampling) {
        for (int c = 2; c < 6; ++c)
            d.tables[c] = d.tables[1];
        for (int c = 1; c <= d.subsampling; ++c)
            d.tables[c] = d.tables[0];
    }
    // Six tables serve at most six samples per column, and a stream without its first table has no
    // code to read; neither can be decoded.
    if (d.components < 1 || d.components > 6 || !d.tables[0])
        return 0;
    d.row_buffer.reset(static_cast<uint16_t*>(
        guarded_calloc(2 * static_cast<uint64_t>(d.line_width) * static_cast<uint64_t>(d.components), 2)));
    fail_memory(d.row_buffer.get(), "memory error");
    d.owned_quick_tables.reset(static_cast<int32_t*>(guarded_malloc(4u << quick_bits, sizeof(int32_t))));
    fail_memory(d.owned_quick_tables.get(), "memory error");
    const bool dng_sixteen = at.dng_version == 0 || at.dng_version >= 0x1010000;
    for (int id = 0; id < 4; ++id)
        if (d.owned_tables[id])
            build_quick_table(d.owned_quick_tables.get() + (id << quick_bits), d.owned_tables[id].get(), dng_sixteen);
    for (int c = 0; c < 6; ++c)
        for (int id = 0; id < 4; ++id)
            if (d.tables[c] && d.tables[c] == d.owned_tables[id].get())
                d.quick_tables[c] = d.owned_quick_tables.get() + (id << quick_bits);
    at.jpeg_stuffing = 1;
    return 1;
}

uint16_t* c_tolvex_core::decode_ljpeg_row(ljpeg_cursor& at, int jrow, ljpeg_descriptor& d) {
    const int comps = d.components;
    const int64_t jwide = int64_t{d.line_width} * comps;
    bool restart = int64_t{jrow} * d.line_width % d.restart_interval == 0;
    if (restart) {
        for (int32_t& p : d.dc_predictors)
            p = static_cast<int32_t>(1u << ((d.precision - 1) & 31));
        if (jrow != 0)
            skip_to_restart_marker(*at.file);
        at.bit_buffer = 0;
        at.bit_count = 0;
        at.marker_flag = 0;
    }
    row_context r{d, d.row_buffer.get() + (jrow & 1) * jwide, at.dng_version == 0 || at.dng_version >= 0x1010000,
                  d.precision >= 0 && d.precision < 16 ? 0xFFFFu << d.precision & 0xFFFF : 0};
    const uint16_t* prev = d.row_buffer.get() + (~jrow & 1) * jwide;
    // The first line of a restart interval has no line above it, as the first line of the stream.
    const bool above = jrow > 0 && !restart;

    ljpeg_bit_source src(at);
    // A reader that ran dry stays so until the next restart: every difference is 0, and a line
    // predicted from the left only repeats each component's first value.
    const bool dry = at.bit_count < 0;
    const bool left_only = !above || d.predictor == 1;
    if (dry && left_only) {
        for (int c = 0; c < comps; ++c) {
            uint16_t value = static_cast<uint16_t>(d.dc_predictors[d.subsampling && c <= d.subsampling ? 0 : c]);
            for (int64_t i = c; i < jwide; i += comps)
                r.cur[i] = value;
            if (d.line_width)
                r.over |= value & r.over_mask;
        }
    } else if (d.subsampling == 0 && left_only && d.quick_tables[comps - 1]) {
        switch (comps) {
        case 1:
            decode_left_predicted<1>(src, r);
            break;
        case 2:
            decode_left_predicted<2>(src, r);
            break;
        case 3:
            decode_left_predicted<3>(src, r);
            break;
        case 4:
            decode_left_predicted<4>(src, r);
            break;
        default:
            decode_left_predicted<0>(src, r);
            break;
        }
    } else {
        uint16_t* cur = r.cur;
        int32_t luma = 0;
        for (int64_t x = 0, i = 0; x < d.line_width; ++x)
            for (int c = 0; c < comps; ++c, ++i) {
                int32_t diff = dry ? 0 : read_difference(src, d.tables[c], r.dng_sixteen);
                int32_t pred;
                if (d.subsampling && c <= d.subsampling && (x | c))
                    pred = luma;
                else if (x > 0)
                    pred = cur[i - comps];
                else {
                    pred = d.dc_predictors[c];
                    d.dc_predictors[c] =
                        static_cast<int32_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(diff));
                }
                if (above && x > 0)
                    pred = predict(d.predictor, pred, prev[i], prev[i - comps]);
                uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(diff));
                cur[i] = value;
                r.over |= value & r.over_mask;
                if (c <= d.subsampling)
                    luma = value;
            }
    }
    src.settle();
    if (r.over)
        at.data_error = 1;
    return r.cur;
}

ljpeg_cursor c_tolvex_core::own_ljpeg_cursor() {
    return {file.get(), bit_buffer, bit_count, marker_flag, jpeg_stuffing, data_error, dng_version};
}

void c_tolvex_core::adopt_ljpeg_cursor(const ljpeg_cursor& at) {
    bit_buffer = at.bit_buffer;
    bit_count = at.bit_count;
    marker_flag = at.marker_flag;
    jpeg_stuffing = at.jpeg_stuffing;
    data_error = at.data_error;
}

int c_tolvex_core::read_ljpeg_header(ljpeg_descriptor& d, int info_only) {
    ljpeg_cursor at = own_ljpeg_cursor();
    const int found = read_ljpeg_header(at, d, info_only);
    adopt_ljpeg_cursor(at);
    return found;
}

uint16_t* c_tolvex_core::decode_ljpeg_row(int jrow, ljpeg_descriptor& d) {
    ljpeg_cursor at = own_ljpeg_cursor();
    uint16_t* line = decode_ljpeg_row(at, jrow, d);
    adopt_ljpeg_cursor(at);
    // Each line read from the engine's file is a unit of its data.
    data_unit_done();
    return line;
}

void c_tolvex_core::decode_lossless_jpeg() {
    ljpeg_descriptor d;
    // One unit until the header tells the lines: a file cut before it held none of the data.
    begin_data_units(1);
    if (!read_ljpeg_header(d, 0))
        return;
    frame_placer placer(*this, d);
    const int64_t lines = placer.useful_lines();
    begin_data_units(static_cast<uint64_t>(lines));
    for (int64_t jrow = 0; jrow < lines; ++jrow)
        placer.place(jrow, decode_ljpeg_row(static_cast<int>(jrow), d));
}

} // namespace tolvex
