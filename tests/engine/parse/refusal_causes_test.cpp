// Why identification refused a file: the formats it names but no decoder reads, the pictures that hold no raw
// data, the raw files whose data is gone, each from a small file of that kind.
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/camera_files.h"
#include "tests/support/damaged_files.h"
#include "tests/support/signature_builders.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::endian;
using test::tiff_ifd;

// An ISO base media file: its size, "ftyp" and the brand, then filler.
std::vector<uint8_t> media_file(const char* brand) {
    // The fields come to 20 bytes (size, type, brand, a zero word, one more brand) while the size
    // says 24, so the first four filler bytes still count as part of the box.
    test::byte_writer w(endian::big);
    w.u32(24).text("ftyp").text(brand).u32(0).text("mif1").fill(200);
    return w.take();
}

// Builds two directories: the first carries the DNG version, make and model, and points through
// tag 330 to a second one that describes the raw image.
std::vector<uint8_t> dng_of(uint32_t width, uint32_t height, uint16_t compression, const char* make) {
    tiff_ifd raw;
    raw.add(254, test::tiff_long, {0}).add_image(width, height, 16, 1, compression);
    // 6144 bytes is 64 x 48 samples of two bytes. The strip keeps this length whatever size or
    // compression is passed, so a height of 0 is tested with sample data still present.
    raw.add_strip(std::vector<uint8_t>(6144));
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_dng_version().add_ascii(271, make).add_ascii(272, "Camera").add_directories(330, {raw});
    return test::tiff_file(first);
}

std::vector<uint8_t> dng_of_compression(uint16_t compression, const char* make) {
    return dng_of(64, 48, compression, make);
}

std::vector<uint8_t> dng_of_size(uint32_t width, uint32_t height) {
    return dng_of(width, height, 1, "Tolvex");
}

// Three 8-bit samples per pixel, 32 x 24 x 3 = 2304 bytes, with neither a filter pattern nor a DNG
// version to mark it as raw.
std::vector<uint8_t> plain_tiff_picture() {
    tiff_ifd first;
    first.add_image(32, 24, 8, 3, 1, 2).add_strip(std::vector<uint8_t>(32 * 24 * 3, 0x80));
    return test::tiff_file(first);
}

TEST(RefusalCauses, NameWhatTheFileIs) {
    // Only the eight signature bytes are real; the resize adds zeros and no chunks, so the cause
    // has to come from the signature.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(300);
    struct cause_case {
        const char* what;
        std::vector<uint8_t> bytes;
        status_cause expected;
    };
    // Some rows differ in one input only: the two media files in their brand, which is four
    // characters and so needs the space in "crx ", and the two "Tolvex" codings in their
    // compression number.
    const cause_case cases[] = {
        {"JPEG picture", test::exif_jpeg_file("Canon", "Canon PowerShot A1"), status_cause::not_raw_jpeg},
        {"PNG picture", png, status_cause::not_raw_png},
        {"HEIF picture", media_file("heic"), status_cause::not_raw_heif},
        {"TIFF picture", plain_tiff_picture(), status_cause::not_raw_tiff},
        {"converter's DNG", test::dng_file(64, 48, "Adobe Photoshop Lightroom"), status_cause::not_raw_converted},
        {"Canon CR3", media_file("crx "), status_cause::canon_cr3},
        {"RED R3D, first version", test::red_file(), status_cause::red_r3d},
        {"GoPro GPR", dng_of_compression(9, "GoPro"), status_cause::gopro_gpr},
        {"lossy DNG", dng_of_compression(34892, "Tolvex"), status_cause::lossy_dng},
        {"a DNG coding no decoder reads", dng_of_compression(52546, "Tolvex"), status_cause::unsupported_coding},
        {"a raw directory of no height", dng_of_size(64, 0), status_cause::empty_frame},
        {"a DNG cut before its raw directory", test::cut_at(test::dng_file(64, 48), 40), status_cause::data_missing},
        {"nothing known", std::vector<uint8_t>(300, 0x42), status_cause::none},
    };
    for (const cause_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = test::engine_over_bytes(c.bytes);
        e->identify_file();
        // A refused file shows itself in one of two ways: no make was found, or a make was found
        // but no raw images.
        EXPECT_TRUE(e->make[0] == 0 || e->raw_image_count == 0) << e->make;
        EXPECT_EQ(e->refusal_cause(), c.expected) << cause_message(e->refusal_cause());
    }
}

// Samples stored as JPEG images: identification recognises them and leaves them undecoded.
TEST(RefusalCauses, NameTheJpegCompressedRawFormats) {
    struct format_case {
        const char* make;
        uint32_t dng_version;
        status_cause expected;
    };
    // Kodak and RED are told by make alone, "Tolvex" by its non-zero DNG version, and "Other",
    // having neither, gets the general cause.
    const format_case cases[] = {
        {"Kodak", 0, status_cause::kodak_jpeg_raw},
        {"RED", 0, status_cause::red_r3d},
        {"Tolvex", 0x1040000, status_cause::lossy_dng},
        {"Other", 0, status_cause::jpeg_compressed_raw},
    };
    for (const format_case& c : cases) {
        // No file is parsed here: the make, the version and the decoder are set by hand, and the
        // rest stays as constructed.
        c_tolvex_core e;
        std::snprintf(e.make, sizeof e.make, "%s", c.make);
        e.dng_version = c.dng_version;
        e.raw_decoder = decoder_id::decode_none;
        EXPECT_EQ(e.refusal_cause(), c.expected) << c.make;
    }
}

} // namespace
} // namespace tolvex
