// tolvex dump: the decoder's samples and the working image as 16-bit PGM and PAM, compared with the samples
// the fixture stored, and refused for the stage a file does not have.
#include <gtest/gtest.h>

#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

class Dump : public test::command_test {};

TEST_F(Dump, RawStageIsTheStoredFrameAsBigEndianPgm) {
    auto frame = test::synthetic_frame(40, 30, 16, 7);
    write("bayer.dng", test::uncompressed_dng_file(frame, 40, 30, 1));
    auto r = run({"dump", "bayer.dng", "--stage", "raw", "-o", "raw.pgm"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto pgm = test::read_netpbm(contents("raw.pgm"));
    ASSERT_TRUE(pgm);
    EXPECT_EQ(pgm->width, 40u);
    EXPECT_EQ(pgm->height, 30u);
    EXPECT_EQ(pgm->channels, 1);
    EXPECT_EQ(pgm->maxval, 65535u);
    EXPECT_EQ(pgm->samples, frame);

    // To standard output, the same bytes.
    auto standard = run({"dump", "bayer.dng", "--stage=raw", "-o", "-"});
    EXPECT_EQ(standard.status, 0);
    EXPECT_EQ(standard.out, contents("raw.pgm"));

    // The working image is half the size, four channels.
    ASSERT_EQ(run({"dump", "bayer.dng", "--stage", "backup", "-o", "backup.pam"}).status, 0);
    auto backup = test::read_netpbm(contents("backup.pam"));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->width, 20u);
    EXPECT_EQ(backup->height, 15u);
    EXPECT_EQ(backup->channels, 4);

    // A Bayer file has no full-colour decoder image.
    auto refused = run({"dump", "bayer.dng", "--stage", "image", "-o", "image.pam"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("use --stage raw"), std::string::npos) << refused.err;
    EXPECT_FALSE(exists("image.pam"));
}

TEST_F(Dump, ImageStageHoldsTheDecodersPixels) {
    // Identification wants at least 22 rows of a picture.
    auto values = test::synthetic_frame(3 * 12, 24, 16, 3);
    write("rgb.dng", test::uncompressed_dng_file(values, 12, 24, 3));
    auto r = run({"dump", "rgb.dng", "--stage", "image", "-o", "image.pam"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto pam = test::read_netpbm(contents("image.pam"));
    ASSERT_TRUE(pam);
    ASSERT_EQ(pam->width, 12u);
    ASSERT_EQ(pam->height, 24u);
    ASSERT_EQ(pam->channels, 4);
    for (size_t i = 0; i < 12 * 24; ++i) {
        for (size_t c = 0; c < 3; ++c)
            ASSERT_EQ(pam->samples[i * 4 + c], values[i * 3 + c]) << i;
        ASSERT_EQ(pam->samples[i * 4 + 3], 0) << i;
    }
    EXPECT_EQ(run({"dump", "rgb.dng", "--stage", "raw", "-o", "raw.pgm"}).status, 4);
}

TEST_F(Dump, NeedsItsStageAndOutput) {
    write("bayer.dng", test::uncompressed_dng_file(test::synthetic_frame(8, 8, 16), 8, 8, 1));
    EXPECT_EQ(run({"dump", "bayer.dng", "-o", "x.pgm"}).status, 2);
    EXPECT_EQ(run({"dump", "bayer.dng", "--stage", "raw"}).status, 2);
    EXPECT_EQ(run({"dump", "bayer.dng", "--stage", "cooked", "-o", "x.pgm"}).status, 2);
    EXPECT_EQ(run({"dump", "missing.dng", "--stage", "raw", "-o", "x.pgm"}).status, 3);
}

} // namespace
} // namespace tolvex
