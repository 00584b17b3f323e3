// The frame size a file can plausibly describe: uncompressed codings need their bytes, variable-length
// codings a bit per sample, run and arithmetic codings get a generous allowance.
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

TEST(FrameBudget, FollowsTheDensityOfTheDecodersCoding) {
    struct budget_case {
        decoder_id decoder;
        int bits, samples;
        uint64_t limit; // for a file of 6000 bytes
    };
    const budget_case cases[] = {
        {decoder_id::decode_unpacked, 16, 1, 3000},       {decoder_id::decode_imacon_full, 16, 3, 1000},
        {decoder_id::decode_packed, 12, 1, 6000},         {decoder_id::decode_packed, 4, 1, 12000},
        {decoder_id::decode_packed, 0, 1, 48000},         {decoder_id::decode_dng_packed, 16, 3, 1000},
        {decoder_id::decode_dng_packed, 12, 1, 4000},     {decoder_id::decode_nokia_10bit, 10, 1, 4800},
        {decoder_id::decode_lossless_jpeg, 12, 1, 48000}, {decoder_id::decode_kodak_65000, 12, 1, 12000},
        {decoder_id::decode_smal_v9, 8, 1, 384000},
    };
    for (const auto& k : cases) {
        auto e = test::engine_over_bytes(std::vector<uint8_t>(6000));
        e->raw_decoder = k.decoder;
        e->bits_per_sample = k.bits;
        e->tiff_samples = k.samples;
        EXPECT_EQ(e->plausible_frame_limit(), k.limit) << routine_name(k.decoder) << " " << k.bits;
    }
}

TEST(FrameBudget, WithoutAFileNothingIsLimited) {
    c_tolvex_core e;
    e.raw_decoder = decoder_id::decode_unpacked;
    EXPECT_EQ(e.plausible_frame_limit(), UINT64_MAX);
}

} // namespace
} // namespace tolvex
