// The processor's open and close: what each failure leaves behind, the geometry settled after identification,
// and the thumbnail copies it hands out.
#include "component/processor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>

#include "engine/core/memory.h"
#include "tests/support/camera_files.h"
#include "tests/support/com_host.h"
#include "tests/support/tiff_builder.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

// Drives the processor's open, geometry and close steps and checks the state each one leaves. Most
// tests open files written to a scratch folder or build an engine by hand, then look at the
// processor's members directly. The rule running through them is that a failed open leaves no
// engine, whatever was open before, while an accepted file keeps its engine and input stream for
// the decode step. Decoding itself is not run here.
HRESULT open(CRawProcessor& p, const std::u16string& path) {
    return p.open_and_identify(path.data(), path.size());
}

// Copies each byte into one UTF-16 unit, so the paths must be ASCII.
std::u16string wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// A thumbnail as extraction stores it.
void store_thumbnail(CRawProcessor& p, const std::vector<uint8_t>& bytes) {
    // The processor owns this copy; bytes must not be empty, since the size is also the
    // allocation's count.
    p.thumbnail_bytes.reset(static_cast<uint8_t*>(guarded_malloc(bytes.size(), 1)));
    std::memcpy(p.thumbnail_bytes.get(), bytes.data(), bytes.size());
    p.thumbnail_size = static_cast<int32_t>(bytes.size());
}

TEST(Processor, EveryFailedOpenLeavesItClosed) {
    test::temporary_registry scratch;
    std::string plain = scratch.folder() + "/photo.jpg";
    // Starts like a JPEG and opens normally, so the refusal has to come from identification
    // finding no maker.
    std::ofstream(plain) << "\xFF\xD8\xFF\xE0 no camera named here";
    // Neither array has a terminator, so the lengths are passed explicitly. A lone surrogate has
    // no valid UTF-8 form.
    const char16_t unpaired[] = {u'/', 0xD800, u'x'};
    // Passed on as a C string this path would end at the NUL and name the root folder instead, so
    // it has to be refused as a whole.
    const char16_t with_nul[] = {u'/', 0, u't'};
    struct case_ {
        const char* what;
        std::u16string path;
        HRESULT expected;
    } cases[] = {
        {"missing file", wide(scratch.folder() + "/missing.cr2"), TOLVEX_E_OPEN_FILE},
        {"a folder", wide(scratch.folder()), TOLVEX_E_OPEN_FILE},
        {"empty path", u"", TOLVEX_E_OPEN_FILE},
        {"unpaired surrogate", std::u16string(unpaired, 3), TOLVEX_E_OPEN_FILE},
        {"embedded NUL", std::u16string(with_nul, 3), TOLVEX_E_OPEN_FILE},
        {"a file naming no maker", wide(plain), TOLVEX_E_UNSUPPORTED_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRawProcessor p;
        EXPECT_EQ(open(p, c.path), c.expected);
        EXPECT_FALSE(p.engine);
        EXPECT_FALSE(p.thumbnail_bytes);
    }
    CRawProcessor p;
    // A null path with length 0 is refused like an empty one.
    EXPECT_EQ(p.open_and_identify(nullptr, 0), TOLVEX_E_OPEN_FILE);
}

// A JPEG photograph whose APP1 segment holds the given EXIF directory.
std::vector<uint8_t> jpeg_with_exif(const test::tiff_ifd& ifd0) {
    std::vector<uint8_t> tiff = test::tiff_file(ifd0, test::endian::little);
    test::byte_writer w(test::endian::big);
    // JPEG lengths are big-endian although the directory inside is little-endian. The length
    // counts its own 2 bytes and the 6 of the Exif header but not the marker, so the directory may
    // take at most 65527 bytes.
    w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(2 + 6 + tiff.size()));
    w.text("Exif").u8(0).u8(0).raw(tiff);
    // An empty scan header and the end marker close the file; there is no picture data.
    w.u8(0xFF).u8(0xDA).u16(2).u8(0xFF).u8(0xD9);
    return w.take();
}

// Both files are JPEGs with a readable directory. Without a maker the format counts as
// unsupported; with one but no raw image it is recognised and then refused as undecodable.
TEST(Processor, PhotographsAreRefusedByWhatTheyName) {
    test::temporary_registry scratch;
    test::tiff_ifd anonymous;
    anonymous.add_ascii(305, "Some editor");
    test::tiff_ifd named;
    named.add_ascii(271, "Canon").add_ascii(272, "Canon PowerShot A1");
    struct case_ {
        const char* what;
        std::vector<uint8_t> file;
        HRESULT expected;
    } cases[] = {
        {"no maker named", jpeg_with_exif(anonymous), TOLVEX_E_UNSUPPORTED_FORMAT},
        {"a maker but no raw directory", jpeg_with_exif(named), TOLVEX_E_CANNOT_DECODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = scratch.folder() + "/photo.jpg";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
        CRawProcessor p;
        EXPECT_EQ(open(p, wide(path)), c.expected);
        EXPECT_FALSE(p.engine);
    }
}

TEST(Processor, ReportsAnEngineItCannotAllocate) {
    test::temporary_registry scratch;
    CRawProcessor p;
    // The path names no existing file, yet the expected code is the memory one, so the engine has
    // to be allocated before the file is opened.
    inject_allocation_failure(1);
    EXPECT_EQ(open(p, wide(scratch.folder() + "/any")), E_OUTOFMEMORY);
    // Disarmed here so that no failure is left waiting for a later test.
    inject_allocation_failure(0);
    EXPECT_FALSE(p.engine);
}

TEST(Processor, CloseReleasesEverythingAndMayBeRepeated) {
    CRawProcessor p;
    p.engine.reset(new (guarded_malloc(1, sizeof(c_tolvex_core))) c_tolvex_core);
    p.engine->image.reset(static_cast<working_pixel*>(guarded_calloc(4, sizeof(working_pixel))));
    p.backup_image.reset(static_cast<working_pixel*>(guarded_calloc(4, sizeof(working_pixel))));
    // Four pixels of 8 bytes.
    p.backup_bytes = 32;
    store_thumbnail(p, {0xFF, 0xD8});
    p.thumbnail_is_ppm = true;
    EXPECT_EQ(p.close_file(), 0);
    EXPECT_FALSE(p.engine);
    EXPECT_FALSE(p.backup_image);
    EXPECT_EQ(p.backup_bytes, 0);
    EXPECT_FALSE(p.thumbnail_bytes);
    EXPECT_EQ(p.thumbnail_size, 0);
    EXPECT_FALSE(p.thumbnail_is_ppm);
    // Closing with nothing open succeeds as well, so callers need not track whether a file is
    // open.
    EXPECT_EQ(p.close_file(), 0);
}

TEST(Processor, AnOpenFirstReleasesEverythingOfTheLastOne) {
    CRawProcessor p;
    p.engine.reset(new (guarded_malloc(1, sizeof(c_tolvex_core))) c_tolvex_core);
    std::strcpy(p.engine->make, "Maker");
    p.backup_image.reset(static_cast<working_pixel*>(guarded_calloc(4, sizeof(working_pixel))));
    p.backup_bytes = 32;
    store_thumbnail(p, {0xFF, 0xD8});
    // The open fails, yet the old image must be gone: releasing comes first and is not undone. The
    // length, 12, leaves out the terminator.
    EXPECT_EQ(p.open_and_identify(u"/nonexistent", 12), TOLVEX_E_OPEN_FILE);
    EXPECT_FALSE(p.engine);
    EXPECT_FALSE(p.backup_image);
    EXPECT_EQ(p.backup_bytes, 0);
    EXPECT_FALSE(p.thumbnail_bytes);
}

TEST(Processor, TurnsStoredRotationsIntoFlipCodes) {
    // Angles are reduced to one full turn before they are matched: -90 counts as 270 and gives 5,
    // 450 counts as 90 and gives 6. Other values stay as stored, so the codes 3, 5 and 6 pass
    // through, and 360 is kept rather than turned into 0. The two extremes must also come back
    // unchanged, which rules out arithmetic that overflows near the ends of the range.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CRawProcessor p;
        p.engine.reset(new (guarded_malloc(1, sizeof(c_tolvex_core))) c_tolvex_core);
        p.engine->orientation = c.stored;
        p.settle_geometry();
        EXPECT_EQ(p.engine->orientation, c.code);
    }
}

TEST(Processor, SettlesTheWorkingImageSize) {
    // Sizes with a colour filter are halved and rounded up: (1001 + 1) / 2 = 501 and (1501 + 1) /
    // 2 = 751. The YCbCr decoder instead rounds odd sizes up to even, 1001 to 1002, and this
    // changes height and width themselves, not only the working size.
    struct case_ {
        const char* what;
        decoder_id decoder;
        uint32_t cfa;
        uint16_t height, width;
        uint16_t settled_height, settled_width, image_height, image_width, shift;
    } cases[] = {
        {"colour filter: half size, rounded up", decoder_id::decode_packed, 0x94949494u, 1001, 1501, 1001, 1501, 501,
         751, 1},
        {"no colour filter: full size", decoder_id::decode_packed, 0, 1001, 1501, 1001, 1501, 1001, 1501, 0},
        {"odd YCbCr sizes round up first", decoder_id::decode_kodak_ycbcr, 0, 1001, 1501, 1002, 1502, 1002, 1502, 0},
        {"even YCbCr sizes stay", decoder_id::decode_kodak_ycbcr, 0, 1000, 1500, 1000, 1500, 1000, 1500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRawProcessor p;
        p.engine.reset(new (guarded_malloc(1, sizeof(c_tolvex_core))) c_tolvex_core);
        c_tolvex_core& e = *p.engine;
        e.raw_decoder = c.decoder;
        e.cfa_pattern = c.cfa;
        e.height = c.height;
        e.width = c.width;
        p.settle_geometry();
        EXPECT_EQ(e.height, c.settled_height);
        EXPECT_EQ(e.width, c.settled_width);
        EXPECT_EQ(e.image_height, c.image_height);
        EXPECT_EQ(e.image_width, c.image_width);
        EXPECT_EQ(e.half_size_shift, c.shift);
    }
}

TEST(Processor, HandsOutThumbnailCopiesTheCallerOwns) {
    CRawProcessor p;
    owned_buffer<uint8_t[]> bytes;
    // Starts at -1 so that the 0 expected below is seen to be written by the call.
    int32_t size = -1;
    EXPECT_EQ(p.copy_thumbnail_bytes(nullptr, &size), E_POINTER);
    EXPECT_EQ(p.copy_thumbnail_bytes(&bytes, nullptr), E_POINTER);
    // Having no thumbnail is not an error: S_FALSE with empty outputs. Null outputs are still
    // refused first.
    EXPECT_EQ(p.copy_thumbnail_bytes(&bytes, &size), S_FALSE);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(size, 0);

    store_thumbnail(p, {0xFF, 0xD8, 0xFF, 0xD9});
    ASSERT_EQ(p.copy_thumbnail_bytes(&bytes, &size), S_OK);
    EXPECT_EQ(size, 4);
    // The caller gets separate memory, so the copy outlives a close of the processor.
    EXPECT_NE(bytes.get(), p.thumbnail_bytes.get());
    EXPECT_EQ(bytes[3], 0xD9);

    inject_allocation_failure(1);
    // bytes still holds the earlier copy at this point. A failed allocation must clear it and the
    // size, and is reported like a missing thumbnail.
    EXPECT_EQ(p.copy_thumbnail_bytes(&bytes, &size), S_FALSE);
    inject_allocation_failure(0);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(size, 0);
}

TEST(Processor, FilesIdentificationAcceptsReachTheDecodeStep) {
    test::temporary_registry scratch;
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* make;
        // none marks the file that must be refused as undecodable.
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
        // The name has no extension, so identification has only the contents and the size to go
        // by. Each case overwrites the last.
        std::string path = scratch.folder() + "/file";
        test::write_file(path, c.bytes);
        CRawProcessor p;
        bool decodable = c.decoder != decoder_id::none;
        ASSERT_EQ(open(p, wide(path)), decodable ? S_OK : TOLVEX_E_CANNOT_DECODE);
        if (!decodable) {
            EXPECT_FALSE(p.engine);
            // The refused open has released the engine, so the checks below would read through
            // null.
            continue;
        }
        ASSERT_TRUE(p.engine);
        EXPECT_STREQ(p.engine->make, c.make);
        EXPECT_EQ(p.engine->raw_decoder, c.decoder);
        // The input stream must still be open, because decoding reads the samples from it later.
        EXPECT_TRUE(p.engine->file);
    }
}

} // namespace
} // namespace tolvex
