// Identification of real camera files whose sample data was cut away, checked against what their
// headers say (exiftool's readings beside them). Skipped when the sample folder is absent.
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace tolvex {
namespace {

using enum decoder_id;

struct sample_case {
    const char* file;
    const char* make;
    const char* model;
    decoder_id decoder;
    uint16_t raw_width, raw_height, width, height;
};

TEST(RealFiles, AreNamedAndGivenTheirDecoderAndFrame) {
    const std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no sample files";
    const sample_case cases[] = {
        // The 3152-column frame of the first Rebel: its container gives the sensor, the rules its borders.
        {"CanonRaw.crw", "Canon", "EOS DIGITAL REBEL", decode_canon_crw, 3152, 2068, 3088, 2056},
        {"CanonRaw.cr2", "Canon", "EOS 350D DIGITAL", decode_lossless_jpeg, 0, 0, 0, 0},
        {"DNG.dng", "Canon", "EOS 350D DIGITAL", decode_dng_lossless, 3516, 2328, 3474, 2314},
        // "Konica Minolta Camera, Inc." in the file.
        {"Minolta.mrw", "Minolta", "DiMAGE A2", decode_packed, 3272, 2456, 3272, 2456},
        {"Nikon.nef", "NIKON", "D70", decode_nikon_compressed, 3040, 2014, 3039, 2014},
        {"FujiFilm.raf", "FUJIFILM", "S5Pro", decode_unpacked, 4352, 1444, 3584, 3583},
        {"KyoceraRaw.raw", "Contax", "N Digital", decode_packed, 3072, 2047, 3072, 2047},
        {"Panasonic.rw2", "Panasonic", "DMC-LX3", decode_panasonic, 3724, 2754, 3664, 2754},
        {"PhaseOne.iiq", "Leaf", "Credo 40", decode_phase_one_compressed, 7372, 5536, 7320, 5484},
        {"Sigma.x3f", "SIGMA", "SD10", decode_foveon_sd, 2304, 1531, 2304, 1531},
        {"SigmaDP2.x3f", "SIGMA", "DP2", decode_foveon_dp, 2688, 1792, 2688, 1792},
        // Photographs name their camera but hold no raw frame; a RED2 file is not a container we read.
        {"Canon.jpg", "Canon", "EOS DIGITAL REBEL", none, 0, 0, 0, 0},
        {"Kodak.jpg", "KODAK", "DX4900 ZOOM", none, 0, 0, 0, 0},
        {"Red.r3d", "", "", none, 0, 0, 0, 0},
    };
    for (const sample_case& c : cases) {
        SCOPED_TRACE(c.file);
        c_tolvex_core e;
        e.file = io::input_stream::open_file((folder / c.file).string());
        ASSERT_TRUE(e.file);
        e.identify_file();
        EXPECT_STREQ(e.make, c.make);
        EXPECT_STREQ(e.model, c.model);
        EXPECT_STREQ(routine_name(e.raw_decoder), routine_name(c.decoder));
        if (c.decoder == none) {
            EXPECT_EQ(e.raw_image_count, 0u);
            continue;
        }
        // Rows with a zero size (the CR2, sized by its embedded JPEG header) are checked for names only.
        if (c.raw_width) {
            EXPECT_EQ(e.raw_width, c.raw_width);
            EXPECT_EQ(e.raw_height, c.raw_height);
            EXPECT_EQ(e.width, c.width);
            EXPECT_EQ(e.height, c.height);
        }
    }
}

} // namespace
} // namespace tolvex
