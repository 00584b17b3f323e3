// What the desktop's faces show of a file for a size: the embedded preview when it covers the size, the
// rendered preview otherwise, upright, reduced to the size and never enlarged; and the embedded preview when
// the file cannot be rendered.
#include "desktop/sized_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/jpeg_encoder.h"
#include "tests/support/scene_files.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::desktop {
namespace {

// A file opened over bytes it keeps: the C interface reads them until the file is closed.
class opened_file {
  public:
    explicit opened_file(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        EXPECT_EQ(tolvex_open_memory(bytes_.data(), bytes_.size(), &file_), TOLVEX_OK);
    }
    ~opened_file() { tolvex_close(file_); }
    opened_file(const opened_file&) = delete;
    opened_file& operator=(const opened_file&) = delete;
    tolvex_file* get() const { return file_; }

  private:
    std::vector<uint8_t> bytes_;
    tolvex_file* file_ = nullptr;
};

// A 256 x 192 scene (a 128 x 96 rendered preview) with a 160 x 120 embedded JPEG, or none.
std::vector<uint8_t> scene(uint16_t thumbnail_width, uint16_t orientation = 1) {
    test::scene_dng_options o;
    o.width = 256;
    o.height = 192;
    o.thumbnail_width = thumbnail_width;
    o.orientation = orientation;
    return test::scene_dng(o);
}

TEST(SizedPicture, TakesTheEmbeddedPreviewWhereItCoversTheSizeAndRendersOtherwise) {
    const std::vector<uint8_t> with_preview = scene(160), without = scene(0);
    const struct {
        const char* what;
        const std::vector<uint8_t>& file;
        int wanted;
        picture_source source;
        int width, height;
    } cases[] = {
        {"embedded, reduced", with_preview, 100, picture_source::embedded, 100, 75},
        {"embedded, exactly its size", with_preview, 160, picture_source::embedded, 160, 120},
        // Larger than the embedded preview, but the rendered one is smaller still: the embedded is the better.
        {"embedded, larger than the render", with_preview, 161, picture_source::embedded, 160, 120},
        {"rendered, reduced", without, 100, picture_source::rendered, 100, 75},
        {"rendered, never enlarged", without, 1000, picture_source::rendered, 128, 96},
        {"rendered, as it is", with_preview, 0, picture_source::rendered, 128, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opened_file file(c.file);
        rgb_picture picture;
        picture_source source{};
        ASSERT_EQ(sized_picture(file.get(), c.wanted, picture, source), TOLVEX_OK);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
    }
}

TEST(SizedPicture, RendersWhereTheEmbeddedPreviewIsSmallerThanBothSizeAndRender) {
    // A 64 x 48 preview in a file whose render is 128 x 96: asked for 100, the render is reduced to it.
    opened_file file(scene(64));
    rgb_picture picture;
    picture_source source{};
    ASSERT_EQ(sized_picture(file.get(), 100, picture, source), TOLVEX_OK);
    EXPECT_EQ(source, picture_source::rendered);
    EXPECT_EQ(picture.width(), 100);
    EXPECT_EQ(picture.height(), 75);
}

TEST(SizedPicture, EitherPictureIsUpright) {
    // Orientation 6: the camera was turned a quarter clockwise, so the upright picture is taller than wide.
    const std::vector<uint8_t> turned = scene(160, 6);
    for (const int wanted : {100, 0}) {
        opened_file file(turned);
        rgb_picture picture;
        picture_source source{};
        ASSERT_EQ(sized_picture(file.get(), wanted, picture, source), TOLVEX_OK);
        EXPECT_EQ(source, wanted ? picture_source::embedded : picture_source::rendered);
        EXPECT_EQ(picture.width(), wanted ? 75 : 96);
        EXPECT_EQ(picture.height(), wanted ? 100 : 128);
        // The sky is on top whichever way the file stores it.
        const unsigned char* top = picture.pixels() + (picture.width() / 2) * 3;
        EXPECT_GT(top[2], top[0] + 30) << int(top[0]) << " " << int(top[2]);
    }
}

// A NEF whose raw directory promises a frame far larger than the file holds, so decoding is refused; with a
// 40 x 30 JPEG preview in its first directory, or none.
std::vector<uint8_t> undecodable_nef(bool with_preview) {
    test::tiff_ifd raw;
    raw.add_image(6000, 4000, 16, 1, 1).add_strip(std::vector<uint8_t>(64, 0));
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    test::tiff_ifd first;
    first.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D70");
    if (with_preview) {
        const std::vector<uint8_t> jpeg =
            test::encode_jpeg(test::distinct_pixels(40, 30, 3), 40, 30, test::jpeg_layout::colour);
        first.add_image(40, 30, 8, 3, 6).add_block_offsets(513, {jpeg});
        first.add(514, test::tiff_long, {static_cast<int64_t>(jpeg.size())});
    }
    first.add_directories(330, {raw});
    return test::tiff_file(first, test::endian::big);
}

TEST(SizedPicture, FallsBackToASmallEmbeddedPreviewWhenTheFileCannotBeRendered) {
    for (const int wanted : {100, 0}) {
        opened_file file(undecodable_nef(true));
        rgb_picture picture;
        picture_source source{};
        ASSERT_EQ(sized_picture(file.get(), wanted, picture, source), TOLVEX_OK) << wanted;
        EXPECT_EQ(source, picture_source::embedded);
        EXPECT_EQ(picture.width(), 40);
        EXPECT_EQ(picture.height(), 30);
    }
    // Without one, the render's failure is the answer.
    opened_file file(undecodable_nef(false));
    rgb_picture picture;
    picture_source source{};
    EXPECT_NE(sized_picture(file.get(), 100, picture, source), TOLVEX_OK);
    EXPECT_EQ(picture.pixels(), nullptr);
}

TEST(SizedPicture, RefusesWhatIsNoRequest) {
    opened_file file(scene(0));
    rgb_picture picture;
    picture_source source{};
    EXPECT_EQ(sized_picture(nullptr, 100, picture, source), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(sized_picture(file.get(), -1, picture, source), TOLVEX_STATUS_INVALID_ARGUMENT);
}

} // namespace
} // namespace tolvex::desktop
