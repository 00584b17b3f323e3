// Whole raw files of the Nikon, Pentax, Panasonic, Olympus and Sony codings as our writers build them:
// identified as their cameras, then decoded the way the processor runs the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/engine/decoder_buffers.h"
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

struct file_case {
    const char* name;
    std::vector<uint8_t> bytes;
    decoder_id decoder;
    // The stored frame after decoding, raw_width x raw_height; given the engine for codings that go
    // through the curve identification loaded.
    std::function<std::vector<uint16_t>(const c_tolvex_core&)> expected;
};

std::vector<file_case> cases() {
    std::vector<file_case> list;
    const int w = 64, h = 48;
    const auto frame = test::synthetic_frame(w, h, 12, 11);
    auto exactly = [](std::vector<uint16_t> v) { return [v](const c_tolvex_core&) { return v; }; };

    test::nikon_meta meta;
    const uint16_t seeds[2][2] = {{2048, 2048}, {2048, 2048}};
    std::memcpy(meta.seeds, seeds, sizeof seeds);
    auto nef = test::nikon_encode(frame, w, h, seeds, 2);
    list.push_back({"NEF", test::nef_compressed_file(test::nikon_meta_block(meta, endian::big), nef.bytes, w, h, 12),
                    decoder_id::decode_nikon_compressed, exactly(frame)});

    auto pef = test::pentax_encode(frame, w, h, endian::big);
    list.push_back(
        {"PEF", test::pef_file(pef.maker_data, pef.bytes, w, h), decoder_id::decode_pentax_huffman, exactly(frame)});

    auto rw2 = test::panasonic_encode(test::synthetic_frame(70, h, 12, 12), 70, h);
    list.push_back({"RW2", test::rw2_file(rw2.bytes, 70, h), decoder_id::decode_panasonic, exactly(rw2.decoded)});

    list.push_back({"ORF", test::orf_file(test::olympus_encode(frame, w, h, w), w, h), decoder_id::decode_olympus,
                    exactly(frame)});

    // The directory names 8 rows fewer than the chain holds.
    list.push_back(
        {"ARW", test::arw_file(test::arw_encode(frame, w, h), w, h - 8), decoder_id::decode_sony_arw, exactly(frame)});

    const uint16_t knots[4] = {1000 << 2, 2000 << 2, 3000 << 2, 3500 << 2};
    auto arw2 = test::arw2_encode(test::synthetic_frame(w, h, 11, 13), w, h);
    list.push_back({"ARW2", test::arw2_file(arw2.bytes, w, h, knots, 0x5EC12E7), decoder_id::decode_sony_arw2,
                    [pix = arw2.decoded](const c_tolvex_core& e) {
                        std::vector<uint16_t> out;
                        for (uint16_t p : pix)
                            out.push_back(static_cast<uint16_t>(e.tone_curve[p * 2] >> 2));
                        return out;
                    }});

    auto srf = test::synthetic_frame(3360, 24, 14, 14);
    list.push_back({"SRF", test::srf_camera_file(srf, 3360, 24, 0xA5A5F00D, 0x0BADCAFE), decoder_id::decode_sony_srf,
                    exactly(srf)});
    return list;
}

TEST(MakerFiles, AreIdentifiedAndDecodedExactly) {
    for (auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto e = test::engine_over_bytes(c.bytes);
        e->identify_file();
        ASSERT_EQ(e->raw_decoder, c.decoder);
        ASSERT_NE(e->raw_image_count, 0u);
        test::allocate_decoder_buffers(*e);
        ASSERT_TRUE(e->raw_image);
        ASSERT_EQ(e->seek_file(e->raw_data_offset), 0);
        (e.get()->*c_tolvex_core::decoder_routine_of(e->raw_decoder))();
        EXPECT_EQ(e->data_error, 0);
        EXPECT_EQ(test::stored_frame(*e), c.expected(*e));
    }
}

// The ARW2 curve comes from the encrypted private area: its slope doubles at each knot.
TEST(MakerFiles, TheSonyCurveIsReadFromTheEncryptedArea) {
    const uint16_t knots[4] = {1000 << 2, 2000 << 2, 3000 << 2, 3500 << 2};
    auto arw2 = test::arw2_encode(test::synthetic_frame(64, 24, 11), 64, 24);
    auto e = test::engine_over_bytes(test::arw2_file(arw2.bytes, 64, 24, knots, 77));
    e->identify_file();
    EXPECT_EQ(e->tone_curve[1000], 1000);
    EXPECT_EQ(e->tone_curve[1500], 2000);
    EXPECT_EQ(e->tone_curve[3600], 1000 + 2000 + 4000 + 4000 + 16 * 100);
}

// A file without a colour-filter array gets a full-colour image from the processor instead of the
// sample frame, which these codings cannot fill: the decoders leave it alone.
TEST(MakerFiles, DecodersLeaveAFullColourImageAlone) {
    for (auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto e = test::engine_over_bytes(c.bytes);
        e->identify_file();
        e->cfa_pattern = 0;
        test::allocate_decoder_buffers(*e);
        ASSERT_FALSE(e->raw_image);
        ASSERT_TRUE(e->image);
        (e.get()->*c_tolvex_core::decoder_routine_of(e->raw_decoder))();
        EXPECT_EQ(e->image[0][0], 0);
    }
}

} // namespace
} // namespace tolvex
