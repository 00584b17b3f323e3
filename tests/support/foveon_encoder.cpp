// X3F writers. The plane coding uses its own 13-code table (categories 0 ... 12), written in the file
// the way the decoders read it; the calibration records are laid out field by field.
#include "tests/support/foveon_encoder.h"
#include "tests/support/difference_coding.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/bit_writer.h"
#include "tests/support/byte_writer.h"

namespace tolvex::test {

namespace {

// Category codes of the plane coding: (length, 8-bit-aligned code) for categories 0 ... 12.
constexpr uint8_t plane_codes[13][2] = {{3, 0x00}, {3, 0x20}, {3, 0x40}, {3, 0x60}, {3, 0x80}, {4, 0xA0}, {4, 0xB0},
                                        {4, 0xC0}, {5, 0xD0}, {5, 0xD8}, {5, 0xE0}, {6, 0xE8}, {6, 0xEC}};

// The table keeps codes aligned to the top of a byte, so they are shifted down before writing. For
// -20 the length is 5, its code 0xA0 >> 4 = 1010, followed by -20 + 31 = 11 as 01011. Twelve bits
// limit differences to 4095 either way.
void put_difference(bit_writer& bits, int diff) {
    int len = difference_length(diff);
    if (len > 12)
        throw std::runtime_error("x3f planes: difference too large for the test table");
    bits.put(plane_codes[len][1] >> (8 - plane_codes[len][0]), plane_codes[len][0]);
    bits.put(difference_bits(diff, len), len);
}

// Takes 28 bytes: thirteen pairs of length and aligned code, then a zero pair that ends the table.
void put_code_table(byte_writer& w) {
    for (auto& c : plane_codes)
        w.u8(c[0]).u8(c[1]);
    w.u16(0);
}

// Values of one plane coded with the seeded predictor: the first two columns of a row continue the
// columns of the row two above, the others the pixel two to the left.
void code_plane(bit_writer& bits, const std::vector<int>& values, int width, int height) {
    // Seeds are kept by row parity and column, and outlive the row. With 600 at the start of row
    // 0, 88 is sent; 590 at the start of row 2 is then sent as -10.
    int seed[2][2] = {{512, 512}, {512, 512}};
    for (int row = 0; row < height; ++row) {
        int h[2] = {0, 0};
        for (int col = 0; col < width; ++col) {
            int v = values[static_cast<size_t>(row) * width + col];
            // A reference, so the assignment below updates whichever predictor was used.
            int& p = col < 2 ? seed[row & 1][col] : h[col & 1];
            put_difference(bits, v - p);
            p = v;
            // The first two columns also start the row's own predictors, so column 2 is predicted
            // from column 0.
            if (col < 2)
                h[col] = v;
        }
    }
}

} // namespace

// Gives each of the 1024 table places a 10-bit code equal to its index. A shorter list is padded
// with zeros, which also makes the difference 0 available; a longer one is cut.
x3f_tree_coding x3f_complete_coding(const std::vector<int16_t>& differences) {
    x3f_tree_coding coding;
    coding.differences = differences;
    coding.differences.resize(1024);
    for (uint32_t i = 0; i < 1024; ++i)
        coding.codes.emplace_back(10, i);
    return coding;
}

// Writes the difference table, the code table, then the rows. Each row starts on a 32-bit boundary
// with its predictors at zero, and each colour is predicted from the pixel to its left. The codes
// must be at least as many as the differences, since one index serves both.
std::vector<uint8_t> x3f_tree_encode(const std::vector<x3f_pixel>& pixels, int width, int height,
                                     const x3f_tree_coding& coding, bool skip_words) {
    byte_writer w(endian::little);
    for (int16_t d : coding.differences)
        w.u16(static_cast<uint16_t>(d));
    // The top five bits hold the length and the rest the code: length 10 with code 3 gives
    // 0x50000003.
    for (auto& [length, bits] : coding.codes)
        w.u32(static_cast<uint32_t>(length) << 27 | bits);
    // Returns the first match, so of repeated differences only the earliest one's code is used.
    auto index_of = [&](int diff) {
        for (size_t i = 0; i < coding.differences.size(); ++i)
            if (coding.differences[i] == diff)
                return i;
        throw std::runtime_error("x3f tree: difference not in the table");
    };
    for (int row = 0; row < height; ++row) {
        bit_writer bits(false);
        int pred[3] = {0, 0, 0};
        size_t used = 0;
        for (int col = 0; col < width; ++col)
            for (int c = 0; c < 3; ++c) {
                int v = pixels[static_cast<size_t>(row) * width + col][c];
                auto [length, code] = coding.codes[index_of(v - pred[c])];
                bits.put(code, length);
                used += length;
                pred[c] = v;
            }
        std::vector<uint8_t> row_bytes = bits.take();
        // Pads the row with 0xFF to whole 32-bit words, so 5 bytes become 8.
        row_bytes.resize((row_bytes.size() + 3) / 4 * 4, 0xFF);
        w.raw(row_bytes);
        // An extra zero word goes between rows when the codes fill their words exactly, so that no
        // padding was added: sixteen pixels of 10-bit codes make 480 bits, or 15 words. The last
        // row gets none.
        if (skip_words && used % 32 == 0 && row + 1 < height)
            w.u32(0);
    }
    return w.take();
}

// Each pixel takes one 32-bit word of three 10-bit table indexes, the first colour highest:
// indexes 1, 2 and 3 give 0x00100803. Pass at most 1024 differences, as the table ends there and a
// larger index would spill into its neighbour.
std::vector<uint8_t> x3f_fixed_encode(const std::vector<x3f_pixel>& pixels, int width, int height,
                                      const std::vector<int16_t>& differences) {
    byte_writer w(endian::little);
    for (int i = 0; i < 1024; ++i)
        w.u16(static_cast<uint16_t>(i < static_cast<int>(differences.size()) ? differences[i] : 0));
    // Searches the caller's list, not the zero padding written after it, so a flat area needs 0 in
    // the list itself.
    auto index_of = [&](int diff) {
        for (size_t i = 0; i < differences.size(); ++i)
            if (differences[i] == diff)
                return static_cast<uint32_t>(i);
        throw std::runtime_error("x3f fixed: difference not in the table");
    };
    for (int row = 0; row < height; ++row) {
        int pred[3] = {0, 0, 0};
        for (int col = 0; col < width; ++col) {
            const x3f_pixel& p = pixels[static_cast<size_t>(row) * width + col];
            uint32_t word = index_of(p[0] - pred[0]) << 20 | index_of(p[1] - pred[1]) << 10 | index_of(p[2] - pred[2]);
            for (int c = 0; c < 3; ++c)
                pred[c] = p[c];
            w.u32(word);
        }
    }
    return w.take();
}

// Codes each colour as a separate plane with fresh predictors, reading the samples as unsigned.
// Neighbouring values that differ by more than 4095 make put_difference throw.
std::vector<uint8_t> x3f_planes_encode(const std::vector<x3f_pixel>& pixels, int width, int height) {
    std::vector<std::vector<uint8_t>> planes;
    for (int c = 0; c < 3; ++c) {
        std::vector<int> values;
        for (const x3f_pixel& p : pixels)
            values.push_back(static_cast<uint16_t>(p[c]));
        bit_writer bits(false);
        code_plane(bits, values, width, height);
        planes.push_back(bits.take());
        // Four zero bytes follow the coded bits and count towards the plane's stated size.
        planes.back().resize(planes.back().size() + 4, 0);
    }
    byte_writer w(endian::little);
    w.fill(8);
    put_code_table(w);
    for (int c = 0; c < 3; ++c)
        w.u32(static_cast<uint32_t>(planes[c].size()));
    for (int c = 0; c < 3; ++c) {
        // Rounds up to a multiple of 16, so a size of 50 grows to 64. The sizes written above
        // leave this padding out. The first plane starts at 48 = 8 + 28 + 12 without any.
        w.fill(((w.size() + 15) & ~size_t{15}) - w.size());
        if (c == 0)
            w.fill(48 - w.size());
        w.raw(planes[c]);
    }
    return w.take();
}

std::vector<uint8_t> camf_records(const std::vector<camf_parameters>& parameters,
                                  const std::vector<camf_matrix>& matrices) {
    byte_writer w(endian::little);
    // Wraps one descriptor in a record: a 20-byte header, the name with its terminator, then the
    // data. The length is patched last because it includes the padding to four bytes.
    auto record = [&](char type, const std::string& name, const std::vector<uint8_t>& descriptor_and_data) {
        byte_writer r(endian::little);
        r.text("CMb").u8(static_cast<uint8_t>(type)).u32(0);
        size_t length_at = r.size();
        r.u32(0).u32(20).u32(static_cast<uint32_t>(20 + name.size() + 1));
        r.text(name, true).raw(descriptor_and_data).align(4);
        r.patch_u32(length_at, static_cast<uint32_t>(r.size()));
        w.raw(r.bytes());
    };
    for (const camf_parameters& p : parameters) {
        // Descriptor: count, string-area offset (from the record start), then (name, value) offsets.
        const uint32_t descriptor_at = static_cast<uint32_t>(20 + p.name.size() + 1);
        // Offsets count from the record's start: for a two-letter name the descriptor lies at 23,
        // and with two values the strings start at 23 + 8 + 16 = 47.
        const uint32_t strings_at = descriptor_at + 8 + 8 * static_cast<uint32_t>(p.values.size());
        byte_writer d(endian::little), strings(endian::little);
        d.u32(static_cast<uint32_t>(p.values.size())).u32(strings_at);
        for (auto& [name, value] : p.values) {
            // Name and value offsets are relative to the string area, unlike strings_at itself.
            d.u32(static_cast<uint32_t>(strings.size()));
            strings.text(name, true);
            d.u32(static_cast<uint32_t>(strings.size()));
            strings.text(value, true);
        }
        d.raw(strings.bytes());
        record('P', p.name, d.take());
    }
    for (const camf_matrix& m : matrices) {
        const uint32_t descriptor_at = static_cast<uint32_t>(20 + m.name.size() + 1);
        // Each dimension takes 12 bytes with its size first, so a two-letter name and two
        // dimensions put the data at 23 + 12 + 24 = 59.
        const uint32_t data_at = descriptor_at + 12 + 12 * static_cast<uint32_t>(m.dims.size());
        byte_writer d(endian::little);
        d.u32(m.element_type).u32(static_cast<uint32_t>(m.dims.size())).u32(data_at);
        for (uint32_t size : m.dims)
            d.u32(size).u32(0).u32(0);
        for (uint32_t v : m.values) {
            // Types 0 and 6 store 16-bit elements, keeping the low half of each value; the others
            // take 32 bits. The caller must supply as many values as the dimensions multiply to.
            if (m.element_type == 0 || m.element_type == 6)
                d.u16(static_cast<uint16_t>(v));
            else
                d.u32(v);
        }
        d.fill(4);
        record('M', m.name, d.take());
    }
    return w.take();
}

// Combines each byte by XOR with a key stream that depends only on high and the byte's position,
// so applying the same stream again restores the records. The header carries high because it is
// the seed.
std::vector<uint8_t> camf_scrambled_block(const std::vector<uint8_t>& records, uint32_t high) {
    byte_writer w(endian::little);
    w.u32(2).u32(0).u32(0).u32(0).u32(high);
    uint32_t s = high;
    for (uint8_t b : records) {
        s = (s * 2148 + 35154) % 581776;
        // The product needs 64 bits, as s can reach 581775. With high = 0 the first s is 35154 and
        // t is 1625369, and the first byte is combined with 40.
        uint32_t t = static_cast<uint32_t>(uint64_t{s} * 775706214 >> 24);
        w.u8(static_cast<uint8_t>(b ^ (((((s << 8) - t) >> 1) + t) >> 17)));
    }
    return w.take();
}

std::vector<uint8_t> camf_compressed_block(const std::vector<uint8_t>& records, uint32_t& wide, uint32_t& high) {
    // Three bytes carry two 12-bit values: the records padded to a whole number of rows of 32 values.
    std::vector<uint8_t> padded = records;
    // Whole rows keep the three-byte steps below inside the buffer: 50 bytes are padded to 96,
    // giving a height of 2, and empty records give a height of 0.
    padded.resize((padded.size() + 47) / 48 * 48, 0);
    wide = 32;
    high = static_cast<uint32_t>(padded.size() / 48);
    std::vector<int> values;
    for (size_t i = 0; i < padded.size(); i += 3) {
        // The bytes AB CD EF become the values ABC and DEF. Being 12-bit, they can't differ by
        // more than 4095, so put_difference has a code for every step.
        values.push_back(padded[i] << 4 | padded[i + 1] >> 4);
        values.push_back((padded[i + 1] & 15) << 8 | padded[i + 2]);
    }
    byte_writer w(endian::little);
    w.u32(4).u32(0).u32(0).u32(wide).u32(high);
    put_code_table(w);
    w.u32(0);
    bit_writer bits(false);
    code_plane(bits, values, static_cast<int>(wide), static_cast<int>(high));
    std::vector<uint8_t> coded = bits.take();
    coded.resize(coded.size() + 4, 0);
    w.raw(coded);
    return w.take();
}

} // namespace tolvex::test
