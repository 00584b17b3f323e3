// Huffman-coded PEF decoding: the code table read from the maker data (count rule, byte order, codes
// longer than the window), predictor chains across rows and the range test.
#include <gtest/gtest.h>

#include "tests/engine/decode/raw_frame.h"
#include "tests/support/bit_writer.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

using test::endian;

// Maker data at offset 0, samples after it.
std::unique_ptr<c_tolvex_core> pentax_engine(const test::pentax_stream& stream, int width, int height, int bits,
                                             endian order = endian::little) {
    std::vector<uint8_t> file = stream.maker_data;
    uint32_t data_offset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), stream.bytes.begin(), stream.bytes.end());
    auto e = test::engine_with_frame(std::move(file), {static_cast<uint16_t>(width), static_cast<uint16_t>(height)},
                                     order == endian::little ? 0x4949 : 0x4D4D);
    e->raw_data_offset = data_offset;
    e->bits_per_sample = bits;
    return e;
}

TEST(PentaxHuffman, DecodesWithTheMakerDataTable) {
    struct {
        int bits;
        endian order;
        std::vector<uint8_t> code_lengths;
    } cases[] = {
        {12, endian::little, test::pentax_default_code_lengths()},
        {12, endian::big, test::pentax_default_code_lengths()},
        {14, endian::little, {4, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, // 15 codes: a count of 3
    };
    for (auto& c : cases) {
        const int width = 70, height = 40;
        auto values = test::with_edges(test::synthetic_frame(width, height, c.bits, 3), width, c.bits);
        auto stream = test::pentax_encode(values, width, height, c.order, c.code_lengths);
        auto e = pentax_engine(stream, width, height, c.bits, c.order);
        e->decode_pentax_huffman();
        EXPECT_EQ(test::stored_frame(*e), values) << c.bits << " bits";
        EXPECT_EQ(e->data_error, 0);
    }
}

TEST(PentaxHuffman, RecordsValuesBeyondTheDepth) {
    for (uint16_t last : {4095, 4096}) {
        std::vector<uint16_t> values(8, 1000);
        values.back() = last;
        auto stream = test::pentax_encode(values, 4, 2, endian::little);
        auto e = pentax_engine(stream, 4, 2, 12);
        e->decode_pentax_huffman();
        EXPECT_EQ(e->raw_image[7], last);
        EXPECT_EQ(e->data_error, last > 4095) << last;
    }
}

// A count of 4 gives no codes: every window decodes to length 0, which consumes nothing.
TEST(PentaxHuffman, ACountOfFourGivesAnEmptyTable) {
    auto e = pentax_engine({test::pentax_maker_data({}, endian::little), {}}, 6, 3, 12);
    e->raw_image[0] = 77;
    e->decode_pentax_huffman();
    EXPECT_EQ(test::stored_frame(*e), std::vector<uint16_t>(18, 0));
    EXPECT_EQ(e->data_error, 0);
}

// A code of length 16 covers 4096 >> 16 = 0 windows past its start, which for code 0 wraps round to
// every window; a later code takes its own share back. Decoding it consumes 16 bits from a 12-bit look,
// so the data runs dry when fewer than 16 bits were buffered, as here after two 1-bit reads.
TEST(PentaxHuffman, ACodeLongerThanTheWindowOverdrawsTheReader) {
    test::byte_writer maker;
    maker.u16(2 + 4).fill(12).u16(0x000).u16(0x800).u8(16).u8(1);
    test::bit_writer w;
    w.put(0b11, 2); // column 0: code "1", difference +1
    w.put(0, 16);   // column 1: the 16-bit code
    w.put(0b11, 2); // column 2 would be +1 again
    std::vector<uint8_t> stream = w.take();
    stream.resize(200, 0xFF); // long enough for the fast path, which must not be taken
    auto e = pentax_engine({maker.take(), stream}, 4, 1, 12);
    e->decode_pentax_huffman();
    EXPECT_EQ(test::stored_frame(*e), (std::vector<uint16_t>{1, 0, 1, 0}));
    EXPECT_EQ(e->data_error, 1);
}

} // namespace
} // namespace tolvex
