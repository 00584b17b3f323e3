// ORF decoding: whole frames through the adaptive code and the gradient predictor, the twelve-zero
// escape, columns decoded but not stored, and the range test.
#include <gtest/gtest.h>

#include "tests/engine/decode/raw_frame.h"
#include "tests/support/bit_writer.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

// The decoder starts wherever the file stands; here after a few bytes of something else.
std::unique_ptr<c_tolvex_core> olympus_engine(const std::vector<uint8_t>& stream, test::frame_geometry g) {
    std::vector<uint8_t> file(5 + stream.size(), 0xEE);
    std::copy(stream.begin(), stream.end(), file.begin() + 5);
    auto e = test::engine_with_frame(std::move(file), g);
    e->seek_file(5);
    return e;
}

TEST(Olympus, DecodesFramesExactly) {
    struct {
        int raw_width, width, height;
    } cases[] = {{64, 64, 40}, {70, 61, 9}, {3, 3, 3}};
    for (auto& c : cases) {
        auto values = test::with_edges(test::synthetic_frame(c.raw_width, c.height, 12, 5), c.raw_width, 12);
        for (int row = 0; row < c.height; ++row)
            for (int col = c.width; col < c.raw_width; ++col)
                values[static_cast<size_t>(row) * c.raw_width + col] = 0; // never stored
        auto stream = test::olympus_encode(values, c.raw_width, c.height, c.width);
        auto e = olympus_engine(stream, {static_cast<uint16_t>(c.raw_width), static_cast<uint16_t>(c.height),
                                         static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height)});
        e->decode_olympus();
        EXPECT_EQ(test::stored_frame(*e), values) << c.raw_width << " x " << c.height;
        EXPECT_EQ(e->data_error, 0);
    }
}

// Column 0 leaves a magnitude of 200, so column 2 splits at 6 bits: its escape field is 16 - 6 = 10
// bits, of which the top 9 are the high part (25 >> 1 = 12).
TEST(Olympus, TwelveZerosEscapeToAFieldSizedByTheMagnitudeWidth) {
    test::bit_writer w;
    for (int i = 0; i < 7; ++i) // skipped before the samples
        w.put(0xAB, 8);
    w.put(0, 3);   // column 0: sign +, low bits 0; split at 4 bits
    w.put(0, 12);  // escape; 12 bits follow
    w.put(24, 12); // high part 12
    w.put(8, 4);   // magnitude 12 << 4 | 8 = 200, average then (3 x 200) >> 5 = 18
    w.put(0, 3);   // column 1: high 0, magnitude 0
    w.put(1, 1);
    w.put(0, 4);
    w.put(0b001, 3); // column 2: low bits 1
    w.put(0, 12);    // escape, now with 10 bits
    w.put(25, 10);   // high part 12, the last bit dropped
    w.put(5, 6);     // magnitude 12 << 6 | 5 = 773, difference 773 + 18
    auto e = olympus_engine(w.take(), {3, 1});
    e->decode_olympus();
    EXPECT_EQ(test::stored_frame(*e), (std::vector<uint16_t>{800, 0, 800 + (791 * 4 | 1)}));
    EXPECT_EQ(e->data_error, 0);
}

TEST(Olympus, RecordsSamplesAbove4095) {
    for (uint16_t last : {4095, 4096}) {
        std::vector<uint16_t> values = {100, 200, last};
        auto e = olympus_engine(test::olympus_encode(values, 3, 1, 3), {3, 1});
        e->decode_olympus();
        EXPECT_EQ(e->raw_image[2], last);
        EXPECT_EQ(e->data_error, last > 4095) << last;
    }
}

// A stream that ends early records the fact and the dry reader's zeros fill the rest of the frame.
TEST(Olympus, KeepsGoingAfterTheStreamEnds) {
    auto values = test::synthetic_frame(32, 32, 12);
    auto stream = test::olympus_encode(values, 32, 32, 32);
    stream.resize(stream.size() / 3);
    auto e = olympus_engine(stream, {32, 32});
    e->decode_olympus();
    EXPECT_EQ(e->data_error, 1);
    EXPECT_EQ(e->raw_image[0], values[0]);
}

} // namespace
} // namespace tolvex
