// The TIFF, EXIF and maker-note readers on real camera files (image data cut away), compared with the
// readings stored beside each file. Skipped when the sample folder is absent.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "tests/engine/parse/parser_engine.h"
#include "tests/engine/parse/utc_zone.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// The build has to define the macro as a string naming the folder above "exiftool".
const fs::path samples = fs::path(TOLVEX_SAMPLES_DIR) / "exiftool";

// A file that cannot be opened gives an empty vector, not an error. An empty reading then holds no
// key, and the callers see that as a missing value.
std::vector<uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The value of "key" in the flat reading beside the file: the text of a string, the digits of a number.
std::optional<std::string> reading(const std::string& json, const std::string& key) {
    // The search is plain text: it needs the quoted key, a colon and exactly one blank, and takes
    // the first match.
    size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos)
        return std::nullopt;
    // Four more characters than the key: two quotes, the colon and the blank. For "IFD0:Make" that
    // is 9 + 4 = 13, which lands on the first character of the value.
    at += key.size() + 4;
    if (json[at] == '"')
        return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    return json.substr(at, json.find_first_of(",\n", at) - at);
}

// Reading stops at the first word that is not a number, so "35.0 mm" gives {35} and a text without
// a leading number gives an empty vector.
std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

// The engine after the readers ran as identification runs them for this kind of file.
std::unique_ptr<c_tolvex_core> parse_sample(const fs::path& path) {
    // Gives null when a JPEG has no Exif mark or the TIFF header is refused; callers have to test
    // for that. The raw directory is chosen last because the choice needs the directories already
    // read.
    std::vector<uint8_t> bytes = read_all(path);
    auto e = test::parser_engine(bytes);
    if (path.extension() == ".mrw") {
        e->read_mrw_blocks(0);
        return e;
    }
    int32_t base = 0;
    if (bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        // The array holds six bytes, the four letters, the written zero and the terminator, which
        // together are the whole Exif mark of a JPEG segment.
        const char exif[] = "Exif\0";
        auto at = std::search(bytes.begin(), bytes.end(), exif, exif + 6);
        if (at == bytes.end())
            return nullptr;
        // The TIFF header follows the six mark bytes, and the offsets inside the structure count
        // from there.
        base = static_cast<int32_t>(at - bytes.begin() + 6);
    }
    if (!e->read_tiff_file(base))
        return nullptr;
    e->select_raw_directory();
    return e;
}

class TiffRealFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(samples))
            GTEST_SKIP() << "no sample folder at " << samples;
    }
    // The expected dates are converted with timegm, which works in UTC, so the engine's local time
    // has to be UTC as well while a test runs.
    test::utc_zone zone_;
};

TEST_F(TiffRealFiles, NamesDatesAndExposureMatchTheReadings) {
    // Counts the files really compared. Files are passed over for several reasons below, and
    // without the minimum at the end a run that compared nothing would pass.
    int checked = 0;
    for (const auto& item : fs::directory_iterator(samples)) {
        const fs::path path = item.path();
        const std::string ext = path.extension().string();
        if (ext != ".jpg" && ext != ".nef" && ext != ".cr2" && ext != ".dng" && ext != ".rw2" && ext != ".mrw")
            continue;
        if (path.string().find(".preview.") != std::string::npos || !fs::exists(path.string() + ".exif.json"))
            continue;
        std::string json;
        {
            std::vector<uint8_t> j = read_all(path.string() + ".exif.json");
            json.assign(j.begin(), j.end());
        }
        auto make = reading(json, "IFD0:Make");
        auto e = parse_sample(path);
        if (!make || !e)
            continue;
        SCOPED_TRACE(path.filename().string());
        ++checked;
        // Compares over the length of the reading, so further characters at the end of the
        // engine's field do no harm. The model is treated alike.
        EXPECT_EQ(std::string(e->make).substr(0, make->size()), *make);
        if (auto model = reading(json, "IFD0:Model")) {
            EXPECT_EQ(std::string(e->model).substr(0, model->size()), *model);
        }
        // Tags read later replace earlier ones: the creation date follows the original date in EXIF.
        std::optional<std::string> date = reading(json, "ExifIFD:CreateDate");
        if (!date)
            date = reading(json, "ExifIFD:DateTimeOriginal");
        // Cleared first because strptime fills in the fields named by the format and need not
        // touch the others. A date that does not match the format is not compared.
        std::tm t{};
        if (date && strptime(date->c_str(), "%Y:%m:%d %H:%M:%S", &t)) {
            EXPECT_EQ(e->timestamp, timegm(&t));
        }
        // The APEX forms follow the direct ones in EXIF, so they give the value when present.
        const std::tuple<const char*, const char*, float c_tolvex_core::*> exposure[] = {
            {"ExifIFD:ShutterSpeedValue", "ExifIFD:ExposureTime", &c_tolvex_core::shutter},
            {"ExifIFD:ApertureValue", "ExifIFD:FNumber", &c_tolvex_core::aperture},
            {"ExifIFD:FocalLength", "ExifIFD:FocalLength", &c_tolvex_core::focal_length},
        };
        for (auto [apex, direct, field] : exposure) {
            std::optional<std::string> v = reading(json, apex);
            // An APEX reading of exactly 0 counts as not given, and the direct tag supplies the
            // expected value instead.
            if (!v || numbers(*v) == std::vector<double>{0})
                v = reading(json, direct);
            if (v && !numbers(*v).empty()) {
                // The tolerance is relative, one part in ten thousand: a reading of 50 allows
                // 0.005 either way.
                EXPECT_NEAR((*e).*field, numbers(*v)[0], numbers(*v)[0] * 1e-4) << direct;
            }
        }
    }
    EXPECT_GE(checked, 20);
}

TEST_F(TiffRealFiles, MakerNoteBalanceMatchesTheReadings) {
    struct row {
        const char* file;
        const char* key;
        // Index 3 is the second green. A reading in the order R, G, G, B therefore goes to 0, 1,
        // 3, 2, while R, G, B, G keeps its order.
        int to_colour[4]; // colour index of each value of the reading (-1: not used)
        float divisor;
    };
    const row rows[] = {
        {"Nikon.nef", "Nikon:WB_RGBGLevels", {0, 1, 2, 3}, 1},
        {"NikonD70.jpg", "Nikon:WB_RGBGLevels", {0, 1, 2, 3}, 1},     // version 103: no colour block
        {"NikonD2Hs.jpg", "Nikon:WB_RGGBLevels", {0, 1, 3, 2}, 1},    // version 0204 block decrypted
        {"Minolta.mrw", "MinoltaRaw:WB_RGGBLevels", {0, 1, 3, 2}, 1}, // WBG block
        {"CanonRaw.cr2", "Canon:WB_RGGBLevelsAsShot", {0, 1, 3, 2}, 1},
        {"Pentax.jpg", "Pentax:WhitePoint", {0, 1, 3, 2}, 1},
        {"OlympusE1.jpg", "Olympus:WB_RBLevels", {0, 2, -1, -1}, 256}, // nested image-processing directory
        {"Olympus2.jpg", "Olympus:WB_RBLevels", {0, 2, -1, -1}, 256},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        std::vector<uint8_t> j = read_all(samples / (std::string(r.file) + ".exif.json"));
        auto levels = reading(std::string(j.begin(), j.end()), r.key);
        // Unlike the test above, a missing file or key is a failure here, and it ends the test for
        // the remaining rows too.
        ASSERT_TRUE(levels);
        auto e = parse_sample(samples / r.file);
        ASSERT_TRUE(e);
        std::vector<double> v = numbers(*levels);
        // The limit of four keeps a longer reading from running past to_colour.
        for (size_t i = 0; i < v.size() && i < 4; ++i)
            if (r.to_colour[i] >= 0) {
                EXPECT_FLOAT_EQ(e->camera_multipliers[r.to_colour[i]], static_cast<float>(v[i] / r.divisor)) << i;
            }
    }
}

TEST_F(TiffRealFiles, NikonFileDirectoriesRecordsAndRawChoice) {
    auto e = parse_sample(samples / "Nikon.nef");
    ASSERT_TRUE(e);
    std::vector<uint8_t> bytes = read_all(samples / "Nikon.nef");
    std::vector<uint16_t> tags;
    for (const ifd_record& r : e->ifd_records)
        tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t>{0, 330, 330, 34665, 37500, 1}));
    // The maker-note record points at the note's own header, the base stays the file's.
    const ifd_record& note = e->ifd_records[4];
    EXPECT_EQ(std::memcmp(bytes.data() + note.offset, "Nikon", 5), 0);
    EXPECT_EQ(note.base, 0u);
    // The note has its own TIFF structure, ten bytes in, behind the signature and version. Its
    // offsets count from there and not from the start of the file.
    EXPECT_EQ(e->ifd_records[5].base, note.offset + 10);
    EXPECT_EQ(e->raw_width, 3040);
    EXPECT_EQ(e->raw_height, 2014);
    EXPECT_EQ(e->compression, 34713);
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_nikon_compressed);
}

TEST_F(TiffRealFiles, DngColourData) {
    auto e = parse_sample(samples / "DNG.dng");
    ASSERT_TRUE(e);
    std::vector<uint8_t> j = read_all(samples / "DNG.dng.exif.json");
    std::string json(j.begin(), j.end());
    auto neutral = reading(json, "IFD0:AsShotNeutral");
    ASSERT_TRUE(neutral);
    std::vector<double> n = numbers(*neutral);
    // The neutral is the camera's response to white, so the multiplier that evens it out is the
    // reciprocal: 0.5 gives 2.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(e->camera_multipliers[c], 1 / n[c], 1e-4);
    EXPECT_EQ(e->dng_version, 0x01010000u);
    EXPECT_EQ(e->raw_image_count, 1u);
    EXPECT_EQ(e->raw_color, 0);
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_lossless_jpeg);
    if (auto white = reading(json, "SubIFD:WhiteLevel")) {
        EXPECT_EQ(e->white_level, static_cast<uint32_t>(numbers(*white)[0]));
    }
}

} // namespace
} // namespace tolvex
