// tolvex thumbnail: the delivered frame as PNG, upright whichever row order the frame has, and with --raw the
// stored JPEG bytes; files without a thumbnail have their own exit status.
#include <gtest/gtest.h>

#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

std::vector<uint8_t> scene_with_thumbnail(uint16_t orientation = 1) {
    test::scene_dng_options o;
    o.width = 128;
    o.height = 96;
    o.thumbnail_width = 96;
    o.orientation = orientation;
    return test::scene_dng(o);
}

class Thumbnail : public test::command_test {};

TEST_F(Thumbnail, WritesTheDeliveredFrameUpright) {
    write("scene.dng", scene_with_thumbnail());
    auto r = run({"thumbnail", "scene.dng", "-o", "thumb.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto png = test::read_png(contents("thumb.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 96u);
    EXPECT_EQ(png->height, 72u);
    // Opaque JPEG pixels: no alpha channel is kept.
    EXPECT_EQ(png->channels, 3);
    // The JPEG frame holds its rows bottom first; the picture still has the sky on top and the field below.
    const uint16_t* sky = png->pixel(4, 2);
    EXPECT_GT(sky[2], sky[0] + 40);
    const uint16_t* field = png->pixel(50, 45);
    EXPECT_GT(field[1], field[2]);

    // Standard output gets the same bytes; without -o the picture goes beside the file.
    auto standard = run({"thumbnail", "scene.dng", "-o", "-"});
    EXPECT_EQ(standard.status, 0);
    EXPECT_EQ(standard.out, contents("thumb.png"));
    ASSERT_EQ(run({"thumbnail", "scene.dng"}).status, 0);
    EXPECT_EQ(contents("scene.thumbnail.png"), contents("thumb.png"));
}

TEST_F(Thumbnail, FollowsTheOrientationTheComponentApplies) {
    write("turned.dng", scene_with_thumbnail(6));
    ASSERT_EQ(run({"thumbnail", "turned.dng", "-o", "turned.png"}).status, 0);
    auto png = test::read_png(contents("turned.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 72u);
    EXPECT_EQ(png->height, 96u);
    // A quarter turn clockwise puts the sky on the right.
    const uint16_t* sky = png->pixel(69, 4);
    EXPECT_GT(sky[2], sky[0] + 40);
}

TEST_F(Thumbnail, RawWritesTheStoredBytes) {
    write("scene.dng", scene_with_thumbnail());
    auto r = run({"thumbnail", "--raw", "scene.dng"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string jpeg = contents("scene.thumbnail.jpg");
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    // The stored stream is found in the file byte for byte.
    EXPECT_NE(contents("scene.dng").find(jpeg), std::string::npos);
    auto standard = run({"thumbnail", "scene.dng", "--raw", "-o", "-"});
    EXPECT_EQ(standard.out, jpeg);
}

TEST_F(Thumbnail, FilesWithoutOneExitWithSix) {
    test::scene_dng_options plain;
    plain.width = 128;
    plain.height = 96;
    write("plain.dng", test::scene_dng(plain));
    write("notes.txt", std::vector<uint8_t>(100, 'x'));
    for (bool raw : {false, true}) {
        std::vector<std::string> arguments = {"thumbnail", "plain.dng", "-o", raw ? "t.jpg" : "t.png"};
        if (raw)
            arguments.push_back("--raw");
        auto r = run(arguments);
        EXPECT_EQ(r.status, 6) << raw;
        // The stored bytes come from the engine itself, whose statuses carry no result code.
        EXPECT_EQ(r.err, raw ? "tolvex thumbnail: plain.dng: Cannot load thumbnail\n"
                             : "tolvex thumbnail: plain.dng: Cannot load thumbnail (0x8004030C)\n");
        EXPECT_FALSE(exists(arguments[3]));
        arguments[1] = "notes.txt";
        EXPECT_EQ(run(arguments).status, 4) << raw;
    }
}

} // namespace
} // namespace tolvex
