// Seeds for the decoders target from the Nikon, Pentax, Panasonic, Olympus and Sony encoders: small
// frames behind headers that name their decoder, maker data after the samples where it is read.
#include <cstring>

#include "fuzz/seeds/seed_registry.h"
#include "fuzz/support/decoder_case.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/sample_frames.h"
#include "tests/support/sony_encoder.h"

namespace tolvex::fuzz {
namespace {

// The samples, then maker data at meta_offset.
std::vector<uint8_t> with_maker_data(decoder_case& c, std::vector<uint8_t> samples, const std::vector<uint8_t>& meta) {
    // The offset is the byte length of the samples, so it has to be taken before the insert
    // lengthens the vector. The case is passed by reference, so the offset stays set in the
    // caller's copy afterwards.
    c.meta_offset = static_cast<uint32_t>(samples.size());
    samples.insert(samples.end(), meta.begin(), meta.end());
    return encode_decoder_case(c, {}, samples);
}

// One case is reused for the whole list, so a field set for one seed carries over to the seeds
// after it. Before moving a block, check what it inherits.
seed_list maker_decoder_seeds() {
    seed_list seeds;
    const int w = 70, h = 24;
    const auto frame = test::synthetic_frame(w, h, 12, 5);
    decoder_case c;
    c.raw_width = c.width = w;
    c.raw_height = c.height = h;

    // Pass 0 writes version bytes 0x46 0x30 and adds no curve. Pass 1 writes 0x44 0x20 with a
    // curve and a split at row 12.
    for (int lossy = 0; lossy < 2; ++lossy) {
        test::nikon_meta meta;
        const uint16_t seeds_of_rows[2][2] = {{2048, 2048}, {2048, 2048}};
        std::memcpy(meta.seeds, seeds_of_rows, sizeof seeds_of_rows);
        meta.version[0] = lossy ? 0x44 : 0x46;
        meta.version[1] = lossy ? 0x20 : 0x30;
        if (lossy) {
            // The bound is inclusive, giving 257 points in steps of 16, from 0 up to 4096 at k =
            // 256.
            for (int k = 0; k <= 256; ++k)
                meta.curve.push_back(static_cast<uint16_t>(k * 16));
            meta.split_row = h / 2;
        }
        // The encoder gets the same row seeds and split row as the maker block, so the stream and
        // its description agree.
        auto stream = test::nikon_encode(frame, w, h, seeds_of_rows, lossy ? 0 : 2, meta.split_row);
        c.decoder = decoder_id::decode_nikon_compressed;
        c.byte_order = 0x4D4D;
        seeds.push_back(with_maker_data(c, stream.bytes, test::nikon_meta_block(meta, test::endian::big)));
    }

    // The byte order is still 0x4D4D from the loop above, which matches the big-endian encoding
    // asked for here.
    auto pef = test::pentax_encode(frame, w, h, test::endian::big);
    c.decoder = decoder_id::decode_pentax_huffman;
    seeds.push_back(with_maker_data(c, pef.bytes, pef.maker_data));

    c.byte_order = 0x4949;
    // Clears the offset that the Pentax seed left behind, as no maker data follows the samples
    // from here on.
    c.meta_offset = 0;
    c.decoder = decoder_id::decode_panasonic;
    c.decoder_flags = 0x2008;
    seeds.push_back(encode_decoder_case(c, {}, test::panasonic_encode(frame, w, h).bytes));
    // Reset so that the Olympus and Sony seeds don't inherit the Panasonic flags.
    c.decoder_flags = 0;

    c.decoder = decoder_id::decode_olympus;
    seeds.push_back(encode_decoder_case(c, {}, test::olympus_encode(frame, w, h, w)));

    c.decoder = decoder_id::decode_sony_arw;
    seeds.push_back(encode_decoder_case(c, {}, test::arw_encode(frame, w, h)));

    c.decoder = decoder_id::decode_sony_arw2;
    // The width drops from 70 to 64 for this seed and the SRF one below; the height stays 24.
    c.raw_width = c.width = 64;
    seeds.push_back(encode_decoder_case(c, {}, test::arw2_encode(test::synthetic_frame(64, h, 11), 64, h).bytes));

    // Samples at the start, the keys at the fixed places an SRF file keeps them.
    c.decoder = decoder_id::decode_sony_srf;
    seeds.push_back(encode_decoder_case(c, {}, test::srf_file(test::synthetic_frame(64, h, 14), 64, h, 0, 7, 8)));
    return seeds;
}

seed_generator registered("decoders_fuzz", maker_decoder_seeds);

} // namespace
} // namespace tolvex::fuzz
