// Seeds for the Canon decoders: CRW frames of every table set, with and without the low-bit area, for
// the decoders target; PowerShot 600 frames with their settings for the 600 target; coded CRW
// streams for the stream reader's comparison target.
#include "fuzz/seeds/seed_registry.h"
#include "fuzz/support/decoder_case.h"
#include "tests/support/canon_600_writer.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex::fuzz {
namespace {

// Zeros fill the file up to the raw data offset, and the coded data follows directly. Samples are
// 12 bits wide when there is a low-bit area to hold the extra two bits, and 10 otherwise.
std::vector<uint8_t> crw_file_bytes(int width, int height, const test::crw_encoding& how) {
    std::vector<uint8_t> file(test::crw_raw_data_offset, 0);
    std::vector<uint8_t> data =
        test::encode_crw_raw_data(test::synthetic_frame(width, height, how.low_bits ? 12 : 10), width, height, how);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

seed_list crw_seeds() {
    seed_list seeds;
    decoder_case c;
    c.decoder = decoder_id::decode_canon_crw;
    // The compression field has to name the same table set the stream was coded with, or the
    // decoder would read it with the wrong tables.
    for (int set = 0; set < 3; ++set) {
        c.raw_width = c.width = 256;
        c.raw_height = c.height = 20;
        c.compression = set;
        seeds.push_back(encode_decoder_case(c, {}, crw_file_bytes(256, 20, {set, false})));
    }
    // The one seed with a low-bit area. The case is reused, so every field that differs from the
    // loop's last round is set again here.
    c.raw_width = c.width = 2672;
    c.raw_height = c.height = 10;
    c.compression = 2;
    seeds.push_back(encode_decoder_case(c, {}, crw_file_bytes(2672, 10, {2, true})));
    return seeds;
}

// Each input is flash, exposure and filter pattern, four bytes each in the host's byte order,
// followed by the frame. The two seeds differ only in the flash value.
seed_list canon_600_seeds() {
    seed_list seeds;
    decoder_case c;
    c.raw_width = test::canon_600_row_samples;
    c.width = 854;
    c.raw_height = c.height = 41;
    std::vector<uint16_t> samples = test::synthetic_frame(test::canon_600_row_samples, 41, 10, 6);
    std::vector<uint8_t> frame = test::canon_600_frame(samples, 41);
    for (float flash : {0.0f, 1.0f}) {
        std::vector<uint8_t> input;
        const float exposure = 11.0f;
        const uint32_t pattern = 0xE1E4E1E4;
        const uint8_t* parts[] = {reinterpret_cast<const uint8_t*>(&flash), reinterpret_cast<const uint8_t*>(&exposure),
                                  reinterpret_cast<const uint8_t*>(&pattern)};
        // Exactly four bytes are copied from each part, so a value of another size cannot simply
        // be added to the list.
        for (const uint8_t* part : parts)
            input.insert(input.end(), part, part + 4);
        input.insert(input.end(), frame.begin(), frame.end());
        seeds.push_back(encode_decoder_case(c, {}, input));
    }
    return seeds;
}

seed_list crw_stream_seeds() {
    seed_list seeds;
    for (int set = 0; set < 3; ++set) {
        std::vector<uint8_t> seed(256);
        // As 37 is odd, the 256 bytes take each value once, in an order shifted by the set: set 1
        // starts 1, 38, 75.
        for (size_t i = 0; i < seed.size(); ++i)
            seed[i] = static_cast<uint8_t>(i * 37 + set);
        std::vector<uint8_t> stream =
            test::encode_crw_raw_data(test::synthetic_frame(128, 8, 10, 3), 128, 8, {set, false});
        // The first 514 bytes of the encoder's output are left out, so the coded frame must be
        // longer than that for the range to be valid.
        seed.insert(seed.end(), stream.begin() + 514, stream.end());
        // Read from the end by the target: the operation count and the table set.
        seed.push_back(255);
        seed.push_back(static_cast<uint8_t>(set));
        seeds.push_back(seed);
    }
    return seeds;
}

// These objects register their generators during static initialisation. The name ties seeds to a
// target, and several generators may share one: the Kodak and X3F seeds also go to decoders_fuzz.
seed_generator registered_crw("decoders_fuzz", crw_seeds);
seed_generator registered_600("canon_600_fuzz", canon_600_seeds);
seed_generator registered_stream("crw_bit_stream_fuzz", crw_stream_seeds);

} // namespace
} // namespace tolvex::fuzz
