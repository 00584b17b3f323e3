// The session's open and close: what each failure leaves behind, the geometry settled after identification,
// the thumbnail it keeps, and opens from a path and from memory alike.
#include "engine/core/session.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>

#include "engine/core/memory.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

// These tests drive a session through open, decode and close, and check both the status returned
// and the state left behind. Sessions are opened in three ways: from a path, from bytes in memory,
// or by handing open_identified an engine the test has filled in. That last way starts from a bare
// engine, so rotation and size rules can be checked without a camera file. The file-based tests
// compare whole statuses, code and cause, and then look for leftovers such as an engine, a backup
// or a thumbnail.
session::engine_ptr identified_engine() {
    session::engine_ptr e = session::make_engine();
    EXPECT_TRUE(e);
    return e;
}

TEST(SessionOpen, EveryFailedOpenLeavesItClosed) {
    test::scratch_folder scratch;
    std::string plain = scratch.file("photo.jpg");
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before any case opens it. The space after \xE0 also ends the hex escape.
    std::ofstream(plain) << "\xFF\xD8\xFF\xE0 no camera named here";
    struct case_ {
        const char* what;
        std::string path;
        status expected;
    } cases[] = {
        {"missing file", scratch.file("missing.cr2"), {status_code::open_file, status_cause::no_such_file}},
        {"a folder", scratch.path(), {status_code::open_file, status_cause::is_directory}},
        {"empty path", "", {status_code::open_file, status_cause::no_such_file}},
        {"a file naming no maker", plain, {status_code::unsupported_format, status_cause::not_raw_jpeg}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session for each case, so a leftover can only come from the open being checked.
        session s;
        EXPECT_EQ(s.open_file(c.path), c.expected);
        EXPECT_FALSE(s.is_open());
        EXPECT_FALSE(s.engine());
        EXPECT_FALSE(s.thumbnail().bytes);
        // With default options not even the engine of the failed attempt is kept; the next test
        // asks for it with keep_failed_engine.
        EXPECT_FALSE(s.failed_engine());
    }
}

// A JPEG photograph whose APP1 segment holds the given EXIF directory.
std::vector<uint8_t> jpeg_with_exif(const test::tiff_ifd& ifd0) {
    std::vector<uint8_t> tiff = test::tiff_file(ifd0, test::endian::little);
    test::byte_writer w(test::endian::big);
    // A JPEG segment length counts its own 2 bytes but not the marker, plus 6 for "Exif" and two
    // zero bytes: a 100-byte TIFF gives 108. The field has 16 bits, so the TIFF may take at most
    // 65527 bytes before the cast would cut the length. Segment fields are big-endian even though
    // the TIFF inside is little-endian.
    w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(2 + 6 + tiff.size()));
    w.text("Exif").u8(0).u8(0).raw(tiff);
    // An empty start-of-scan segment and the end-of-image marker close the file; there is no
    // picture data.
    w.u8(0xFF).u8(0xDA).u16(2).u8(0xFF).u8(0xD9);
    return w.take();
}

TEST(SessionOpen, PhotographsAreRefusedByWhatTheyName) {
    test::tiff_ifd anonymous;
    // Tag 305 is the TIFF Software tag, so this directory is valid and not empty, yet names no
    // maker. Tags 271 and 272 below are Make and Model.
    anonymous.add_ascii(305, "Some editor");
    test::tiff_ifd named;
    named.add_ascii(271, "Canon").add_ascii(272, "Canon PowerShot A1");
    struct case_ {
        const char* what;
        std::vector<uint8_t> file;
        status expected;
    } cases[] = {
        {"no maker named", jpeg_with_exif(anonymous), {status_code::unsupported_format, status_cause::not_raw_jpeg}},
        {"a maker but no raw directory",
         jpeg_with_exif(named),
         {status_code::cannot_decode, status_cause::not_raw_jpeg}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session s;
        EXPECT_EQ(s.open_memory(c.file.data(), c.file.size()), c.expected);
        EXPECT_FALSE(s.is_open());
        // A host that asks may still see what identification found.
        session keeping({.keep_failed_engine = true});
        EXPECT_EQ(keeping.open_memory(c.file.data(), c.file.size()), c.expected);
        // ASSERT rather than EXPECT, because the make is read through this pointer two lines down.
        ASSERT_TRUE(keeping.failed_engine());
        EXPECT_FALSE(keeping.engine());
        // The expected maker follows from the row's status: the cannot_decode row was identified
        // as Canon, while the other leaves an empty make.
        EXPECT_STREQ(keeping.failed_engine()->make, c.expected.code == status_code::cannot_decode ? "Canon" : "");
        keeping.close();
        EXPECT_FALSE(keeping.failed_engine());
    }
}

TEST(SessionOpen, ReportsAnEngineItCannotAllocate) {
    const std::vector<uint8_t> file = test::dng_file();
    session s;
    // Armed only after the file bytes are built, so the failure falls on the open. Passing 0
    // afterwards switches it off, or it could leak into later tests.
    inject_allocation_failure(1);
    EXPECT_EQ(s.open_memory(file.data(), file.size()), status_code::out_of_memory);
    inject_allocation_failure(0);
    EXPECT_FALSE(s.is_open());
}

TEST(SessionOpen, CloseReleasesEverythingAndMayBeRepeated) {
    test::scene_dng_options options;
    options.width = 64;
    options.height = 48;
    options.thumbnail_width = 32;
    const std::vector<uint8_t> file = test::scene_dng(options);
    session s;
    ASSERT_EQ(s.open_memory(file.data(), file.size()), status());
    ASSERT_EQ(s.decode(), status());
    // These must hold before the close; otherwise the checks after it would pass on a session that
    // had nothing to release.
    ASSERT_TRUE(s.backup());
    ASSERT_TRUE(s.thumbnail().bytes);
    s.close();
    EXPECT_FALSE(s.is_open());
    EXPECT_FALSE(s.backup());
    EXPECT_EQ(s.backup_bytes(), 0u);
    EXPECT_FALSE(s.thumbnail().bytes);
    EXPECT_EQ(s.thumbnail().size, 0u);
    EXPECT_EQ(s.thumbnail().kind, thumbnail_kind::none);
    EXPECT_TRUE(s.ifd_records().empty());
    s.close();
    // An open starts from nothing, whatever the last one left.
    ASSERT_EQ(s.open_memory(file.data(), file.size()), status());
    ASSERT_EQ(s.decode(), status());
    // This open fails on a session that is still open and decoded. The earlier backup and
    // thumbnail must go all the same, so a failed open never leaves the previous file's data
    // showing.
    EXPECT_EQ(s.open_file("/nonexistent"), status(status_code::open_file, status_cause::no_such_file));
    EXPECT_FALSE(s.backup());
    EXPECT_FALSE(s.thumbnail().bytes);
}

TEST(SessionOpen, PathsAndMemoryOpenAlike) {
    test::scratch_folder scratch;
    const std::vector<uint8_t> file = test::cr2_file();
    test::write_file(scratch.file("file.cr2"), file);
    session from_path, from_memory;
    ASSERT_EQ(from_path.open_file(scratch.file("file.cr2")), status());
    ASSERT_EQ(from_memory.open_memory(file.data(), file.size()), status());
    ASSERT_EQ(from_path.decode(), status());
    ASSERT_EQ(from_memory.decode(), status());
    // The sizes must match before the comparison below, which reads from_path's byte count from
    // both buffers.
    ASSERT_EQ(from_path.backup_bytes(), from_memory.backup_bytes());
    EXPECT_EQ(std::memcmp(from_path.backup(), from_memory.backup(), from_path.backup_bytes()), 0);
    // No data at all is reported as an unsupported format.
    EXPECT_EQ(session().open_memory(nullptr, 0), status_code::unsupported_format);
}

TEST(SessionOpen, TurnsStoredRotationsIntoFlipCodes) {
    struct case_ {
        int32_t stored;
        int32_t code;
    } cases[] = {{270, 5},
                 {-90, 5},
                 {90, 6},
                 {-270, 6},
                 {180, 3},
                 {-180, 3},
                 {450, 6},
                 {6, 6},
                 {5, 5},
                 {3, 3},
                 {0, 0},
                 {360, 360},
                 {INT32_MAX, INT32_MAX},
                 {INT32_MIN, INT32_MIN}};
    // Quarter turns in degrees fold into one circle: -90 is 270 and gives 5, 450 is 90 and gives
    // 6. Values that are already codes (0, 3, 5, 6) pass through, and so does anything that
    // matches no quarter turn, 360 included. The two INT32 extremes must come back unchanged, so
    // the folding may not overflow on them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        session s;
        session::engine_ptr e = identified_engine();
        e->orientation = c.stored;
        s.open_identified(std::move(e));
        EXPECT_EQ(s.engine()->orientation, c.code);
    }
}

TEST(SessionOpen, SettlesTheWorkingImageSize) {
    struct case_ {
        const char* what;
        decoder_id decoder;
        uint32_t cfa;
        uint16_t height, width;
        // The settled sizes are what height and width hold after the open; the image sizes are
        // those of the working image.
        uint16_t settled_height, settled_width, image_height, image_width, shift;
    } cases[] = {
        {"colour filter: half size, rounded up", decoder_id::decode_packed, 0x94949494u, 1001, 1501, 1001, 1501, 501,
         751, 1},
        {"no colour filter: full size", decoder_id::decode_packed, 0, 1001, 1501, 1001, 1501, 1001, 1501, 0},
        {"odd YCbCr sizes round up first", decoder_id::decode_kodak_ycbcr, 0, 1001, 1501, 1002, 1502, 1002, 1502, 0},
        {"even YCbCr sizes stay", decoder_id::decode_kodak_ycbcr, 0, 1000, 1500, 1000, 1500, 1000, 1500, 0},
    };
    // With a colour filter each side is halved after adding one: (1001 + 1) >> 1 is 501 and (1501
    // + 1) >> 1 is 751, while height and width stay odd. The YCbCr decoder instead rounds height
    // and width themselves up to even, 1001 to 1002, and the working image follows them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session::engine_ptr e = identified_engine();
        e->raw_decoder = c.decoder;
        e->cfa_pattern = c.cfa;
        e->height = c.height;
        e->width = c.width;
        session s;
        s.open_identified(std::move(e));
        const c_tolvex_core& settled = *s.engine();
        EXPECT_EQ(settled.height, c.settled_height);
        EXPECT_EQ(settled.width, c.settled_width);
        EXPECT_EQ(settled.image_height, c.image_height);
        EXPECT_EQ(settled.image_width, c.image_width);
        EXPECT_EQ(settled.half_size_shift, c.shift);
    }
}

TEST(SessionOpen, FilesIdentificationAcceptsReachTheDecodeStep) {
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* make;
        decoder_id decoder;
    } cases[] = {
        {"a TIFF-based Canon", test::cr2_file(), "Canon", decoder_id::decode_lossless_jpeg},
        {"a camera known by its file size", std::vector<uint8_t>(460800, 0), "Kodak", decoder_id::decode_kodak_c603},
        {"a DNG", test::dng_file(), "Tolvex", decoder_id::decode_dng_packed},
        {"a NEF", test::nef_file(), "NIKON", decoder_id::decode_unpacked},
        {"a DNG a converter wrote", test::dng_file(64, 48, "Adobe Photoshop Lightroom"), "Tolvex", decoder_id::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session s;
        // A decoder of none marks the row that is identified but refused; it has no engine to
        // inspect, hence the early continue.
        const bool decodable = c.decoder != decoder_id::none;
        ASSERT_EQ(s.open_memory(c.bytes.data(), c.bytes.size()),
                  decodable ? status() : status(status_code::cannot_decode, status_cause::not_raw_converted));
        if (!decodable) {
            EXPECT_FALSE(s.is_open());
            continue;
        }
        ASSERT_TRUE(s.engine());
        EXPECT_STREQ(s.engine()->make, c.make);
        EXPECT_EQ(s.engine()->raw_decoder, c.decoder);
        // Identification alone: the file stays for the decoder.
        EXPECT_TRUE(s.engine()->file);
        EXPECT_FALSE(s.decoded());
    }
}

} // namespace
} // namespace tolvex
