// The processor's translations: UTF-16 paths the session cannot take, the result codes of the session's
// statuses, the settings an open rewrites, and the thumbnail copies it hands out.
#include "component/processor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/memory.h"
#include "settings/raw_settings.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"
#include "tests/support/scratch_folder.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

// The path goes over as pointer and length, not as a terminated string, so a NUL or a lone
// surrogate inside it reaches the processor.
HRESULT open(CRawProcessor& p, const std::u16string& path) {
    return p.open_and_identify(path.data(), path.size());
}

// Widens byte by byte, which gives correct UTF-16 for ASCII paths only.
std::u16string wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

TEST(Processor, FailedOpensReportTheComponentsCodes) {
    test::scratch_folder scratch;
    test::write_file(scratch.file("photo.jpg"), test::exif_jpeg_file("Canon", "Canon PowerShot A1"));
    // The text starts with JPEG marker bytes but names no maker, so it must end as an unsupported
    // format, while the JPEG with a maker and model gets as far as "cannot decode".
    std::ofstream(scratch.file("notes.txt")) << "\xFF\xD8\xFF\xE0 no camera named here";
    const char16_t unpaired[] = {u'/', 0xD800, u'x'};
    // The table builds this path with an explicit length of 3; from the pointer alone the string
    // would end after the slash and the case would test nothing.
    const char16_t with_nul[] = {u'/', 0, u't'};
    struct case_ {
        const char* what;
        std::u16string path;
        HRESULT expected;
    } cases[] = {
        {"missing file", wide(scratch.file("missing.cr2")), TOLVEX_E_OPEN_FILE},
        {"unpaired surrogate", std::u16string(unpaired, 3), TOLVEX_E_OPEN_FILE},
        {"embedded NUL", std::u16string(with_nul, 3), TOLVEX_E_OPEN_FILE},
        {"a file naming no maker", wide(scratch.file("notes.txt")), TOLVEX_E_UNSUPPORTED_FORMAT},
        {"a photograph", wide(scratch.file("photo.jpg")), TOLVEX_E_CANNOT_DECODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new processor for each case, so that is_open() speaks of this open alone.
        CRawProcessor p;
        EXPECT_EQ(open(p, c.path), c.expected);
        EXPECT_FALSE(p.file.is_open());
    }
    CRawProcessor p;
    EXPECT_EQ(p.open_and_identify(nullptr, 0), TOLVEX_E_OPEN_FILE);
    // Without the injected failure this file gives TOLVEX_E_CANNOT_DECODE, as in the table. EXPECT
    // rather than ASSERT lets the reset below run even when the check fails.
    inject_allocation_failure(1);
    EXPECT_EQ(open(p, wide(scratch.file("photo.jpg"))), E_OUTOFMEMORY);
    inject_allocation_failure(0);
}

TEST(Processor, AnOpenRewritesTheFileDerivedSettings) {
    test::scratch_folder scratch;
    test::write_file(scratch.file("scene.dng"), test::scene_dng({.width = 64, .height = 48}));
    CRawProcessor p;
    ASSERT_EQ(open(p, wide(scratch.file("scene.dng"))), S_OK);
    // The refusal must leave the open file usable, since the same processor decodes it three lines
    // further on.
    EXPECT_EQ(p.decode_and_prepare(nullptr), E_POINTER);
    CRawSettings settings;
    settings.camera_wb_use = true;
    ASSERT_EQ(p.decode_and_prepare(&settings), S_OK);
    CRawSettings expected;
    expected.camera_wb_use = true;
    // The whole structure is compared, so the open may change what apply_file_defaults sets and
    // nothing else; camera_wb_use has to stay as the caller set it.
    expected.apply_file_defaults({64,
                                  48,
                                  static_cast<int32_t>(p.file.summary().assembled_black),
                                  static_cast<int32_t>(p.file.summary().assembled_white),
                                  {p.file.summary().default_multipliers[0], p.file.summary().default_multipliers[1],
                                   p.file.summary().default_multipliers[2], p.file.summary().default_multipliers[3]},
                                  p.file.summary().temperature,
                                  p.file.summary().green});
    EXPECT_EQ(settings, expected);
}

TEST(Processor, HandsOutThumbnailCopiesTheCallerOwns) {
    CRawProcessor p;
    owned_buffer<uint8_t[]> bytes;
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int32_t size = -1;
    EXPECT_EQ(p.copy_thumbnail_bytes(nullptr, &size), E_POINTER);
    EXPECT_EQ(p.copy_thumbnail_bytes(&bytes, nullptr), E_POINTER);
    EXPECT_EQ(p.copy_thumbnail_bytes(&bytes, &size), S_FALSE);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(size, 0);

    test::scratch_folder scratch;
    test::write_file(scratch.file("scene.dng"), test::scene_dng({.width = 64, .height = 48, .thumbnail_width = 32}));
    ASSERT_EQ(open(p, wide(scratch.file("scene.dng"))), S_OK);
    const stored_thumbnail stored = p.file.thumbnail();
    ASSERT_TRUE(stored.bytes);
    ASSERT_EQ(p.copy_thumbnail_bytes(&bytes, &size), S_OK);
    EXPECT_EQ(size, static_cast<int32_t>(stored.size));
    // A different address with equal contents shows a copy, not a pointer into the processor's own
    // data.
    EXPECT_NE(bytes.get(), stored.bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.get(), bytes.get() + size),
              std::vector<uint8_t>(stored.bytes, stored.bytes + stored.size));

    // The buffer still holds the copy made above, so a failed copy must also empty it and zero the
    // size. The shortage is reported as S_FALSE, the same answer as for no thumbnail.
    inject_allocation_failure(1);
    EXPECT_EQ(p.copy_thumbnail_bytes(&bytes, &size), S_FALSE);
    inject_allocation_failure(0);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(size, 0);
}

} // namespace
} // namespace tolvex
