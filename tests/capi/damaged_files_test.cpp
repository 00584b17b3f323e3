// Damaged files through the C interface: cut at the data's start, inside the data, inside the preview JPEG;
// frames of no width or no height; headers that claim far more than the file holds. Each gets its true status
// and message, and what opens says how much of its data the file held.
#include "tolvex3/tolvex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/camera_files.h"
#include "tests/support/damaged_files.h"
#include "tests/support/scene_files.h"
#include "tests/support/tiff_builder.h"

namespace {

using namespace tolvex::test;

struct opened_file {
    int opened = TOLVEX_OK;  // tolvex_open_memory's status
    int decoded = TOLVEX_OK; // tolvex_preview_size's, once opened
    tolvex_description description{};
};

opened_file open_and_decode(const std::vector<uint8_t>& bytes) {
    opened_file o;
    tolvex_file* file = nullptr;
    o.opened = tolvex_open_memory(bytes.data(), bytes.size(), &file);
    if (o.opened != TOLVEX_OK)
        return o;
    // What can be told without decoding is what decoding then meets first, or nothing against the file.
    const int foreseen = tolvex_check(file);
    int width = 0, height = 0;
    o.decoded = tolvex_preview_size(file, &width, &height);
    EXPECT_TRUE(foreseen == TOLVEX_OK || foreseen == o.decoded) << foreseen;
    EXPECT_EQ(tolvex_check(file), o.decoded);
    if (o.decoded == TOLVEX_OK) {
        // Nothing that decodes may render an empty picture.
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        std::vector<unsigned char> rgb(size_t(width) * height * 3);
        EXPECT_EQ(tolvex_render_preview(file, nullptr, rgb.data(), size_t(width) * 3), TOLVEX_OK);
    }
    tolvex_describe(file, &o.description);
    tolvex_close(file);
    return o;
}

constexpr int cannot_decode = TOLVEX_STATUS_CANNOT_DECODE;
int with_cause(int status, int cause) {
    return status | cause << 8;
}

// A DNG whose header claims width x height photosites over 512 bytes of samples.
std::vector<uint8_t> claiming_dng(uint32_t width, uint32_t height) {
    tiff_ifd raw;
    raw.add(254, tiff_long, {0}).add_image(width, height, 16, 1, 1).add_strip(std::vector<uint8_t>(512, 7));
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Claims").add_directories(330, {raw});
    return tiff_file(first);
}

TEST(DamagedFiles, EachGetsItsTrueStatusAndShare) {
    const laid_out_dng dng = dng_with_preview_last(256, 160, 96, 64);
    const size_t data = dng.data_end - dng.data_start;
    const std::vector<uint8_t> cr2 = cr2_file(256, 160);
    struct damage_case {
        const char* what;
        std::vector<uint8_t> bytes;
        int opened, decoded;
        double present; // of the raw data, where it decodes
    };
    const damage_case cases[] = {
        {"complete", dng.bytes, TOLVEX_OK, TOLVEX_OK, 1},
        {"cut inside the preview JPEG", cut_at(dng.bytes, dng.preview_start + 300), TOLVEX_OK, TOLVEX_OK, 1},
        {"cut inside the data", cut_at(dng.bytes, dng.data_start + data * 59 / 100), TOLVEX_OK, TOLVEX_OK, 0.59},
        {"cut at the data's start", cut_at(dng.bytes, dng.data_start), TOLVEX_OK,
         with_cause(cannot_decode, TOLVEX_CAUSE_DATA_MISSING), 0},
        {"lossless JPEG cut inside the data", cut_at(cr2, cr2.size() * 3 / 4), TOLVEX_OK, TOLVEX_OK, 0.7},
        {"width 0", arri_header_file(0, 64), TOLVEX_OK, with_cause(cannot_decode, TOLVEX_CAUSE_EMPTY_FRAME), 1},
        {"height 0", arri_header_file(64, 0), with_cause(cannot_decode, TOLVEX_CAUSE_EMPTY_FRAME), 0, 1},
        // No raw-directory choice takes a DNG's directory of width 0: identification refuses the file.
        {"DNG of width 0", claiming_dng(0, 64), with_cause(cannot_decode, TOLVEX_CAUSE_EMPTY_FRAME), 0, 1},
        {"60000 x 60000 over a few hundred bytes", claiming_dng(60000, 60000), TOLVEX_OK,
         with_cause(cannot_decode, TOLVEX_CAUSE_FILE_TOO_SHORT), 1},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.what);
        const opened_file o = open_and_decode(c.bytes);
        EXPECT_EQ(o.opened, c.opened) << tolvex_message(o.opened);
        if (o.opened != TOLVEX_OK)
            continue;
        EXPECT_EQ(o.decoded, c.decoded) << tolvex_message(o.decoded);
        if (c.present == 1)
            EXPECT_EQ(o.description.data_present, 1.0);
        else
            EXPECT_NEAR(o.description.data_present, c.present, 0.05);
    }
    EXPECT_STREQ(tolvex_message(with_cause(cannot_decode, TOLVEX_CAUSE_DATA_MISSING)),
                 "Cannot decode file: the image data is missing");
    EXPECT_STREQ(tolvex_message(with_cause(cannot_decode, TOLVEX_CAUSE_EMPTY_FRAME)),
                 "Cannot decode file: the image has no width or no height");
}

// Lossless tiles are decoded one after another on one thread and together on several: a cut file holds the
// same share of its data either way.
TEST(DamagedFiles, TilesDecodedTogetherCountTheDataAsTilesDecodedInTurn) {
    scene_dng_options options;
    options.width = 1024;
    options.height = 768;
    const std::vector<uint8_t> scene = scene_dng(options);
    for (size_t cut : {scene.size(), scene.size() * 6 / 10, scene.size() * 3 / 10}) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes = cut_at(scene, cut);
        double shares[2] = {};
        for (int threads : {1, 4}) {
            const tolvex_options o = {threads};
            tolvex_file* file = nullptr;
            ASSERT_EQ(tolvex_open_with(nullptr, bytes.data(), bytes.size(), &o, &file), TOLVEX_OK);
            int width = 0, height = 0;
            ASSERT_EQ(tolvex_preview_size(file, &width, &height), TOLVEX_OK);
            tolvex_description d{};
            tolvex_describe(file, &d);
            shares[threads == 1 ? 0 : 1] = d.data_present;
            tolvex_close(file);
        }
        EXPECT_EQ(shares[0], shares[1]);
        if (cut == scene.size()) {
            EXPECT_EQ(shares[0], 1.0);
        } else {
            EXPECT_GT(shares[0], 0.0);
            EXPECT_LT(shares[0], static_cast<double>(cut) / scene.size() + 0.1);
        }
    }
}

// A preview cut short keeps the bytes the file holds; decoded, it says how much of its picture they made.
TEST(DamagedFiles, APreviewCutShortDecodesWithTheShareItHeld) {
    const laid_out_dng dng = dng_with_preview_last(256, 160, 96, 64);
    const size_t preview = dng.bytes.size() - dng.preview_start;
    for (size_t kept : {preview, preview / 2, size_t{700}}) {
        SCOPED_TRACE(kept);
        const std::vector<uint8_t> bytes = cut_at(dng.bytes, dng.preview_start + kept);
        tolvex_file* file = nullptr;
        ASSERT_EQ(tolvex_open_memory(bytes.data(), bytes.size(), &file), TOLVEX_OK);
        const unsigned char* stored = nullptr;
        size_t size = 0;
        int kind = 0;
        ASSERT_EQ(tolvex_thumbnail(file, &stored, &size, &kind), TOLVEX_OK);
        EXPECT_EQ(size, kept);
        unsigned char* rgb = nullptr;
        int width = 0, height = 0;
        ASSERT_EQ(tolvex_decode_thumbnail(file, 0, &rgb, &width, &height), TOLVEX_OK);
        EXPECT_EQ(width, 96);
        EXPECT_EQ(height, 64);
        tolvex_free(rgb);
        tolvex_description d{};
        ASSERT_EQ(tolvex_describe(file, &d), TOLVEX_OK);
        if (kept == preview) {
            EXPECT_EQ(d.thumbnail_present, 1.0);
        } else {
            EXPECT_LT(d.thumbnail_present, 1.0);
            EXPECT_LT(d.thumbnail_present, static_cast<double>(kept) / preview + 0.25);
        }
        tolvex_close(file);
    }
}

} // namespace
