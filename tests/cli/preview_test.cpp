// tolvex preview as people and scripts use it: the picture formats and standard output carrying the same
// pixels, the format chosen by name or --format, --size, batches that go on past a bad file with the right
// exit status, and malformed command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/imaging/downscale.h"
#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

using test::picture;

std::vector<uint8_t> small_scene(uint32_t seed = 1) {
    test::scene_dng_options o;
    o.width = 128;
    o.height = 96;
    o.seed = seed;
    return test::scene_dng(o);
}

class Preview : public test::command_test {};

TEST_F(Preview, FormatsAndStandardOutputCarryTheSamePixels) {
    write("scene.dng", small_scene());
    for (const char* format : {"png", "ppm", "bmp", "tif", "jpg"}) {
        auto r = run({"preview", "scene.dng", "-o", std::string("scene.") + format});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    auto standard = run({"preview", "scene.dng", "-o", "-", "--format", "png"});
    ASSERT_EQ(standard.status, 0) << standard.err;
    EXPECT_EQ(standard.out, contents("scene.png"));

    std::optional<picture> png = test::read_png(contents("scene.png"));
    std::optional<picture> ppm = test::read_netpbm(contents("scene.ppm"));
    std::optional<picture> bmp = test::read_bmp(contents("scene.bmp"));
    std::optional<picture> tiff = test::read_tiff(path("scene.tif"));
    std::optional<picture> jpeg = test::read_jpeg(contents("scene.jpg"));
    ASSERT_TRUE(png && ppm && bmp && tiff && jpeg);
    // Half the photosites each way, three channels, no alpha.
    EXPECT_EQ(png->width, 64u);
    EXPECT_EQ(png->height, 48u);
    EXPECT_EQ(png->channels, 3);
    EXPECT_EQ(ppm->samples, png->samples);
    EXPECT_EQ(bmp->samples, png->samples);
    EXPECT_EQ(tiff->samples, png->samples);
    // JPEG is lossy (and the scene noisy), but each channel keeps its mean: no channel swapped or shifted.
    ASSERT_EQ(jpeg->width, png->width);
    ASSERT_EQ(jpeg->height, png->height);
    for (int c = 0; c < 3; ++c) {
        double rendered = 0, decoded = 0;
        for (size_t i = static_cast<size_t>(c); i < png->samples.size(); i += 3) {
            rendered += png->samples[i];
            decoded += jpeg->samples[i];
        }
        EXPECT_NEAR(decoded, rendered, 1.5 * static_cast<double>(png->width * png->height)) << c;
    }
    // The sky is blue at the top and the ground green further down: the frame's blue-green-red order
    // became red-green-blue and its top row stayed on top.
    const uint16_t* sky = png->pixel(2, 1);
    EXPECT_GT(sky[2], sky[0] + 40);
    const uint16_t* field = png->pixel(34, 30);
    EXPECT_GT(field[1], field[0]);
    EXPECT_GT(field[1], field[2]);
}

TEST_F(Preview, WritesBesideItsFileOrIntoADirectory) {
    write("scene.dng", small_scene());
    ASSERT_EQ(run({"preview", "scene.dng"}).status, 0);
    EXPECT_TRUE(test::read_png(contents("scene.png")));
    ASSERT_EQ(run({"preview", "scene.dng", "-d", "pictures", "--format=ppm"}).status, 0);
    EXPECT_TRUE(test::read_netpbm(contents("pictures/scene.ppm")));
    // The extension of -o chooses the format when --format does not.
    ASSERT_EQ(run({"preview", "scene.dng", "-o", "named.bmp"}).status, 0);
    EXPECT_TRUE(test::read_bmp(contents("named.bmp")));
}

TEST_F(Preview, LargePicturesAreTheSamePngOnAnyThreadCountAndFileAfterFile) {
    // A preview of 1200 x 600 pixels: the PNG's stream is deflated in several bands, joined into one.
    test::scene_dng_options o;
    o.width = 2400;
    o.height = 1200;
    for (uint32_t seed : {1u, 2u}) {
        o.seed = seed;
        write("scene" + std::to_string(seed) + ".dng", test::scene_dng(o));
    }
    ASSERT_EQ(run({"preview", "scene1.dng", "-j", "1", "-o", "one.png"}).status, 0);
    ASSERT_EQ(run({"preview", "scene1.dng", "-j", "3", "-o", "three.png"}).status, 0);
    ASSERT_EQ(run({"preview", "scene1.dng", "-o", "scene1.ppm"}).status, 0);
    EXPECT_EQ(contents("one.png"), contents("three.png"));
    std::optional<picture> png = test::read_png(contents("one.png"));
    std::optional<picture> ppm = test::read_netpbm(contents("scene1.ppm"));
    ASSERT_TRUE(png && ppm);
    EXPECT_EQ(png->samples, ppm->samples);
    // One worker for both files: the second is written with what the first one's left behind.
    ASSERT_EQ(run({"preview", "-j", "1", "-d", "out", "scene1.dng", "scene2.dng"}).status, 0);
    ASSERT_EQ(run({"preview", "scene2.dng", "-o", "scene2.png"}).status, 0);
    EXPECT_EQ(contents("out/scene1.png"), contents("one.png"));
    EXPECT_EQ(contents("out/scene2.png"), contents("scene2.png"));
}

TEST_F(Preview, BatchGoesOnPastABadFileAndReportsIt) {
    std::vector<std::string> arguments = {"preview", "-j", "3", "-d", "out"};
    for (uint32_t i = 0; i < 5; ++i)
        arguments.push_back(write("good" + std::to_string(i) + ".dng", small_scene(i + 1)));
    write("notes.txt", std::vector<uint8_t>(200, 'x'));
    arguments.insert(arguments.begin() + 3, "notes.txt");

    auto r = run(arguments);
    EXPECT_EQ(r.status, 4) << r.err; // the class of the one failure: not a camera file
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(test::read_png(contents("out/good" + std::to_string(i) + ".png"))) << i;
    EXPECT_FALSE(exists("out/notes.png"));
    EXPECT_NE(r.err.find("tolvex preview: notes.txt: Unsupported file format (0x80040304)\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("5 of 6 files previewed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 1 failed\n"), std::string::npos) << r.err;
    // Standard error is no terminal here, so no progress bar is drawn.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.out, "");
}

TEST_F(Preview, ExitStatusFollowsTheClassOfTheFailures) {
    write("scene.dng", small_scene());
    write("notes.txt", std::vector<uint8_t>(64, 'x'));
    write("canon.jpg", test::exif_jpeg_file("Canon", "Canon PowerShot G9"));
    struct {
        std::vector<std::string> files;
        int status;
    } cases[] = {
        {{"missing.dng"}, 3},              // cannot be opened
        {{"canon.jpg"}, 4},                // names a camera but holds no raw data
        {{"scene.dng", "missing.dng"}, 3}, // one class of failure in a batch keeps its status
        {{"missing.dng", "notes.txt"}, 1}, // different classes
        {{"scene.dng", "notes.txt", "canon.jpg"}, 4},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"preview", "-d", "out"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(run(arguments).status, c.status) << c.files.front() << " ... " << c.files.back();
    }
}

TEST_F(Preview, RefusesMalformedCommandLinesBeforeWritingAnything) {
    write("a.dng", small_scene());
    write("b.dng", small_scene(2));
    write("other/a.dng", small_scene(3));
    const std::vector<std::string> cases[] = {
        {"preview"},
        {"preview", "a.dng", "b.dng", "-o", "x.png"},
        {"preview", "a.dng", "-o", "x.png", "-d", "out"},
        {"preview", "a.dng", "--format", "gif"},
        {"preview", "a.dng", "-j", "0"},
        {"preview", "a.dng", "-j"},
        {"preview", "a.dng", "--quality", "9"}, // PNG has no quality
        {"preview", "a.dng", "-o", "x.png", "--size", "0"},
        {"preview", "a.dng", "-o", "a.dng"},
    };
    for (const auto& arguments : cases) {
        auto r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments.back();
        EXPECT_NE(r.err.find("Try 'tolvex preview --help'."), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists("x.png"));
    EXPECT_FALSE(exists("out"));
}

// Which format a command line asks for, by the magic bytes of what it writes; "" where it must be refused.
TEST_F(Preview, TheFormatFollowsTheNameOrFormatAndRefusesContradictions) {
    write("scene.dng", small_scene());
    struct {
        std::vector<std::string> arguments;
        const char* written;
        const char* magic;
    } cases[] = {
        {{"-o", "x.JPEG"}, "x.JPEG", "\xFF\xD8\xFF"},
        {{"-o", "x.jpg", "--quality", "50"}, "x.jpg", "\xFF\xD8\xFF"},
        {{"-o", "x.tiff"}, "x.tiff", "II*"},
        {{"-o", "x.Tif", "--format", "TIFF"}, "x.Tif", "II*"},
        {{"-o", "x.bmp", "-f", "bmp"}, "x.bmp", "BM"},
        {{"-o", "noextension"}, "noextension", "\x89PNG"},
        {{"-o", "x.out", "--format", "ppm"}, "x.out", "P6\n"}, // .out names no format: --format decides
        {{"-d", "out", "--format", "jpeg"}, "out/scene.jpg", "\xFF\xD8\xFF"},
        {{"-d", "out", "--format", "tif"}, "out/scene.tif", "II*"},
        {{"-o", "x.png", "--format", "jpg"}, "x.png", ""},
        {{"-o", "x.jpeg", "--format", "png"}, "x.jpeg", ""},
        {{"-o", "x.gif"}, "x.gif", ""},
        {{"-o", "x.out"}, "x.out", ""},
        {{"-o", "x.jpg", "--quality", "0"}, "x.jpg", ""},
        {{"-o", "x.jpg", "--quality", "101"}, "x.jpg", ""},
        {{"-o", "x.tif", "--quality", "80"}, "x.tif", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"preview", "scene.dng"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto r = run(arguments);
        const std::string magic = c.magic;
        EXPECT_EQ(r.status, magic.empty() ? 2 : 0) << c.arguments[1] << ": " << r.err;
        EXPECT_EQ(exists(c.written), !magic.empty()) << c.written;
        if (!magic.empty()) {
            EXPECT_EQ(contents(c.written).substr(0, magic.size()), magic) << c.written;
        }
        std::filesystem::remove_all(path("out"));
        std::filesystem::remove(path(c.written));
    }
    // Standard output takes --format, and PNG without it.
    auto jpeg = run({"preview", "scene.dng", "-o", "-", "--format", "jpg", "--quality", "95"});
    EXPECT_EQ(jpeg.out.substr(0, 3), "\xFF\xD8\xFF");
    auto low = run({"preview", "scene.dng", "-o", "-", "--format", "jpg", "--quality", "20"});
    EXPECT_LT(low.out.size(), jpeg.out.size());
    EXPECT_EQ(run({"preview", "scene.dng", "-o", "-"}).out.substr(0, 4), "\x89PNG");
}

TEST_F(Preview, SizeScalesTheRenderedPictureByAreaAveraging) {
    write("scene.dng", small_scene());
    ASSERT_EQ(run({"preview", "scene.dng", "-o", "full.ppm"}).status, 0);
    std::optional<picture> full = test::read_netpbm(contents("full.ppm"));
    ASSERT_TRUE(full);
    std::vector<uint8_t> rgb(full->samples.begin(), full->samples.end());
    struct {
        const char* size;
        uint32_t width, height;
    } cases[] = {{"40", 40, 30}, {"7", 7, 5}, {"1", 1, 1}, {"64", 64, 48}, {"5000", 64, 48}};
    for (const auto& c : cases) {
        auto r = run({"preview", "scene.dng", "-o", "small.ppm", "--size", c.size});
        ASSERT_EQ(r.status, 0) << r.err;
        std::optional<picture> small = test::read_netpbm(contents("small.ppm"));
        ASSERT_TRUE(small);
        EXPECT_EQ(small->width, c.width) << c.size;
        EXPECT_EQ(small->height, c.height) << c.size;
        std::vector<uint8_t> expected(size_t{c.width} * c.height * 3);
        ASSERT_TRUE(imaging::downscale(rgb.data(), full->width, full->height, size_t{full->width} * 3, expected.data(),
                                       c.width, c.height, size_t{c.width} * 3));
        EXPECT_EQ(small->samples, std::vector<uint16_t>(expected.begin(), expected.end())) << c.size;
    }
}

TEST_F(Preview, AnOutputThatCannotBeWrittenHasItsOwnStatus) {
    write("scene.dng", small_scene());
    auto r = run({"preview", "scene.dng", "-o", "no/such/folder/scene.png"});
    EXPECT_EQ(r.status, 7);
    EXPECT_NE(r.err.find("cannot write 'no/such/folder/scene.png'"), std::string::npos) << r.err;
}

} // namespace
} // namespace tolvex
