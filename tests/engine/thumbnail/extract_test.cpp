// The thumbnail extractors over builder-made bytes: what each copies and makes of the stored preview, the
// forms of their results, and the bound that keeps a bogus stored size from allocating past the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"

namespace tolvex {
namespace {

constexpr int out_of_memory = c_tolvex_core::thumbnail_out_of_memory;

struct extracted {
    int result = -99;
    std::vector<uint8_t> bytes;
};

// Runs an extractor with the file at offset, as the processor does.
extracted run(c_tolvex_core& e, c_tolvex_core::extractor_routine extractor, uint32_t offset) {
    // Extractors take no offset and read from the current file position, so the seek must come
    // before the call.
    e.seek_file(offset);
    owned_buffer<uint8_t[]> bytes;
    uint32_t length = 0;
    extracted out;
    out.result = (e.*extractor)(bytes, length);
    // A null buffer is how an extractor hands over nothing; the length must then be 0, and bytes
    // stays empty for the caller to check.
    if (bytes)
        out.bytes.assign(bytes.get(), bytes.get() + length);
    else
        EXPECT_EQ(length, 0u);
    return out;
}

// Takes the header from a std::string, so no terminating zero comes between its last newline and
// the pixels.
std::vector<uint8_t> concat(const std::string& text, const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(ThumbnailExtraction, JpegBytesAreCopiedWithAJpegStart) {
    // 16 bytes of file; the preview of 6 bytes at offset 4 starts with a maker's own marker.
    const std::vector<uint8_t> file = {0, 1, 2, 3, 0xAB, 0xCD, 0xFF, 0xE0, 0x12, 0x34, 10, 11, 12, 13, 14, 15};
    struct case_ {
        const char* what;
        uint32_t offset, stored_length;
        int result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"marker forced, rest as stored", 4, 6, 0, {0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x34}},
        // The stream keeps what the file holds, so that its decoder meets the end where the data ends.
        {"a length running past the end", 12, 6, 0, {0xFF, 0xD8, 14, 15}},
        {"a length beyond the file", 10, 0xFFFFFFF0u, 0, {0xFF, 0xD8, 12, 13, 14, 15}},
        {"a preview starting at the last byte still has its marker", 15, 6, 0, {0xFF, 0xD8}},
        {"one byte is no preview", 4, 1, -1, {}},
        {"nor is none", 4, 0, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = test::engine_over_bytes(file);
        e->thumbnail_length = c.stored_length;
        extracted got = run(*e, &c_tolvex_core::extract_jpeg_thumbnail, c.offset);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.bytes, c.bytes);
    }
}

TEST(ThumbnailExtraction, SinarPreviewsBecomeP6Images) {
    std::vector<uint8_t> rgb(24);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(0x40 + i);
    test::byte_writer w;
    // The pixels take 4 * 2 * 3 = 24 bytes from offset 8; the closing 0x99 would show up in the
    // result if one byte too many were copied.
    w.fill(8).raw(rgb).u8(0x99);
    auto e = test::engine_over_bytes(w.take());
    e->thumbnail_width = 4;
    e->thumbnail_height = 2;
    extracted got = run(*e, &c_tolvex_core::extract_ppm_thumbnail, 8);
    EXPECT_EQ(got.result, 2);
    EXPECT_EQ(got.bytes, concat("P6\n4 2\n255\n", rgb));

    // A stored size no file of this length can hold: the pixels are cut to the file's size (33 bytes here).
    auto bogus = test::engine_over_bytes(std::vector<uint8_t>(33, 7));
    // 65535 * 65535 * 3 doesn't fit in 32 bits. Only the pixel bytes are cut: the header still
    // states the stored size, so it promises more than follows.
    bogus->thumbnail_width = bogus->thumbnail_height = 65535;
    got = run(*bogus, &c_tolvex_core::extract_ppm_thumbnail, 0);
    EXPECT_EQ(got.result, 2);
    EXPECT_EQ(got.bytes, concat("P6\n65535 65535\n255\n", std::vector<uint8_t>(33, 7)));
}

TEST(ThumbnailExtraction, RolleiWordsUnpackFiveSixFiveWithRedLow) {
    // Red is the low five bits, green the middle six, blue the high five, each shifted up with
    // zeros below, so 0xFFFF gives F8 FC F8 rather than 255s. For 0x1234: red 20 * 8 = 0xA0, green
    // 17 * 4 = 0x44, blue 2 * 8 = 0x10.
    const std::vector<uint16_t> words = {0xF800, 0x001F, 0x07E0, 0xFFFF, 0x0821, 0x1234};
    const std::vector<uint8_t> rgb = {0x00, 0x00, 0xF8, 0xF8, 0x00, 0x00, 0x00, 0xFC, 0x00,
                                      0xF8, 0xFC, 0xF8, 0x08, 0x04, 0x08, 0xA0, 0x44, 0x10};
    // The words are written in the order the engine is told to read, so both passes must give the
    // same pixels.
    for (test::endian order : {test::endian::little, test::endian::big}) {
        test::byte_writer w(order);
        w.fill(2);
        for (uint16_t word : words)
            w.u16(word);
        auto e = test::engine_over_bytes(w.take(), order == test::endian::little ? 0x4949 : 0x4D4D);
        e->thumbnail_width = 3;
        e->thumbnail_height = 2;
        extracted got = run(*e, &c_tolvex_core::extract_rollei_thumbnail, 2);
        EXPECT_EQ(got.result, 2);
        EXPECT_EQ(got.bytes, concat("P6\n3 2\n255\n", rgb));
        // Counts pixels, which are 16-bit words here, not bytes: 3 * 2 = 6.
        EXPECT_EQ(e->thumbnail_length, 6u);
    }

    // Four words stored in a file of six bytes: cut to the three its size can hold, the one past its end zero.
    auto short_file = test::engine_over_bytes({0, 0, 0x1F, 0x00, 0x1F, 0x00});
    short_file->thumbnail_width = 4;
    short_file->thumbnail_height = 1;
    // From offset 2 the file has two words left, both 0x001F and so pure red; the third pixel is
    // the zero one.
    extracted got = run(*short_file, &c_tolvex_core::extract_rollei_thumbnail, 2);
    EXPECT_EQ(got.bytes, concat("P6\n4 1\n255\n", {0xF8, 0, 0, 0xF8, 0, 0, 0, 0, 0}));
    auto bogus = test::engine_over_bytes(std::vector<uint8_t>(10, 0));
    bogus->thumbnail_width = bogus->thumbnail_height = 65535;
    got = run(*bogus, &c_tolvex_core::extract_rollei_thumbnail, 0);
    // The product still fits in 32 bits, and the field keeps this uncut count although the image
    // is limited to 10 / 2 = 5 words, hence 15 bytes.
    EXPECT_EQ(bogus->thumbnail_length, 65535u * 65535u);
    EXPECT_EQ(got.bytes.size(), std::string("P6\n65535 65535\n255\n").size() + 15);
}

TEST(ThumbnailExtraction, AnAllocationFailureHandsOverNothing) {
    struct case_ {
        const char* what;
        c_tolvex_core::extractor_routine extractor;
        // Which allocation fails, counted from 1. The Rollei extractor makes two, the words and
        // then the image, so each gets a case.
        uint64_t failing;
    } cases[] = {
        {"jpeg", &c_tolvex_core::extract_jpeg_thumbnail, 1},
        {"ppm", &c_tolvex_core::extract_ppm_thumbnail, 1},
        {"rollei words", &c_tolvex_core::extract_rollei_thumbnail, 1},
        {"rollei image", &c_tolvex_core::extract_rollei_thumbnail, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = test::engine_over_bytes(std::vector<uint8_t>(64, 1));
        e->thumbnail_length = 16;
        e->thumbnail_width = e->thumbnail_height = 2;
        // Armed only once the engine exists, so that the count starts with the extractor's own
        // allocations; the 0 afterwards disarms it before the next engine is built.
        inject_allocation_failure(c.failing);
        extracted got = run(*e, c.extractor, 0);
        inject_allocation_failure(0);
        EXPECT_EQ(got.result, out_of_memory);
        EXPECT_TRUE(got.bytes.empty());
    }
}

TEST(ThumbnailExtraction, EverySlotNamesItsRoutine) {
    EXPECT_EQ(c_tolvex_core::extractor_routine_of(extractor_id::extract_jpeg_thumbnail),
              &c_tolvex_core::extract_jpeg_thumbnail);
    EXPECT_EQ(c_tolvex_core::extractor_routine_of(extractor_id::extract_ppm_thumbnail),
              &c_tolvex_core::extract_ppm_thumbnail);
    EXPECT_EQ(c_tolvex_core::extractor_routine_of(extractor_id::extract_rollei_thumbnail),
              &c_tolvex_core::extract_rollei_thumbnail);
    // The empty slot gives a null member pointer, which must be tested before a call, since
    // calling through it is undefined.
    EXPECT_EQ(c_tolvex_core::extractor_routine_of(extractor_id::none), nullptr);
}

} // namespace
} // namespace tolvex
