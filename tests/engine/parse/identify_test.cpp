// Identification of whole files made by the builders: the container signatures in their order, the
// cameras known only by their file size, and the completion that decides whether a file can be decoded.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/parse/camera_tables.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/camera_files.h"
#include "tests/support/container_builders.h"
#include "tests/support/signature_builders.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;

using enum decoder_id;

// Starts from a bare engine rather than engine_over_bytes, so no byte order is set beforehand and
// identify_file has to find it in the bytes. The engine is returned whole, which lets a test check
// any field the identification filled in.
std::unique_ptr<c_tolvex_core> identified(std::vector<uint8_t> bytes) {
    auto e = std::make_unique<c_tolvex_core>();
    e->file = io::input_stream::from_bytes(std::move(bytes));
    e->identify_file();
    return e;
}

// One row of a signature table. A count of 0 does not imply an empty decoder: a refused file can
// still carry the routine that a directory suggested before the refusal, and both are compared.
struct signature_case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* make;
    const char* model;
    decoder_id decoder;
    uint32_t count; // samples per photosite; 0 for a file that is refused
};

// Runs the full identification on one row's bytes. The engine is dropped afterwards, so tests that
// look at further fields identify the same builder's file again.
void expect_identified(const signature_case& c) {
    SCOPED_TRACE(c.name);
    auto e = identified(c.bytes);
    EXPECT_STREQ(e->make, c.make);
    EXPECT_STREQ(e->model, c.model);
    // Comparing routine names instead of enum values makes a failure print which two decoders were
    // confused.
    EXPECT_STREQ(routine_name(e->raw_decoder), routine_name(c.decoder));
    EXPECT_EQ(e->raw_image_count, c.count);
    // Only files that the size table named keep the size key for the size rules.
    EXPECT_EQ(e->size_key, 0u);
    // This holds for refused rows too: whatever the verdict, -1 must have been replaced by the end
    // of identification.
    EXPECT_NE(e->orientation, -1);
}

TEST(Identification, RecognisesEachContainerByItsFirstBytes) {
    // The Phase One model is put together from the two header sizes, 4000 under 0x108 and 3000
    // under 0x109, giving "4000x3000". Two different values stand for files that cannot be
    // decoded: the RIFF file keeps none, while RED gets decode_none, and both end with count 0.
    const signature_case cases[] = {
        {"Phase One", test::phase_one_header(0, {{0x108, 4000}, {0x109, 3000}, {0x10E, 1}}), "Phase One", "4000x3000",
         decode_phase_one, 1},
        {"Canon CIFF", test::ciff_file(), "Canon", "EOS D30", decode_canon_crw, 1},
        {"Contax", test::contax_file(), "Contax", "N Digital", decode_packed, 1},
        {"Logitech", byte_writer().text("PXN").u8(0).fill(64).take(), "Logitech", "Fotoman Pixtura", decode_kodak_radc,
         1},
        {"QuickTake 100", test::quicktake_file("qktk"), "Apple", "QuickTake 100", decode_quicktake_100, 1},
        {"QuickTake 150", test::quicktake_file("qktn"), "Apple", "QuickTake 150", decode_kodak_radc, 1},
        {"RIFF without a camera", test::riff_file(), "", "", none, 0},
        {"Nokia tagged", test::nokia_tagged_file(), "NOKIA", "N95", decode_nokia_10bit, 1},
        {"Nokia raw", test::nokia_raw_file(), "NOKIA", "X2", decode_nokia_10bit, 1},
        {"ARRI", test::arri_file(), "ARRI", "ALEXA", decode_packed, 1},
        // The codec of these files is not part of the system.
        {"RED", test::red_file(), "RED", "ONE", decode_none, 0},
        {"Rollei", test::rollei_file(), "Rollei", "d530flex", decode_rollei, 1},
        {"Sinar IA", test::sinar_ia_file(), "Sinar", "eMotion 75", decode_unpacked, 1},
        {"X3F", test::x3f_dp1_file(), "SIGMA", "DP1", decode_foveon_dp, 1},
        {"Cine", test::cine_file(3, 90, 16), "CINE", "650", decode_unpacked, 4},
    };
    for (const signature_case& c : cases)
        expect_identified(c);
}

// The version byte goes into the model text whether or not a decoder exists for it. Version 7 is
// therefore still named "v7 640x480", but it has no decoder and so ends with count 0.
TEST(Identification, SmalFilesAreTriedWhenNothingElseNamedAMaker) {
    const struct {
        uint8_t version;
        const char* model;
        decoder_id decoder;
    } cases[] = {{6, "v6 640x480", decode_smal_v6}, {9, "v9 640x480", decode_smal_v9}, {7, "v7 640x480", none}};
    for (const auto& c : cases) {
        auto e = identified(test::smal_file(c.version));
        SCOPED_TRACE(c.model);
        EXPECT_STREQ(e->make, "SMaL");
        EXPECT_STREQ(e->model, c.model);
        EXPECT_EQ(e->raw_decoder, c.decoder);
        EXPECT_EQ(e->raw_image_count, c.decoder == none ? 0u : 1u);
        // No signature claimed the file, so its length stays the size key.
        EXPECT_EQ(e->size_key, 4096u);
    }
}

TEST(Identification, SignatureBranchesFillWhatTheirHeadersHold) {
    auto contax = identified(test::contax_file());
    // The multipliers are compared as raw bytes, which is exact here because small whole numbers
    // have an exact float form.
    const float multipliers[4] = {100, 200, 400, 300};
    EXPECT_EQ(std::memcmp(contax->camera_multipliers, multipliers, sizeof multipliers), 0);
    EXPECT_EQ(contax->raw_data_offset, 0x1A00u);

    // The three values hang together: 48 border columns on the left and 2176 visible ones make up
    // the 2224 stored columns.
    auto ciff = identified(test::ciff_file());
    EXPECT_EQ(ciff->raw_width, 2224);
    EXPECT_EQ(ciff->width, 2176);
    EXPECT_EQ(ciff->left_margin, 48);

    auto nokia = identified(test::nokia_tagged_file());
    EXPECT_EQ(nokia->raw_data_offset, 512u);
    EXPECT_EQ(nokia->raw_width, 2592);
    EXPECT_EQ(nokia->height, 1966);
    EXPECT_STREQ(nokia->model2, "second name");

    auto nokia_raw = identified(test::nokia_raw_file());
    // The frame is located backwards from 1000 + 400000 = 401000. It takes 480 * 800 = 384000
    // bytes, so it starts at 17000 and not at 1000.
    EXPECT_EQ(nokia_raw->raw_data_offset, 1000u + 400000u - 480 * 800);

    auto arri = identified(test::arri_file());
    EXPECT_EQ(arri->width, 2880);
    EXPECT_EQ(arri->raw_data_offset, 4096u);
    EXPECT_EQ(arri->decoder_flags, 88u);

    auto x3f = identified(test::x3f_dp1_file());
    // Foveon sensors record all colours at each photosite, so there is no mosaic to describe and
    // the pattern must be 0.
    EXPECT_EQ(x3f->is_foveon, 1);
    EXPECT_EQ(x3f->cfa_pattern, 0u);
    EXPECT_EQ(x3f->raw_color, 0);
    EXPECT_EQ(x3f->orientation, 270); // the processor turns the angle into a flip code

    auto cine = identified(test::cine_file(3, 90, 16));
    EXPECT_EQ(cine->orientation, 7);
}

TEST(Identification, TheRedRefusalNamesTheFormatAndPrintsNothing) {
    // Both captures have to start before the identification. Reading a capture back also ends it
    // and restores the stream, so neither may be skipped.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto e = identified(test::red_file());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(e->raw_image_count, 0u);
    // Count 0 alone would look like any other unreadable file. The cause is what lets a caller
    // tell that this one is a recognised but undecodable format.
    EXPECT_EQ(e->refusal_cause(), status_cause::red_r3d);
}

// A file of exactly the given size that holds nothing: sparse, so that the large sizes cost no space.
class sparse_file {
  public:
    // Process id and size together form the name, so test processes running side by side and
    // successive table rows do not share a file. Two live objects of one size within a process
    // would.
    explicit sparse_file(uint32_t size) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("tolvex_size_" + std::to_string(getpid()) + "_" + std::to_string(size)))
                    .string();
        // O_TRUNC drops whatever an aborted earlier run may have left under the same name. The
        // checks are EXPECT because googletest's fatal assertions cannot be used in a constructor.
        int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        // Extending with ftruncate writes no data: the whole length is a hole that reads back as
        // zeros.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    // The object owns the file on disk and removes it when its scope ends. In the size test it is
    // declared before the engine, so the engine and its stream are destroyed first.
    ~sparse_file() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

TEST(Identification, EveryCameraOfTheSizeTableIsRecognisedFromAFileOfItsSize) {
    // What the probes of the size rules make of files that hold only zeros.
    struct renamed {
        uint32_t size;
        const char* make;
        const char* model;
    } renames[] = {
        {614400, "Kodak", "KAI-0340"}, {2940928, "NIKON", "E2500"}, {4775936, "PENTAX", "Optio 33WR"},
        {12582980, "Sinar", "0x0"},    {33292868, "Sinar", "0x0"},  {44390468, "Sinar", "0x0"},
    };
    // Walking the table itself means that a newly added row is tested without touching this code.
    // If its rules probe the content, it may need an entry in renames.
    for (const camera_size_row& row : camera_size_table) {
        SCOPED_TRACE(row.file_size);
        sparse_file file(row.file_size);
        auto e = std::make_unique<c_tolvex_core>();
        e->file = io::input_stream::open_file(file.path());
        ASSERT_TRUE(e->file);
        e->identify_file();
        const char* make = row.maker;
        const char* model = row.model;
        // A size without an entry here keeps the maker and model of its table row.
        for (const renamed& r : renames)
            if (r.size == row.file_size)
                make = r.make, model = r.model;
        EXPECT_STREQ(e->make, make);
        EXPECT_STREQ(e->model, model);
        // Unlike files claimed by a signature, these must keep their length as the key, because
        // the size rules select by it.
        EXPECT_EQ(e->size_key, row.file_size);
        if (std::strcmp(make, "Sinar") == 0) {
            // Sinar backs of these sizes describe their frame in a header these files do not have.
            EXPECT_EQ(e->raw_image_count, 0u);
            // The frame checks below would fail for these files, whose width and height are zero.
            continue;
        }
        EXPECT_NE(e->raw_decoder, none);
        // 22 rows is the least that the completion step accepts; the stored frame must also be at
        // least as large as the visible one in both directions.
        EXPECT_GE(e->height, 22);
        EXPECT_GE(e->raw_width, e->width);
        EXPECT_GE(e->raw_height, e->height);
        EXPECT_EQ(e->raw_image_count, 1u);
    }
    // Sizes are not matched approximately: 62465 zero bytes name no maker, and the file is
    // refused.
    auto near_miss = identified(std::vector<uint8_t>(62465, 0));
    EXPECT_STREQ(near_miss->make, "");
    EXPECT_EQ(near_miss->raw_image_count, 0u);
}

// An engine as the container and the rules left it, for the completion step alone.
std::unique_ptr<c_tolvex_core> before_completion(uint16_t width, uint16_t height, decoder_id decoder) {
    auto e = test::engine_over_bytes({});
    // The reset has to come before the assignments, which it would otherwise wipe out. Tests then
    // change single fields on top of this state and call complete_identification themselves.
    e->reset_identification_state();
    e->width = width;
    e->height = height;
    e->raw_decoder = decoder;
    e->cfa_pattern = 0x94949494;
    return e;
}

TEST(Completion, RefusesFilesWithoutADecoderOrWithTooFewRows) {
    // The rows sit on both sides of the limit: 22 rows pass and 21 are refused. The last one has
    // rows enough but no decoder.
    const struct {
        uint16_t height;
        decoder_id decoder;
        uint32_t count;
    } cases[] = {{22, decode_canon_600, 1}, {21, decode_canon_600, 0}, {100, none, 0}};
    for (const auto& c : cases) {
        auto e = before_completion(1000, c.height, c.decoder);
        e->complete_identification();
        EXPECT_EQ(e->raw_image_count, c.count) << c.height << " " << static_cast<int>(c.decoder);
    }
}

TEST(Completion, FillsLevelsLettersAndTheStoredFrame) {
    // Zero bits fall back to 12, and a missing white level becomes the largest value of that
    // depth, 2^12 - 1 = 4095 or 2^14 - 1 = 16383. A level already set, such as 1000, is kept. At
    // 40 bits the maximum no longer fits the 32-bit field, so it is capped at 0xFFFFFFFF.
    const struct {
        int32_t bits;
        uint32_t white, expected_bits, expected_white;
    } levels[] = {{0, 0, 12, 4095}, {14, 0, 14, 16383}, {12, 1000, 12, 1000}, {40, 0, 40, 0xFFFFFFFF}};
    for (const auto& l : levels) {
        auto e = before_completion(100, 100, decode_canon_600);
        e->bits_per_sample = l.bits;
        e->white_level = l.white;
        e->complete_identification();
        EXPECT_EQ(static_cast<uint32_t>(e->bits_per_sample), l.expected_bits);
        EXPECT_EQ(e->white_level, l.expected_white);
    }
    // No stored frame is given here, so it is filled from the visible one as 100 x 80. The second
    // engine sets a raw width of 120, which already covers the visible 100 and is left alone.
    auto three = before_completion(100, 80, decode_canon_600);
    three->complete_identification();
    EXPECT_STREQ(three->color_letters, "RGBG");
    EXPECT_EQ(three->raw_width, 100);
    EXPECT_EQ(three->raw_height, 80);
    auto four = before_completion(100, 80, decode_canon_600);
    four->colors = 4;
    four->raw_width = 120;
    four->complete_identification();
    EXPECT_STREQ(four->color_letters, "GMCY");
    EXPECT_EQ(four->raw_width, 120);
}

TEST(Completion, SeparatesTheTwoGreensOfThreeColourMosaics) {
    // Each byte holds a 2 x 2 cell, two bits per photosite from the lowest bits up. 0x94 reads 0,
    // 1, 1, 2 and becomes 0xB4, which reads 0, 1, 3, 2. In all four layouts the green in blue's
    // row changes. Four-colour patterns and pattern 0, which has no mosaic, stay as they are.
    const struct {
        uint32_t cfa;
        int colors;
        uint32_t expected;
    } cases[] = {
        {0x94949494, 3, 0xB4B4B4B4}, // R G / G B: the green beside blue becomes colour 3
        {0x61616161, 3, 0xE1E1E1E1}, // G R / B G
        {0x16161616, 3, 0x1E1E1E1E}, // B G / G R
        {0x49494949, 3, 0x4B4B4B4B}, // G B / R G
        {0xB4B4B4B4, 4, 0xB4B4B4B4}, {0, 3, 0},
    };
    for (const auto& c : cases) {
        auto e = before_completion(100, 100, decode_canon_600);
        e->cfa_pattern = c.cfa;
        e->colors = c.colors;
        e->complete_identification();
        EXPECT_EQ(e->cfa_pattern, c.expected) << std::hex << c.cfa;
    }
}

TEST(Completion, DiagonalSensorsDescribeTheRotatedFrame) {
    // With layout 0 the diagonal is half the width and the new width adds the full height: 2000 /
    // 2 = 1000, 1000 + 1500 = 2500. With layout 1 the width counts in full and the height by half:
    // 1441 + 2880 / 2 = 2881.
    const struct {
        int32_t layout;
        uint16_t width, height;
        uint16_t expected_width, expected_diagonal;
        // The even case lists its pattern before the greens are separated, the odd cases list it
        // after; the check below converts the former.
        uint32_t expected_cfa;
    } cases[] = {
        {0, 2000, 1500, 2500, 1000, 0x49494949}, // the half width is even: the mosaic turns with the sensor
        {0, 2002, 1500, 2501, 1001, 0xB4B4B4B4},
        {1, 1441, 2880, 2881, 1441, 0xB4B4B4B4},
    };
    for (const auto& c : cases) {
        auto e = before_completion(c.width, c.height, decode_canon_600);
        // On entry this field is a mere flag; completion replaces it with the real diagonal width.
        e->fuji_diagonal_width = 1;
        e->fuji_layout = c.layout;
        e->raw_width = 3000, e->raw_height = 1600;
        e->pixel_aspect = 2;
        e->complete_identification();
        EXPECT_EQ(e->fuji_diagonal_width, c.expected_diagonal);
        EXPECT_EQ(e->width, c.expected_width);
        EXPECT_EQ(e->height, c.expected_width - 1);
        EXPECT_EQ(e->pixel_aspect, 1);
        EXPECT_EQ(e->raw_width, 3000); // the stored frame is not grown to the rotated one
        // With colours 3 the second green is separated afterwards, as for any mosaic.
        auto expected = c.expected_cfa == 0x49494949 ? 0x4B4B4B4Bu : c.expected_cfa;
        EXPECT_EQ(e->cfa_pattern, expected);
    }
}

TEST(Identification, ReadsTiffBasedFilesAndTheContainersThatHoldTiff) {
    // CR2 appears in both byte orders because every directory value depends on the order declared
    // in the header.
    const signature_case cases[] = {
        {"CR2", test::cr2_file(), "Canon", "EOS 40D", decode_lossless_jpeg, 1},
        {"big-endian CR2", test::cr2_file(64, 48, endian::big), "Canon", "EOS 40D", decode_lossless_jpeg, 1},
        {"NEF", test::nef_file(), "NIKON", "D70", decode_unpacked, 1},
        {"DNG", test::dng_file(), "Tolvex", "Test Camera", decode_dng_packed, 1},
        // Refused before the DNG step: the decoder stays the one the TIFF directory suggested.
        {"DNG a converter wrote", test::dng_file(64, 48, "Adobe Photoshop Lightroom 4.0"), "Tolvex", "Test Camera",
         decode_unpacked, 0},
        {"JPEG picture naming its camera", test::exif_jpeg_file("Canon", "Canon PowerShot G9"), "Canon", "PowerShot G9",
         none, 0},
        {"Fuji RAF", test::raf_file(), "FUJIFILM", "S5600", decode_unpacked, 1},
        {"Minolta MRW", test::mrw_file(), "Minolta", "DiMAGE A2", decode_packed, 1},
    };
    for (const signature_case& c : cases)
        expect_identified(c);
    auto raf = identified(test::raf_file());
    EXPECT_EQ(raf->raw_data_offset, 1000u);
    EXPECT_EQ(raf->top_margin, 6);
    EXPECT_EQ(raf->left_margin, 16);
    EXPECT_EQ(raf->white_level, 0x3E00u);
    EXPECT_EQ(raf->thumbnail_offset, 200u);
    auto mrw = identified(test::mrw_file());
    EXPECT_EQ(mrw->raw_width, 2608);
    EXPECT_EQ(mrw->raw_height, 1968);
    EXPECT_EQ(mrw->bits_per_sample, 12);
    auto nef = identified(test::nef_file());
    EXPECT_EQ(nef->width, 63);
    EXPECT_EQ(nef->decoder_flags, 4u);
}

TEST(Identification, DngFilesSkipTheCameraRulesAndCountTheirSamples) {
    auto mosaic = identified(test::dng_file());
    EXPECT_EQ(mosaic->colors, 3);
    EXPECT_EQ(mosaic->cfa_pattern, 0xB4B4B4B4u); // RGGB with the second green apart
    EXPECT_EQ(mosaic->width, 64);
    EXPECT_EQ(mosaic->height, 48);

    const struct {
        // 16-bit samples take two bytes, so a strip holds 32 * 32 * 2 bytes per sample, 6144 for
        // three of them. With five samples the file is refused and colors stays at 3.
        uint16_t samples;
        uint32_t count;
        int colors;
    } full_colour[] = {{3, 1, 3}, {4, 1, 4}, {5, 0, 3}};
    for (const auto& c : full_colour) {
        test::tiff_ifd raw;
        raw.add_image(32, 32, 16, c.samples, 1, 34892).add_strip(std::vector<uint8_t>(32 * 32 * 2 * c.samples));
        test::tiff_ifd first;
        // The first directory carries the DNG version and the names, while the image sits in a
        // sub-directory reached through tag 330, as DNG files commonly arrange it.
        first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Linear").add_directories(330, {raw});
        auto e = identified(test::tiff_file(first));
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(e->cfa_pattern, 0u);
        EXPECT_EQ(e->colors, c.colors);
        // A working pixel holds four colours: more samples than that cannot be decoded.
        EXPECT_EQ(e->raw_image_count, c.count);
    }
}

TEST(Identification, OrientationFallsBackToTheTiffTag) {
    for (uint16_t tag : {1, 3, 6, 8}) {
        test::tiff_ifd first;
        first.add_ascii(271, "Tolvex").add(274, test::tiff_short, {tag});
        auto e = identified(test::tiff_file(first));
        // Indexed by the tag value. The entry for 8 equals the entry for 0, as if only the low
        // three bits counted: tag 8 gives 5, tag 6 gives 6 and tag 1 gives 0.
        const int expected[9] = {5, 0, 1, 3, 2, 4, 6, 7, 5};
        EXPECT_EQ(e->orientation, expected[tag]) << tag;
    }
}

TEST(Identification, NonRawFilesStillGetAnOrientation) {
    // The inputs include an empty file and one of three bytes, both shorter than a signature, so
    // identification has to cope with reads that run past the end.
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(3, 0xFF), std::vector<uint8_t>(1000, 0x5A), test::riff_file()}) {
        auto e = identified(bytes);
        EXPECT_EQ(e->raw_image_count, 0u);
        EXPECT_EQ(e->orientation, 0);
    }
}

} // namespace
} // namespace tolvex
