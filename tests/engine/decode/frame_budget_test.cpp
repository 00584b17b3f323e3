// The frame size a file can plausibly describe (an eighth of the frame at the coding's densest: uncompressed
// codings their bytes, variable-length codings a bit per sample, run codings a generous allowance), and the
// frames the open refuses before it allocates anything.
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

// Each limit is 6000 bytes × 8 bits × the slack of eight, 384000 bits, divided by the bits the
// coding is taken to spend on a pixel. Unpacked 16-bit data gives 384000 / 16 = 24000, and three
// such samples a pixel give 8000.
TEST(FrameBudget, FollowsTheDensityOfTheDecodersCoding) {
    struct budget_case {
        decoder_id decoder;
        int bits, samples;
        uint64_t limit; // for a file of 6000 bytes
    };
    // The divisor is not always the nominal depth: decode_packed at 12 bits expects 384000 / 8 =
    // 48000, while decode_dng_packed at 12 expects 32000. A depth of 0 must not divide by zero; it
    // counts as one bit. The run-coded decode_smal_v9 row allows 512 pixels a byte.
    const budget_case cases[] = {
        {decoder_id::decode_unpacked, 16, 1, 24000},       {decoder_id::decode_imacon_full, 16, 3, 8000},
        {decoder_id::decode_packed, 12, 1, 48000},         {decoder_id::decode_packed, 4, 1, 96000},
        {decoder_id::decode_packed, 0, 1, 384000},         {decoder_id::decode_dng_packed, 16, 3, 8000},
        {decoder_id::decode_dng_packed, 12, 1, 32000},     {decoder_id::decode_nokia_10bit, 10, 1, 38400},
        {decoder_id::decode_lossless_jpeg, 12, 1, 384000}, {decoder_id::decode_kodak_65000, 12, 1, 96000},
        {decoder_id::decode_smal_v9, 8, 1, 3072000},
    };
    for (const auto& k : cases) {
        auto e = test::engine_over_bytes(std::vector<uint8_t>(6000));
        e->raw_decoder = k.decoder;
        e->bits_per_sample = k.bits;
        e->tiff_samples = k.samples;
        EXPECT_EQ(e->plausible_frame_limit(), k.limit) << routine_name(k.decoder) << " " << k.bits;
    }
}

// With no file there is no size to derive a limit from, so the largest value stands for
// "unlimited" and no frame size can exceed it.
TEST(FrameBudget, WithoutAFileNothingIsLimited) {
    c_tolvex_core e;
    e.raw_decoder = decoder_id::decode_unpacked;
    EXPECT_EQ(e.plausible_frame_limit(), UINT64_MAX);
}

TEST(FrameBudget, RefusesFramesNoDecoderCanFill) {
    struct refusal_case {
        const char* what;
        size_t file_bytes;
        decoder_id decoder;
        uint16_t raw_width, raw_height, width, height;
        uint32_t data_offset;
        uint32_t cfa_pattern;
        status_cause expected;
    };
    const uint32_t bayer = 0x94949494;
    // The two partial files bracket the limit for a million 16-bit pixels: 400000 bytes allow
    // 1600000, 200000 only 800000. The zero-sized and offset rows use a small frame or none, so
    // the size limit cannot be what refuses them; offset 6000 equals the file size and already
    // counts as missing data.
    const refusal_case cases[] = {
        // The camera's own uncompressed files: 1280 columns of frame for 848 stored bytes a row.
        {"complete DC120", 843328, decoder_id::decode_kodak_dc120, 1280, 976, 848, 976, 15680, bayer,
         status_cause::none},
        {"uncompressed, a fifth present", 1000 * 1000 * 2 / 5, decoder_id::decode_unpacked, 1000, 1000, 1000, 1000, 0,
         bayer, status_cause::none},
        {"uncompressed, a tenth present", 1000 * 1000 * 2 / 10, decoder_id::decode_unpacked, 1000, 1000, 1000, 1000, 0,
         bayer, status_cause::file_too_short},
        {"huge claim over 600 bytes", 600, decoder_id::decode_lossless_jpeg, 60000, 60000, 60000, 60000, 0, bayer,
         status_cause::file_too_short},
        {"full-colour pixels over 600 bytes", 600, decoder_id::decode_kodak_rgb, 4000, 3000, 4000, 3000, 0, 0,
         status_cause::file_too_short},
        {"width 0", 6000, decoder_id::decode_packed, 0, 64, 0, 64, 0, bayer, status_cause::empty_frame},
        {"height 0", 6000, decoder_id::decode_packed, 64, 0, 64, 0, 0, bayer, status_cause::empty_frame},
        {"data at the end", 6000, decoder_id::decode_packed, 64, 64, 64, 64, 6000, bayer, status_cause::data_missing},
        {"data past the end", 6000, decoder_id::decode_packed, 64, 64, 64, 64, 9000, bayer, status_cause::data_missing},
    };
    for (const auto& k : cases) {
        auto e = test::engine_over_bytes(std::vector<uint8_t>(k.file_bytes));
        e->raw_decoder = k.decoder;
        // Unpacked rows still count 16 bits: at 12, the 200000-byte file would allow 1066666
        // pixels and pass.
        e->bits_per_sample = 12;
        e->raw_width = k.raw_width, e->raw_height = k.raw_height;
        e->width = k.width, e->height = k.height;
        e->cfa_pattern = k.cfa_pattern;
        e->colors = 3;
        // A mosaic frame gets an image of half size, rounded up, so 1000 columns become 500;
        // without a pattern the image keeps the full size.
        const int s = k.cfa_pattern ? 1 : 0;
        e->image_width = static_cast<uint16_t>((k.width + s) >> s);
        e->image_height = static_cast<uint16_t>((k.height + s) >> s);
        e->raw_data_offset = k.data_offset;
        EXPECT_EQ(e->frame_refusal(), k.expected) << k.what;
    }
}

} // namespace
} // namespace tolvex
