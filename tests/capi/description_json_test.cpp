// The description as the JSON object every face prints: its keys in order with SourceFile first, the values
// identification found, keys left out for what a file does not hold, and failure objects of their own shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"
#include "tests/support/scratch_folder.h"
#include "tolvex3/tolvex.h"

namespace {

using nlohmann::ordered_json;

// Keys come back in document order, because ordered_json keeps the order it parsed. Comparing the
// result with a vector therefore checks the order as well as the names; the library's plain json
// type would sort them.
std::vector<std::string> keys_of(const ordered_json& o) {
    std::vector<std::string> keys;
    for (const auto& item : o.items())
        keys.push_back(item.key());
    return keys;
}

// Takes ownership of the text the C interface allocated: it is parsed into a value that stands by
// itself and then released with tolvex_free. The caller's pointer is stale afterwards and may only
// be used as the output of another call.
ordered_json take(char* text) {
    ordered_json o = ordered_json::parse(text);
    tolvex_free(text);
    return o;
}

TEST(DescriptionJson, NamesWhatIdentificationFoundInTheUsualKeys) {
    tolvex::test::scratch_folder folder;
    tolvex::test::scene_dng_options options;
    options.width = 96;
    options.height = 64;
    // A quarter turn exchanges width and height, so the checks below can tell sizes given before
    // turning from sizes given after it.
    options.orientation = 8; // EXIF: turned a quarter anticlockwise
    options.thumbnail_width = 48;
    const std::string path = folder.file("scene.dng");
    tolvex::test::write_file(path, tolvex::test::scene_dng(options));
    tolvex_file* file = nullptr;
    ASSERT_EQ(tolvex_open(path.c_str(), &file), TOLVEX_OK);
    char* text = nullptr;
    // The source name is given apart from the path that was opened, so SourceFile must repeat this
    // text and not the scratch folder's path.
    ASSERT_EQ(tolvex_describe_json(file, "shots/scene.dng", &text), TOLVEX_OK);
    const ordered_json o = take(text);
    // The whole list is compared at once: a key that is added, missing or moved fails here.
    EXPECT_EQ(keys_of(o), (std::vector<std::string>{"SourceFile",
                                                    "FileType",
                                                    "Compression",
                                                    "Make",
                                                    "Model",
                                                    "ImageWidth",
                                                    "ImageHeight",
                                                    "SensorWidth",
                                                    "SensorHeight",
                                                    "PreviewWidth",
                                                    "PreviewHeight",
                                                    "Orientation",
                                                    "DateTimeOriginal",
                                                    "ISO",
                                                    "ExposureTime",
                                                    "FNumber",
                                                    "FocalLength",
                                                    "ColorComponents",
                                                    "CFAColors",
                                                    "HasColorData",
                                                    "ThumbnailType",
                                                    "ThumbnailWidth",
                                                    "ThumbnailHeight",
                                                    "ThumbnailLength"}));
    EXPECT_EQ(o["SourceFile"], "shots/scene.dng");
    EXPECT_EQ(o["FileType"], "DNG");
    EXPECT_EQ(o["Make"], "Tolvex");
    EXPECT_EQ(o["SensorWidth"], 96);
    // 96 x 64 halves to 48 x 32, and the quarter turn makes that 32 x 48. SensorWidth above stays
    // 96, as it is told before turning.
    EXPECT_EQ(o["PreviewWidth"], 32); // half size, turned
    EXPECT_EQ(o["PreviewHeight"], 48);
    EXPECT_EQ(o["Orientation"], 8);
    EXPECT_EQ(o["DateTimeOriginal"], "2024:06:21 12:00:00"); // as the camera's clock read
    // Whole numbers print as integers; single-precision values in their shortest form.
    EXPECT_TRUE(o["ISO"].is_number_integer());
    // The JSON library compares numbers across types, so 200.0 would pass here too; the type check
    // before it is what rules out a floating-point value.
    EXPECT_EQ(o["ISO"], 200);
    // Compared as printed text, since a float of 0.004 widened to double would print as
    // 0.00400000019 and more digits.
    EXPECT_EQ(o["ExposureTime"].dump(), "0.004");
    EXPECT_EQ(o["FNumber"], 8);
    EXPECT_EQ(o["HasColorData"], true);
    EXPECT_EQ(o["ThumbnailType"], "JPEG");
    EXPECT_EQ(o["ThumbnailWidth"], 48); // from the JPEG's own header
    // The thumbnail's size is the stored one, not turned: 48 x 32 has the scene's 3:2 shape, where
    // the preview is upright.
    EXPECT_EQ(o["ThumbnailHeight"], 32);
    tolvex_close(file);

    // Without a source name, a thumbnail or exposure data, those keys are left out.
    const std::string cr2 = folder.file("photo.cr2");
    tolvex::test::write_file(cr2, tolvex::test::cr2_file(64, 48));
    ASSERT_EQ(tolvex_open(cr2.c_str(), &file), TOLVEX_OK);
    ASSERT_EQ(tolvex_describe_json(file, nullptr, &text), TOLVEX_OK);
    const ordered_json plain = take(text);
    // With a null source name the key is dropped altogether, not written as null or empty, so
    // FileType moves up to first place.
    EXPECT_EQ(plain.begin().key(), "FileType");
    for (const char* absent : {"SourceFile", "ThumbnailType", "ThumbnailLength", "ExposureTime"})
        EXPECT_FALSE(plain.contains(absent)) << absent;
    EXPECT_EQ(plain["Make"], "Canon");
    EXPECT_EQ(tolvex_describe_json(nullptr, "x", &text), TOLVEX_STATUS_INVALID_ARGUMENT);
    // The pointer still held the text that take released, so null here shows that a refused call
    // clears its output.
    EXPECT_EQ(text, nullptr);
    // The file has to be open still, so that the missing output is the only thing wrong with this
    // call.
    EXPECT_EQ(tolvex_describe_json(file, "x", nullptr), TOLVEX_STATUS_INVALID_ARGUMENT);
    tolvex_close(file);
}

TEST(DescriptionJson, OrientationIsTheExifValueTheFileHeld) {
    tolvex::test::scratch_folder folder;
    // Runs through all eight EXIF orientations. Values 2, 4, 5 and 7 are mirrored, so a
    // description that kept only the rotation would give back the wrong number for them.
    for (uint16_t exif = 1; exif <= 8; ++exif) {
        tolvex::test::scene_dng_options options;
        options.width = 32;
        options.height = 24;
        options.orientation = exif;
        const std::string path = folder.file("turned" + std::to_string(exif) + ".dng");
        tolvex::test::write_file(path, tolvex::test::scene_dng(options));
        tolvex_file* file = nullptr;
        ASSERT_EQ(tolvex_open(path.c_str(), &file), TOLVEX_OK);
        char* text = nullptr;
        ASSERT_EQ(tolvex_describe_json(file, nullptr, &text), TOLVEX_OK);
        EXPECT_EQ(take(text)["Orientation"], exif);
        tolvex_close(file);
    }
}

TEST(DescriptionJson, FailuresHaveOnlyTheSourceAndTheError) {
    char* text = nullptr;
    ASSERT_EQ(tolvex_failure_json("notes.txt", TOLVEX_STATUS_UNSUPPORTED_FORMAT, &text), TOLVEX_OK);
    // Comparing the compact dump fixes the order of the keys and the message, and leaves no room
    // for a third key.
    EXPECT_EQ(take(text).dump(), R"({"SourceFile":"notes.txt","Error":"Unsupported file format"})");
    // Names are bytes; what is not UTF-8 becomes U+FFFD, so the document always parses.
    ASSERT_EQ(tolvex_failure_json("caf\xE9.dng", TOLVEX_STATUS_OPEN_FILE, &text), TOLVEX_OK);
    // The byte E9 would begin a three-byte UTF-8 sequence, but a full stop follows it. That one
    // byte becomes U+FFFD, written EF BF BD, and the rest of the name is kept.
    EXPECT_EQ(take(text)["SourceFile"], "caf\xEF\xBF\xBD.dng");
    // Success is no failure to describe, so TOLVEX_OK is refused as an argument.
    EXPECT_EQ(tolvex_failure_json("x", TOLVEX_OK, &text), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(tolvex_failure_json("x", TOLVEX_STATUS_OPEN_FILE, nullptr), TOLVEX_STATUS_INVALID_ARGUMENT);
}

} // namespace
