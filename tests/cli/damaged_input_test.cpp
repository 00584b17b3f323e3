// What the command says of damaged and unreadable inputs: a cut-short file is still written, with a warning
// naming the share that was there and exit status 10; a file whose data is missing, one that cannot be opened
// and one that is only a picture each give their reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"
#include "tests/support/damaged_files.h"

namespace tolvex {
namespace {

class DamagedInput : public test::command_test {
  protected:
    test::laid_out_dng dng = test::dng_with_preview_last(256, 160, 96, 64);
    size_t at_data(double share) const {
        return dng.data_start + static_cast<size_t>(static_cast<double>(dng.data_end - dng.data_start) * share);
    }
};

TEST_F(DamagedInput, ACutShortFileIsWrittenWithAWarningAndStatusTen) {
    write("cut.dng", test::cut_at(dng.bytes, at_data(0.59)));
    write("whole.dng", dng.bytes);
    auto r = run({"preview", "cut.dng", "-o", "cut.png"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "tolvex preview: cut.dng: image data cut short: 59 % present\n");
    EXPECT_TRUE(exists("cut.png"));

    // In a batch the damaged file counts as written; alone among whole ones, its status is the batch's.
    r = run({"preview", "-d", "out", "-q", "cut.dng", "whole.dng"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "tolvex preview: cut.dng: image data cut short: 59 % present\n");
    EXPECT_TRUE(exists("out/cut.png"));
    EXPECT_TRUE(exists("out/whole.png"));

    // Only decoding tells that the data is cut short.
    r = run({"info", "cut.dng"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("cut short"), std::string::npos) << r.out;
    r = run({"info", "--decoded", "cut.dng"});
    EXPECT_EQ(r.status, 10);
    EXPECT_NE(r.out.find("\n  Image data   cut short: 59 % present\n"), std::string::npos) << r.out;
    r = run({"info", "--decoded", "--json", "cut.dng", "whole.dng"});
    const nlohmann::json described = nlohmann::json::parse(r.out);
    EXPECT_NEAR(described[0]["ImageDataPresent"].get<double>(), 0.59, 0.01);
    EXPECT_FALSE(described[0].contains("Error"));
    EXPECT_FALSE(described[1].contains("ImageDataPresent"));

    EXPECT_NE(run({"--help"}).out.find("\n 10  the output was written, but the input is damaged"), std::string::npos);
}

TEST_F(DamagedInput, AThumbnailCutShortIsWrittenWithAWarning) {
    write("cut.dng", test::cut_at(dng.bytes, dng.preview_start + (dng.bytes.size() - dng.preview_start) / 2));
    auto r = run({"thumbnail", "cut.dng", "-o", "thumbnail.png"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err.rfind("tolvex thumbnail: cut.dng: thumbnail data cut short: ", 0), 0u) << r.err;
    EXPECT_TRUE(exists("thumbnail.png"));
    // The picture itself is whole.
    r = run({"preview", "cut.dng", "-o", "preview.png"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(DamagedInput, FailuresSayWhy) {
    write("no-data.dng", test::cut_at(dng.bytes, dng.data_start));
    write("photo.jpg", test::exif_jpeg_file("Canon", "Canon PowerShot A1"));
    struct failure_case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    const failure_case cases[] = {
        {{"preview", "no-data.dng", "-o", "x.png"},
         4,
         "tolvex preview: no-data.dng: Cannot decode file: the image data is missing (0x80040305)\n"},
        {{"preview", "photo.jpg", "-o", "x.png"},
         4,
         "tolvex preview: photo.jpg: Not a camera raw file: a JPEG picture (0x80040305)\n"},
        {{"preview", "missing.dng", "-o", "x.png"},
         3,
         "tolvex preview: missing.dng: Open file error: no such file (0x80040302)\n"},
        {{"info", "missing.dng"}, 3, "tolvex info: missing.dng: Open file error: no such file\n"},
        {{"info", "no-data.dng"}, 4, "tolvex info: no-data.dng: Cannot decode file: the image data is missing\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        auto r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.error);
        EXPECT_FALSE(exists("x.png"));
    }
    // info --json of a failure is never shaped as a description.
    auto r = run({"info", "--json", "no-data.dng", "missing.dng"});
    const nlohmann::json described = nlohmann::json::parse(r.out);
    EXPECT_EQ(described[0]["Error"], "Cannot decode file: the image data is missing");
    EXPECT_EQ(described[1],
              nlohmann::json({{"SourceFile", "missing.dng"}, {"Error", "Open file error: no such file"}}));
}

} // namespace
} // namespace tolvex
