// Seeds for the calibration-block target (plain, scrambled and compressed blocks with parameter and
// matrix records) and X3F data of both codings for the decoders target.
#include <cstring>

#include "fuzz/seeds/seed_registry.h"
#include "fuzz/support/decoder_case.h"
#include "tests/support/byte_writer.h"
#include "tests/support/foveon_encoder.h"

namespace tolvex::fuzz {
namespace {

// A seed is four bytes, the name and the block. The first byte holds the name's length, 10 for
// AutoMatrix, so names must stay within 255 bytes.
std::vector<uint8_t> named(const std::string& name, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> seed = {static_cast<uint8_t>(name.size()), 0, 0, 0};
    seed.insert(seed.end(), name.begin(), name.end());
    seed.insert(seed.end(), block.begin(), block.end());
    return seed;
}

seed_list camf_seeds() {
    using namespace test;
    // All three seeds carry these records and differ in the wrapping and in the name asked for.
    // Each name exists in the records, so a lookup can succeed. 0x3F800000 is the bit pattern of
    // 1.0f.
    std::vector<uint8_t> records = camf_records(
        {{"IncludeBlocks", {{"ColorDQ", "1"}}}, {"WhiteBalanceIlluminants", {{"Auto", "AutoMatrix"}}}},
        {{"AutoMatrix", 3, {3, 3}, std::vector<uint32_t>(9, 0x3F800000)}, {"KeepImageArea", 3, {4}, {0, 0, 100, 80}}});
    // The unscrambled block has a 20-byte header, the value 3 and 16 filler bytes, ahead of the
    // records.
    byte_writer plain;
    plain.u32(3).fill(16).raw(records);
    uint32_t wide, high;
    return {named("AutoMatrix", plain.take()), named("IncludeBlocks", camf_scrambled_block(records, 77)),
            named("KeepImageArea", camf_compressed_block(records, wide, high))};
}

seed_list x3f_decoder_seeds() {
    using namespace test;
    std::vector<x3f_pixel> pixels;
    // The three channels change by 1, 2 and -1 per pixel, with values between 0 and 300, so a
    // mix-up of channels shows in the samples.
    for (int i = 0; i < 16 * 8; ++i)
        pixels.push_back({static_cast<int16_t>(i), static_cast<int16_t>(2 * i), static_cast<int16_t>(300 - i)});
    // The code covers -512 to 511. Sample values span 0 to 300, so the difference between two of
    // them, or between one and zero, has a code.
    std::vector<int16_t> differences(1024);
    for (int i = 0; i < 1024; ++i)
        differences[i] = static_cast<int16_t>(i - 512);
    decoder_case c;
    c.raw_width = c.width = 16;
    c.raw_height = c.height = 8;
    c.has_cfa = 0;
    c.decoder = decoder_id::decode_foveon_sd;
    seed_list seeds = {
        encode_decoder_case(c, {}, x3f_tree_encode(pixels, 16, 8, x3f_complete_coding(differences), false))};
    // The second coding reuses the same pixels and header; only the decoder changes.
    c.decoder = decoder_id::decode_foveon_dp;
    seeds.push_back(encode_decoder_case(c, {}, x3f_planes_encode(pixels, 16, 8)));
    return seeds;
}

seed_list processing_seeds() {
    using namespace test;
    // Record values are stored as 32-bit words, so floats are passed by their bits: 1.0f becomes
    // 0x3F800000. Copying with memcpy avoids reading a float through an integer pointer, and a
    // plain conversion would store 1.
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint32_t> out;
        for (float v : values) {
            uint32_t b;
            std::memcpy(&b, &v, 4);
            out.push_back(b);
        }
        return out;
    };
    // The records depend on each other. The white balance entries point Auto at AutoCamXYZ and
    // AutoCorrect, so matrices with those names must be present. The active area, 4, 3 to 36, 28,
    // lies inside the kept area, 0, 0 to 40, 30, and the dark shields use rows outside the active
    // one or at its edge. BadPixels packs 10 and 12 above a low byte of 0xFF, giving 0x00A00CFF.
    std::vector<uint8_t> records =
        camf_records({{"IncludeBlocks", {{"ColumnFilter", "1"}}},
                      {"WhiteBalanceIlluminants", {{"Auto", "AutoCamXYZ"}}},
                      {"WhiteBalanceCorrections", {{"Auto", "AutoCorrect"}}}},
                     {{"DarkShieldColRange", 3, {4}, {1, 2, 3, 5}},
                      {"PostPolyMatrix", 11, {3, 3, 3}, std::vector<uint32_t>(27, 0)},
                      {"SaturationLevel", 3, {3}, {4000, 4000, 4000}},
                      {"KeepImageArea", 3, {4}, {0, 0, 40, 30}},
                      {"ActiveImageArea", 3, {4}, {4, 3, 36, 28}},
                      {"ChromaDQ", 11, {3}, floats({6, 6, 6})},
                      {"ColorDQCamRGB", 11, {3}, floats({3, 3, 3})},
                      {"ColumnFilter", 11, {1}, floats({0.3f})},
                      {"DarkShieldTop", 3, {4}, {1, 0, 5, 1}},
                      {"DarkShieldBottom", 3, {4}, {1, 28, 5, 29}},
                      {"AutoCamXYZ", 11, {3, 3}, floats({1, 0, 0, 0, 1, 0, 0, 0, 1})},
                      {"AutoCorrect", 11, {3, 3}, floats({1, 0.1f, 0, 0, 1, 0, 0, 0, 1})},
                      {"SpatialGain", 11, {3, 3, 3}, floats({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
                      {"BadPixels", 3, {1}, {10u << 20 | 12u << 8 | 0xFF}}});
    // Eight bytes go in front of the finished block, so the records start at offset 8 of the seed.
    records.insert(records.begin(), {7, 39, 29, 1, 0, 3, 11, 0});
    return {records};
}

// Each generator feeds a different target, and the X3F frames join the other seeds of
// decoders_fuzz.
seed_generator camf("camf_fuzz", camf_seeds);
seed_generator processing("foveon_processing_fuzz", processing_seeds);
seed_generator decoders("decoders_fuzz", x3f_decoder_seeds);

} // namespace
} // namespace tolvex::fuzz
