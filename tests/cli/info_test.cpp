// tolvex info: the summary of each file as text and as a JSON array (parsed and its shape checked), the exit
// status of batches with failures; and with --engine the engine's fields by name, after identification and
// after the decoder, with the component's OpenFile result beside them, also for files that fail.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

using nlohmann::json;

class Info : public test::command_test {
  protected:
    json info(const std::vector<std::string>& arguments, int expected_status) {
        auto r = run(arguments);
        EXPECT_EQ(r.status, expected_status) << r.err;
        return json::parse(r.out);
    }
};

std::vector<uint8_t> turned_scene() {
    test::scene_dng_options o;
    o.width = 128;
    o.height = 96;
    o.orientation = 6; // stored turned: the camera was held on its side
    o.thumbnail_width = 64;
    return test::scene_dng(o);
}

TEST_F(Info, SummarisesEachFileInAFewLines) {
    write("scene.dng", turned_scene());
    write("notes.txt", std::vector<uint8_t>(100, 'x'));
    write("plain.dng", test::cr2_file(64, 48));
    auto r = run({"info", "scene.dng", "notes.txt", "plain.dng"});
    EXPECT_EQ(r.status, 4);
    // The failure goes to standard error; standard output has a block per file read, a blank line between.
    EXPECT_EQ(r.err, "tolvex info: notes.txt: Unsupported file format\n");
    const std::string scene = "scene.dng\n"
                              "  Camera       Tolvex Scene Builder\n"
                              "  Format       DNG, lossless JPEG\n"
                              "  Sensor       128 x 96 photosites, 3 colours (RGBG)\n"
                              "  Preview      48 x 64\n"
                              "  Date         2024:06:21 12:00:00\n"
                              "  Exposure     ISO 200, 1/250 s, f/8.0, 35 mm\n"
                              "  Orientation  turned a quarter clockwise\n"
                              "  Thumbnail    JPEG 64 x 48, ";
    ASSERT_EQ(r.out.substr(0, scene.size()), scene) << r.out;
    const std::string rest = r.out.substr(r.out.find(" bytes\n", scene.size()));
    EXPECT_EQ(rest.substr(0, rest.find("plain.dng")), " bytes\n"
                                                      "  Colour       calibrated by the camera's colour data\n"
                                                      "\n");
    EXPECT_NE(rest.find("plain.dng\n  Camera       Canon"), std::string::npos) << rest;
    EXPECT_NE(rest.find("  Thumbnail    none\n"), std::string::npos) << rest;
}

TEST_F(Info, JsonIsAnArrayOfOneObjectPerFileInOrder) {
    write("scene.dng", turned_scene());
    write("notes.txt", std::vector<uint8_t>(100, 'x'));
    write("folder/inside.dng", turned_scene());
    auto r = run({"info", "--json", "notes.txt", "scene.dng", "missing.dng"});
    EXPECT_EQ(r.status, 1) << r.err; // unsupported and unreadable: different classes
    const json array = json::parse(r.out);
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 3u);
    // A failure is an object of its own shape, never one that looks described.
    EXPECT_EQ(array[0], json({{"SourceFile", "notes.txt"}, {"Error", "Unsupported file format"}}));
    EXPECT_EQ(array[2], json({{"SourceFile", "missing.dng"}, {"Error", "Open file error: no such file"}}));
    const nlohmann::ordered_json scene = nlohmann::ordered_json::parse(r.out)[1];
    EXPECT_EQ(scene.begin().key(), "SourceFile");
    EXPECT_EQ(scene["SourceFile"], "scene.dng");
    EXPECT_FALSE(scene.contains("Error"));
    EXPECT_EQ(scene["Make"], "Tolvex");
    EXPECT_EQ(scene["Model"], "Scene Builder");
    EXPECT_EQ(scene["ImageWidth"], 128);
    EXPECT_EQ(scene["Orientation"], 6);
    EXPECT_EQ(scene["ISO"], 200);
    EXPECT_EQ(scene["ThumbnailWidth"], 64);

    // The same through -o, --files-from and -r; a folder without -r is an input that cannot be read.
    const std::string list = "scene.dng\n";
    write("list.txt", std::vector<uint8_t>(list.begin(), list.end()));
    r = run({"info", "--json", "-o", "out.json", "--files-from", "list.txt", "-r", "folder"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const json listed = json::parse(contents("out.json"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["SourceFile"], "folder/inside.dng");
    EXPECT_EQ(listed[1]["SourceFile"], "scene.dng");
    r = run({"info", "--json", "folder"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(json::parse(r.out)[0]["Error"], "is a folder (-r takes the camera files in it)");
}

TEST_F(Info, ShowsIdentificationByTheEngineFieldNames) {
    test::scene_dng_options o;
    o.width = 128;
    o.height = 96;
    o.orientation = 6; // stored turned: the camera was held on its side
    write("scene.dng", test::scene_dng(o));
    json j = info({"info", "--engine", "scene.dng", "--json"}, 0);

    EXPECT_EQ(j["open_result"], "0x00000000");
    EXPECT_TRUE(j["open_message"].is_null());
    EXPECT_EQ(j["make"], "Tolvex");
    EXPECT_EQ(j["model"], "Scene Builder");
    EXPECT_EQ(j["raw_width"], 128);
    EXPECT_EQ(j["raw_height"], 96);
    EXPECT_EQ(j["image_width"], 64);
    EXPECT_EQ(j["half_size_shift"], 1);
    EXPECT_EQ(j["orientation"], 6);
    EXPECT_EQ(j["colors"], 3);
    EXPECT_EQ(j["color_letters"], "RGBG");
    EXPECT_TRUE(j["cfa_pattern"].is_number_unsigned());
    EXPECT_NE(j["cfa_pattern"], 0);
    EXPECT_EQ(j["white_level"], test::scene_white_level);
    EXPECT_EQ(j["channel_black"], json({256, 256, 256, 256}));
    EXPECT_NEAR(j["camera_multipliers"][0].get<double>(), 1 / test::scene_as_shot_neutral[0], 1e-5);
    EXPECT_EQ(j["camera_to_rgb"].size(), 3u);
    EXPECT_EQ(j["camera_to_rgb"][0].size(), 4u);
    EXPECT_EQ(j["masked_areas"].size(), 8u);
    EXPECT_NEAR(j["shutter"].get<double>(), 1.0 / 250, 1e-6);
    EXPECT_EQ(j["iso_speed"], 200);
    EXPECT_EQ(j["phase_one_info"]["format"], 0);
    EXPECT_EQ(j["gamma_params"][0], 0.45);
    EXPECT_EQ(j["raw_decoder"], "decode_dng_lossless");
    EXPECT_EQ(j["thumbnail_extractor"], "extract_jpeg_thumbnail");
    EXPECT_TRUE(j["thumbnail_decoder"].is_null());
    // Identification allocates no samples.
    EXPECT_EQ(j["image_bytes"], 0);
    for (const char* left_out : {"file", "raw_image", "image", "meta_buffer", "tone_curve", "histogram", "foveon_tree",
                                 "tiff_ifds", "ifd_records"})
        EXPECT_FALSE(j.contains(left_out)) << left_out;

    // After the decoder: the frame it filled, with the rows the decoders may run past.
    json decoded = info({"info", "--engine", "scene.dng", "--json", "--decoded"}, 0);
    EXPECT_EQ(decoded["image_bytes"], (96 + 7) * 128 * 2);
    EXPECT_EQ(decoded["make"], "Tolvex");

    // The text form carries the same fields, one per line.
    auto text = run({"info", "--engine", "scene.dng"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("\nmake                  Tolvex\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nraw_decoder           decode_dng_lossless\n"), std::string::npos);
}

TEST_F(Info, AFileThatFailsStillShowsWhatIdentificationLeft) {
    write("canon.jpg", test::exif_jpeg_file("Canon", "Canon PowerShot G9"));
    json j = info({"info", "--engine", "--json", "canon.jpg"}, 4);
    EXPECT_EQ(j["open_result"], "0x80040305");
    EXPECT_EQ(j["open_message"], "Not a camera raw file: a JPEG picture");
    EXPECT_EQ(j["make"], "Canon");
    EXPECT_EQ(j["raw_image_count"], 0);

    write("notes.txt", std::vector<uint8_t>(100, 'x'));
    j = info({"info", "--engine", "--json", "notes.txt"}, 4);
    EXPECT_EQ(j["open_result"], "0x80040304");
    EXPECT_EQ(j["open_message"], "Unsupported file format");
    EXPECT_EQ(j["make"], "");

    // A file that cannot be opened has no fields to show.
    j = info({"info", "--engine", "--json", "missing.dng"}, 3);
    EXPECT_EQ(j["open_result"], "0x80040302");
    EXPECT_EQ(j["open_message"], "Open file error: no such file");
    EXPECT_FALSE(j.contains("make"));
}

} // namespace
} // namespace tolvex
