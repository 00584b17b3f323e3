// Raw files of the Nikon, Pentax, Panasonic, Olympus and Sony codings written by our builders and
// opened from memory and decoded: identified, decoded, assembled and white-balanced into the backup.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/core/open_bytes.h"
#include "tests/support/maker_raw_files.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/sample_frames.h"
#include "tests/support/sony_encoder.h"

namespace tolvex {
namespace {

using test::endian;

// One table drives all codings, each with the decoder that identification must pick for it. The
// checks compare sizes with the engine's own visible size instead of fixed numbers, since the
// files differ in dimensions.
TEST(MakerOpen, EachCodingOpensIntoAHalfSizeWorkingImage) {
    const int w = 64, h = 48;
    const auto frame = test::synthetic_frame(w, h, 12, 21);
    test::nikon_meta meta;
    // These seeds are written to the meta block and also given to the encoder, so both sides start
    // from the same values.
    const uint16_t seeds[2][2] = {{2048, 2048}, {2048, 2048}};
    std::memcpy(meta.seeds, seeds, sizeof seeds);
    // Encoded ahead of the table because the file needs two parts of a single result, the maker
    // data and the coded bytes.
    auto pef = test::pentax_encode(frame, w, h, endian::big);
    const uint16_t knots[4] = {1000 << 2, 2000 << 2, 3000 << 2, 3500 << 2};
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        decoder_id decoder;
    } cases[] = {
        {"nef",
         test::nef_compressed_file(test::nikon_meta_block(meta, endian::big),
                                   test::nikon_encode(frame, w, h, seeds, 2).bytes, w, h, 12),
         decoder_id::decode_nikon_compressed},
        {"pef", test::pef_file(pef.maker_data, pef.bytes, w, h), decoder_id::decode_pentax_huffman},
        {"rw2", test::rw2_file(test::panasonic_encode(test::synthetic_frame(70, h, 12), 70, h).bytes, 70, h),
         decoder_id::decode_panasonic},
        {"orf", test::orf_file(test::olympus_encode(frame, w, h, w), w, h), decoder_id::decode_olympus},
        {"arw", test::arw_file(test::arw_encode(frame, w, h), w, h - 8), decoder_id::decode_sony_arw},
        {"arw2", test::arw2_file(test::arw2_encode(test::synthetic_frame(w, h, 11), w, h).bytes, w, h, knots, 5),
         decoder_id::decode_sony_arw2},
        {"srf", test::srf_camera_file(test::synthetic_frame(3360, 24, 14), 3360, 24, 3, 4),
         decoder_id::decode_sony_srf},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        session p;
        ASSERT_EQ(test::open_and_decode(p, c.bytes), status());
        ASSERT_TRUE(p.engine());
        EXPECT_EQ(p.engine()->raw_decoder, c.decoder);
        // A damaged or short stream only sets this flag and decoding carries on, so an ok status
        // alone would not prove that the samples were read cleanly.
        EXPECT_EQ(p.engine()->data_error, 0);
        // Halving rounds up, so an odd last column still gets a pixel: 64 columns give 32, and 65
        // would give 33.
        EXPECT_EQ(p.engine()->image_width, (p.engine()->width + 1) / 2);
        EXPECT_EQ(p.engine()->image_height, (p.engine()->height + 1) / 2);
        // Each working pixel takes 8 bytes, four channels of 16 bits. A visible size of 64 x 48
        // becomes 32 x 24 pixels, or 6144 bytes.
        EXPECT_EQ(p.backup_bytes(), uint32_t{p.engine()->image_width} * p.engine()->image_height * 8);
    }
}

} // namespace
} // namespace tolvex
