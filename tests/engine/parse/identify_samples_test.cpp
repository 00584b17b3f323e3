// Identification of real camera files (image data cut away) from the shared sample folder: the
// maker, model, stored frame and decoder agree with what the files say of themselves. Skipped when
// the folder is absent.
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace tolvex {
namespace {

struct sample_case {
    const char* file;
    const char* make;
    const char* model;
    uint16_t raw_width, raw_height;
    decoder_id decoder;
};

const sample_case cases[] = {
    {"CanonRaw.crw", "Canon", "EOS DIGITAL REBEL", 3152, 2068, decoder_id::decode_canon_crw},
    {"DNG.dng", "Canon", "EOS 350D DIGITAL", 3516, 2328, decoder_id::decode_dng_lossless},
    {"FujiFilm.raf", "FUJIFILM", "S5Pro", 4352, 1444, decoder_id::decode_unpacked},
    {"Minolta.mrw", "Minolta", "DiMAGE A2", 3272, 2456, decoder_id::decode_packed},
    {"PhaseOne.iiq", "Leaf", "Credo 40", 7372, 5536, decoder_id::decode_phase_one_compressed},
    {"Sigma.x3f", "SIGMA", "SD10", 2304, 1531, decoder_id::decode_foveon_sd},
    {"SigmaDP2.x3f", "SIGMA", "DP2", 2688, 1792, decoder_id::decode_foveon_dp},
    {"KyoceraRaw.raw", "Contax", "N Digital", 3072, 2047, decoder_id::decode_packed},
    {"Nikon.nef", "NIKON", "D70", 3040, 2014, decoder_id::decode_nikon_compressed},
    {"Panasonic.rw2", "Panasonic", "DMC-LX3", 3724, 2754, decoder_id::decode_panasonic},
};

TEST(IdentifySamples, RealFilesOfEveryContainerNameTheirCamera) {
    const std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no sample files";
    for (const sample_case& c : cases) {
        c_tolvex_core e;
        e.file = io::input_stream::open_file((folder / c.file).string());
        ASSERT_TRUE(e.file) << c.file;
        e.identify_file();
        EXPECT_STREQ(e.make, c.make) << c.file;
        EXPECT_STREQ(e.model, c.model) << c.file;
        EXPECT_EQ(e.raw_width, c.raw_width) << c.file;
        EXPECT_EQ(e.raw_height, c.raw_height) << c.file;
        EXPECT_EQ(e.raw_decoder, c.decoder) << c.file;
    }
}

TEST(IdentifySamples, PhotographsNameAMakerButHoldNoRawFrame) {
    const std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no sample files";
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "Sony.jpg", "Pentax.jpg"}) {
        c_tolvex_core e;
        e.file = io::input_stream::open_file((folder / name).string());
        ASSERT_TRUE(e.file) << name;
        e.identify_file();
        EXPECT_NE(e.make[0], 0) << name;
        EXPECT_EQ(e.raw_image_count, 0u) << name;
    }
}

// The visible frame inside the stored one, which the per-camera rules and the container tags decide.
TEST(IdentifySamples, RealFilesGetTheirVisibleFrame) {
    const std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no sample files";
    const struct {
        const char* file;
        uint16_t width, height, left_margin, top_margin;
    } frames[] = {
        // The 3152-column frame of the first Rebel: its borders come from the Canon width rules.
        {"CanonRaw.crw", 3088, 2056, 64, 12}, {"DNG.dng", 3474, 2314, 42, 14},     {"FujiFilm.raf", 3584, 3583, 32, 2},
        {"Nikon.nef", 3039, 2014, 0, 0},      {"PhaseOne.iiq", 7320, 5484, 36, 6},
    };
    for (const auto& f : frames) {
        c_tolvex_core e;
        e.file = io::input_stream::open_file((folder / f.file).string());
        ASSERT_TRUE(e.file) << f.file;
        e.identify_file();
        EXPECT_EQ(e.width, f.width) << f.file;
        EXPECT_EQ(e.height, f.height) << f.file;
        EXPECT_EQ(e.left_margin, f.left_margin) << f.file;
        EXPECT_EQ(e.top_margin, f.top_margin) << f.file;
    }
    // A RED2 file is not the RED container identification reads.
    c_tolvex_core red;
    red.file = io::input_stream::open_file((folder / "Red.r3d").string());
    ASSERT_TRUE(red.file);
    red.identify_file();
    EXPECT_STREQ(red.make, "");
}

} // namespace
} // namespace tolvex
