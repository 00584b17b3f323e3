// Seeds for the decoders target: frames the test encoders write, behind headers that name the decoder.
// Valid streams give the fuzzer the decoders' deep paths to mutate from.
#include "fuzz/seeds/seed_registry.h"
#include "fuzz/support/decoder_case.h"
#include "tests/support/kodak_encoders.h"

namespace tolvex::fuzz {
namespace {

seed_list decoder_seeds() {
    seed_list seeds;
    // One case is reused for all seeds, so a field keeps its value until it is set again.
    // Inserting or reordering seeds can change the headers of those after it.
    decoder_case c;
    c.raw_width = c.width = 64;
    c.raw_height = c.height = 40;

    std::vector<uint8_t> samples(64 * 40);
    // The ramp wraps at 256, so sample 37 is 259 - 256 = 3.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    c.decoder = decoder_id::decode_kodak_262;
    seeds.push_back(encode_decoder_case(c, {}, test::kodak_262_encode(samples, 64, 40, 0)));

    test::radc_direct_frame radc;
    radc.width = 64;
    radc.height = 8;
    radc.codes.assign(64 * 8, 11);
    c.decoder = decoder_id::decode_kodak_radc;
    // Only the height changes; the width is still 64, and both must match the frame encoded above.
    c.raw_height = c.height = 8;
    seeds.push_back(encode_decoder_case(c, {}, test::radc_direct_encode(radc)));

    std::vector<uint8_t> target(32 * 24, 90);
    c.decoder = decoder_id::decode_quicktake_100;
    c.raw_width = c.width = 32;
    c.raw_height = c.height = 24;
    seeds.push_back(encode_decoder_case(c, {}, test::quicktake_100_encode(target, 32, 24).bytes));

    // The frame is still the 32 by 24 of the QuickTake seed. One block of 96 differences is shared
    // by three decoders and is far shorter than the 768 photosites.
    std::vector<int16_t> diffs(96, 3);
    c.decoder = decoder_id::decode_kodak_65000;
    seeds.push_back(encode_decoder_case(c, {}, test::kodak_65000_coded_block(diffs)));
    c.decoder = decoder_id::decode_kodak_ycbcr;
    // The filter array stays off for the RGB and C603 seeds below as well.
    c.has_cfa = 0;
    seeds.push_back(encode_decoder_case(c, {}, test::kodak_65000_coded_block(diffs)));
    c.decoder = decoder_id::decode_kodak_rgb;
    seeds.push_back(encode_decoder_case(c, {}, test::kodak_65000_coded_block(diffs)));
    c.decoder = decoder_id::decode_kodak_c603;
    // The 2560 sample bytes are passed as they are, without an encoder.
    seeds.push_back(encode_decoder_case(c, {}, samples));
    return seeds;
}

seed_generator registered("decoders_fuzz", decoder_seeds);

} // namespace
} // namespace tolvex::fuzz
