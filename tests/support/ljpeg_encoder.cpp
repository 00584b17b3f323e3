// The lossless process: predict every sample from its coded neighbours, code the difference modulo 2^16
// as a Huffman-coded category plus that many extra bits, byte-stuff the bits, mark restart intervals.
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/difference_coding.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/bit_writer.h"
#include "tests/support/byte_writer.h"

namespace tolvex::test {

namespace {

// The difference of value from pred modulo 2^16, in -32767 ... 32768.
int32_t modular_difference(int32_t value, int32_t pred) {
    // Value 65535 after a prediction of 0 comes out as -1. Exactly 0x8000 stays positive, and it
    // is the one difference of category 16.
    int32_t d = (value - pred) & 0xFFFF;
    return d > 0x8000 ? d - 0x10000 : d;
}

// a is the left neighbour, b the one above, c the one above and to the left. Results may leave the
// 16-bit range, which modular_difference folds back.
int32_t predict(int predictor, int32_t a, int32_t b, int32_t c) {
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
    default:
        return (a + b) >> 1;
    }
}

// The counts must add up to the number of symbols, since a reader finds the end of the entry from
// them alone.
void put_table(byte_writer& w, uint8_t id, const huffman_table_spec& t) {
    w.u8(id);
    for (uint8_t c : t.counts)
        w.u8(c);
    w.raw(t.symbols);
}

} // namespace

// Builds a Huffman code by merging the two rarest trees until one is left, limits it to 16 bits
// and drops the reserved word. A category with frequency 0 gets no code, so a caller that may need
// it later has to give it a count.
huffman_table_spec optimal_table(const std::array<uint64_t, 17>& frequencies) {
    // Symbol 17 stands for the reserved all-ones code word and always occurs once.
    constexpr int n = 18;
    uint64_t freq[n];
    int code_size[n] = {};
    int others[n];
    for (int i = 0; i < 17; ++i)
        freq[i] = frequencies[static_cast<size_t>(i)];
    freq[17] = 1;
    std::fill(others, others + n, -1);
    for (;;) {
        // Ties go to the higher index because of <=, so the reserved symbol is merged as early as
        // possible and ends up among the longest codes.
        int v1 = -1, v2 = -1;
        for (int v = 0; v < n; ++v)
            if (freq[v] && (v1 < 0 || freq[v] <= freq[v1]))
                v1 = v;
        for (int v = 0; v < n; ++v)
            if (freq[v] && v != v1 && (v2 < 0 || freq[v] <= freq[v2]))
                v2 = v;
        if (v2 < 0)
            break;
        // The merged tree lives on under v1, and the zero takes v2 out of the search. The others
        // links chain the members of a tree: the walk makes each member one bit longer, stops at
        // the tail and hangs the second tree there, whose members grow in the same way.
        freq[v1] += freq[v2];
        freq[v2] = 0;
        for (++code_size[v1]; others[v1] >= 0; ++code_size[v1])
            v1 = others[v1];
        others[v1] = v2;
        for (++code_size[v2]; others[v2] >= 0; ++code_size[v2])
            v2 = others[v2];
    }
    int bits[40] = {};
    for (int v = 0; v < n; ++v)
        if (code_size[v])
            ++bits[code_size[v]];
    // Two codes of length i share a prefix. One of them takes that prefix at i - 1, and the other
    // joins a shorter code of length j, both becoming j + 1 long. The number of codes and the code
    // space used stay the same.
    for (int i = 39; i > 16; --i)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    // With no frequencies at all this ends at 0, an entry that is not copied, and the table comes
    // out empty.
    int longest = 16;
    while (longest > 0 && bits[longest] == 0)
        --longest;
    --bits[longest]; // the reserved code word, the last of the longest length
    huffman_table_spec t;
    for (int i = 1; i <= 16; ++i)
        t.counts[static_cast<size_t>(i - 1)] = static_cast<uint8_t>(bits[i]);
    // Symbols by code size, shortest first; the reserved symbol sorts last among the longest.
    for (int size = 1; size < 40; ++size)
        for (int v = 0; v < 17; ++v)
            if (code_size[v] == size)
                t.symbols.push_back(static_cast<uint8_t>(v));
    return t;
}

// Works in two passes: all differences are computed first, because the optimal tables need their
// histogram and the header precedes the data. A line holds line_width positions, each with the
// samples of component 0 and then one of every other component; h0 = 2, v0 = 1 and 3 components
// make 4 samples per position.
std::vector<uint8_t> encode_lossless_jpeg(const std::vector<uint16_t>& samples, int line_width, int line_count,
                                          const ljpeg_settings& s) {
    const int lumas = s.h0 * s.v0;
    const int per_position = lumas + s.components - 1;
    const int precision = s.precision - s.point_transform;
    if (s.precision < 2 || s.precision > 16 || s.components < 1 || s.components > 4 || s.predictor < 1 ||
        s.predictor > 7 || precision < 1 || line_width < 1 || line_count < 1 || s.h0 < 1 || s.v0 < 1)
        throw std::invalid_argument("lossless JPEG: unsupported settings");
    if (lumas > 1 && s.predictor != 1)
        throw std::invalid_argument("lossless JPEG: luma blocks are coded with predictor 1 only");
    if (s.restart_interval % line_width != 0)
        throw std::invalid_argument("lossless JPEG: restart intervals must cover whole lines");
    const size_t row = static_cast<size_t>(line_width) * static_cast<size_t>(per_position);
    if (samples.size() != row * static_cast<size_t>(line_count))
        throw std::invalid_argument("lossless JPEG: sample count does not match the geometry");
    // With two lumas, k = 0 and 1 map to component 0, 2 to component 1 and 3 to component 2.
    auto component_of = [&](int k) { return k < lumas ? 0 : k - lumas + 1; };
    // A component without an entry uses table 0.
    auto table_of = [&](int component) {
        return component < static_cast<int>(s.table_of.size()) ? s.table_of[static_cast<size_t>(component)] : 0;
    };

    // Differences of every sample, in stream order.
    std::vector<int32_t> diffs(samples.size());
    // Half the range after the point transform: 14 bits without a transform start from 8192.
    const int32_t first = 1 << (precision - 1);
    const int lines_per_interval = s.restart_interval ? s.restart_interval / line_width : 0;
    for (int y = 0; y < line_count; ++y) {
        // Must match the test that writes restart markers below, as prediction has to start afresh
        // exactly where a marker stands.
        bool interval_start = y == 0 || (lines_per_interval && y % lines_per_interval == 0);
        const uint16_t* line = samples.data() + static_cast<size_t>(y) * row;
        // On the first line this points at the line itself, only to keep the pointer inside the
        // samples; it is not read there.
        const uint16_t* above = y ? line - row : line;
        auto at = [&](const uint16_t* l, int x, int k) {
            return static_cast<int32_t>(l[x * per_position + k] >> s.point_transform);
        };
        int32_t previous_luma = 0;
        for (int x = 0; x < line_width; ++x)
            for (int k = 0; k < per_position; ++k) {
                int32_t value = at(line, x, k), pred;
                // Lumas in blocks follow one another in stream order, across positions as well.
                // Only the first luma of a line falls through to the rules for column 0.
                if (lumas > 1 && k < lumas && (x | k))
                    pred = previous_luma;
                else if (x == 0)
                    pred = interval_start ? first : at(above, 0, k);
                else if (interval_start)
                    pred = at(line, x - 1, k);
                else
                    pred = predict(s.predictor, at(line, x - 1, k), at(above, x, k), at(above, x - 1, k));
                if (k < lumas)
                    previous_luma = value;
                diffs[static_cast<size_t>(y) * row + static_cast<size_t>(x * per_position + k)] =
                    modular_difference(value, pred);
            }
    }

    // Tables: given ones as they are, optimal ones from the categories of their components.
    std::map<int, huffman_table_spec> tables = s.tables;
    // Components that share a table are counted together, and tables the caller supplied are left
    // out and stay unchanged.
    std::map<int, std::array<uint64_t, 17>> histograms;
    for (size_t i = 0; i < diffs.size(); ++i) {
        int id = table_of(component_of(static_cast<int>(i % static_cast<size_t>(per_position))));
        if (!s.tables.count(id))
            ++histograms[id][static_cast<size_t>(difference_length(diffs[i]))];
    }
    for (auto& [id, histogram] : histograms)
        tables[id] = optimal_table(histogram);
    std::map<int, huffman_code> codes;
    for (auto& [id, t] : tables)
        codes[id] = canonical_code(t.counts.data(), t.symbols);

    byte_writer w(endian::big);
    w.u16(0xFFD8);
    // The length is patched in afterwards because it depends on the symbols. It counts its own two
    // bytes but not the marker: one table with 5 symbols gives 2 + 17 + 5 = 24.
    w.u16(0xFFC4);
    size_t length_at = w.size();
    w.u16(0);
    for (auto& [id, t] : tables)
        put_table(w, static_cast<uint8_t>(id), t);
    // These entries go into the header only; the data is coded with the tables above.
    for (auto& [id, t] : s.extra_dht_entries)
        put_table(w, id, t);
    w.patch_u16(length_at, static_cast<uint16_t>(w.size() - length_at));

    w.u16(static_cast<uint16_t>(0xFF00 | s.frame_marker)).u16(static_cast<uint16_t>(8 + 3 * s.components));
    w.u8(static_cast<uint8_t>(s.precision));
    // The frame gives its size in samples of component 0, so 100 positions with h0 = 2 are written
    // as a width of 200.
    w.u16(static_cast<uint16_t>(line_count * s.v0)).u16(static_cast<uint16_t>(line_width * s.h0));
    w.u8(static_cast<uint8_t>(s.components));
    for (int c = 0; c < s.components; ++c)
        w.u8(static_cast<uint8_t>(c + 1)).u8(static_cast<uint8_t>(c ? 0x11 : s.h0 << 4 | s.v0)).u8(0);
    // Not counted in the frame header's length, so a reader that trusts the length meets it before
    // the next marker.
    if (s.spare_byte_after_frame)
        w.u8(0);
    if (s.restart_interval)
        w.u16(0xFFDD).u16(4).u16(static_cast<uint16_t>(s.restart_interval));
    w.u16(0xFFDA).u16(static_cast<uint16_t>(6 + 2 * s.components)).u8(static_cast<uint8_t>(s.components));
    // The table number goes in the high nibble. The predictor and the point transform follow in
    // the scan's closing bytes.
    for (int c = 0; c < s.components; ++c)
        w.u8(static_cast<uint8_t>(c + 1)).u8(static_cast<uint8_t>(table_of(c) << 4));
    w.u8(static_cast<uint8_t>(s.predictor)).u8(0).u8(static_cast<uint8_t>(s.point_transform));

    bit_writer bits(true);
    for (int y = 0; y < line_count; ++y) {
        // The bits are flushed first so that the marker starts on a byte boundary, and its bytes
        // go in raw because stuffing would break it. The number cycles through eight values: the
        // first restart is D0, the eighth D7, the ninth D0 again.
        if (y && lines_per_interval && y % lines_per_interval == 0) {
            bits.flush();
            bits.put_raw_byte(0xFF);
            bits.put_raw_byte(static_cast<uint8_t>(0xD0 + (y / lines_per_interval - 1) % 8));
        }
        for (size_t i = static_cast<size_t>(y) * row, end = i + row; i < end; ++i) {
            int32_t diff = diffs[i];
            int cat = difference_length(diff);
            const huffman_code& code =
                codes[table_of(component_of(static_cast<int>(i % static_cast<size_t>(per_position))))];
            // Only a table given by the caller can fail here, since an optimal one was built from
            // these very differences.
            if (!code.length[cat])
                throw std::invalid_argument("lossless JPEG: the given table has no code for a category");
            bits.put(code.code[cat], code.length[cat]);
            // Category 16 stands for the single value 32768, so its code is complete without extra
            // bits; the setting adds them for readers that expect 16 more.
            if (cat == 16) {
                if (s.extra_bits_after_category16)
                    bits.put(0x8000, 16);
            } else if (cat) {
                // Negative values are sent as the low bits of diff - 1: in category 2, 3 is sent
                // as 11 and -3 as 00.
                bits.put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), cat);
            }
        }
    }
    w.raw(bits.take());
    w.u16(0xFFD9);
    return w.take();
}

// Cuts the frame into vertical strips and lists each from top to bottom before the next: slices[0]
// strips of slices[1] columns, then one of slices[2]. {2, 100, 60} puts strips at columns 0, 100
// and 200. A zero slices[0] means one strip of the full width.
std::vector<uint16_t> canon_slice_order(const std::vector<uint16_t>& frame, int raw_width, int raw_height,
                                        const uint16_t slices[3]) {
    std::vector<uint16_t> out;
    out.reserve(frame.size());
    int strips = slices[0] ? slices[0] + 1 : 1;
    for (int i = 0, left = 0; i < strips; ++i) {
        int strip_width = !slices[0] ? raw_width : i < slices[0] ? slices[1] : slices[2];
        for (int r = 0; r < raw_height; ++r)
            for (int c = 0; c < strip_width; ++c)
                out.push_back(
                    left + c < raw_width
                        ? frame[static_cast<size_t>(r) * static_cast<size_t>(raw_width) + static_cast<size_t>(left + c)]
                        : 0);
        left += strip_width;
    }
    return out;
}

std::vector<uint16_t> canon_sraw_order(const canon_sraw_planes& p, int raw_width, const uint16_t slices[3]) {
    // Meant for subsampling 1 or 3: 1 gives 4 components, 2 lumas and a row step of 1; 3 gives 6
    // components, 4 lumas and a row step of 2.
    const int components = 3 + p.subsampling;
    const int lumas = 1 + p.subsampling;
    const int row_step = components / 2 - 1;
    const int chroma_width = (p.width + 1) / 2;
    // Blocks can stick out past an odd width or height, and the missing lumas read as 0.
    auto luma = [&](int r, int c) -> uint16_t {
        return r < p.height && c < p.width
                   ? p.luma[static_cast<size_t>(r) * static_cast<size_t>(p.width) + static_cast<size_t>(c)]
                   : 0;
    };
    auto chroma = [&](const std::vector<uint16_t>& plane, int r, int c) -> uint16_t {
        return c / 2 < chroma_width ? plane[static_cast<size_t>(r / row_step) * static_cast<size_t>(chroma_width) +
                                            static_cast<size_t>(c / 2)]
                                    : 0;
    };
    std::vector<uint16_t> out;
    for (int slice = 0, ecol = 0; slice <= slices[0]; ++slice) {
        int scol = ecol;
        // Slice widths count samples, and one block of components samples spans two columns: 1200
        // samples are 600 columns with 4 components and 400 with 6.
        ecol += slices[1] * 2 / components;
        // A slice that reaches the right edge, or a lone one, ends at the raw width rounded down
        // to even, so blocks stay whole.
        if (!slices[0] || ecol > raw_width - 1)
            ecol = raw_width & ~1;
        for (int row = 0; row < p.height; row += row_step)
            for (int col = scol; col < ecol; col += 2) {
                // Lumas go left to right, then down: with four of them, c = 2 is the left sample
                // of the second row.
                for (int c = 0; c < lumas; ++c)
                    out.push_back(luma(row + c / 2, col + (c & 1)));
                out.push_back(chroma(p.cb, row, col));
                out.push_back(chroma(p.cr, row, col));
            }
    }
    return out;
}

} // namespace tolvex::test
