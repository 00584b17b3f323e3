// The metadata interface over builder-made files: the directories the parsers entered, each with the tag that
// led there, the base its offsets count from and where it starts; the list's life across other calls.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "component/tolvex3_object.h"
#include "tests/support/camera_files.h"
#include "tests/support/com_host.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::tiff_ifd;
using tolvex3::com_ptr;
using tolvex3::unique_bstr;
using record = std::tuple<USHORT, ULONG, ULONG>;

struct metadata_host {
    test::apartment apartment;
    test::temporary_registry scratch;
    com_ptr<ITolvex3> object;
    com_ptr<ITolvex3Metadata> metadata;

    metadata_host() {
        EXPECT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
        object.query(IID_ITolvex3Metadata, metadata);
    }
    unique_bstr file(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = scratch.folder() + "/" + name;
        test::write_file(path, bytes);
        return unique_bstr(std::u16string(path.begin(), path.end()).c_str());
    }
    // (tag, base, offset) of every record, by index.
    std::vector<record> listed() {
        ULONG count = 0;
        EXPECT_EQ(metadata->IFDCount(0, &count), S_OK);
        std::vector<record> out;
        for (ULONG i = 0; i < count; ++i) {
            USHORT tag = 0;
            ULONG offset = 0, base = 0;
            EXPECT_EQ(metadata->IFDTag(i, &tag), S_OK);
            EXPECT_EQ(metadata->BaseOffset(i, &base), S_OK);
            EXPECT_EQ(metadata->IFDOffset(i, &offset), S_OK);
            out.emplace_back(tag, base, offset);
        }
        return out;
    }
};

// A big-endian NEF: IFD0 with the names, its EXIF directory at 0x400 holding a Nikon maker note at 0x800
// whose tag 0x11 points to a preview directory, then two SubIFDs at 0x1000 (a small picture, the raw frame).
std::vector<uint8_t> nef_with_exif_note_and_sub_ifds() {
    tiff_ifd preview;
    preview.add_image(16, 12, 8, 3, 6);
    tiff_ifd note;
    note.add(0x0002, test::tiff_short, {0, 200}).add_directories(0x11, {preview});
    tiff_ifd exif;
    exif.add_reals(33434, test::tiff_rational, {1.0 / 60}).add_maker_note(test::nikon_maker_note(note)).at(0x800);
    tiff_ifd small;
    small.add_image(32, 24, 8, 3, 6);
    tiff_ifd raw;
    raw.add_image(64, 48, 12, 1, 34713).add_strip(std::vector<uint8_t>(64 * 48 * 2, 0x11));
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D70");
    first.add_directories(34665, {exif}).at(0x400).add_directories(330, {small, raw}).at(0x1000);
    return test::tiff_file(first, test::endian::big);
}

TEST(MetadataInterface, ListsEveryDirectoryInTheOrderItWasEntered) {
    metadata_host host;
    unique_bstr path = host.file("notes.nef", nef_with_exif_note_and_sub_ifds());
    ASSERT_EQ(host.metadata->GetMetaData(path.get()), S_OK);
    // The note's own TIFF header sits after "Nikon\0" and its version, 10 bytes into the note; the preview
    // directory follows the note's directory of two entries (8 + 2 + 2 x 12 + 4 bytes after that header). The
    // second SubIFD follows the first, six entries and three bits-per-sample words (2 + 72 + 4 + 6 bytes).
    const std::vector<record> expected = {
        {0, 0, 8},        {34665, 0, 0x400},     {37500, 0, 0x800}, {1, 0x80A, 0x80A + 38},
        {330, 0, 0x1000}, {330, 0, 0x1000 + 84},
    };
    EXPECT_EQ(host.listed(), expected);
    auto* self = static_cast<CTolvex3*>(host.object.get());
    EXPECT_FALSE(self->processor.file.engine());

    USHORT tag = 0;
    ULONG offset = 1;
    EXPECT_EQ(host.metadata->IFDTag(6, &tag), E_INVALIDARG);
    EXPECT_EQ(tag, 0xFFFF);
    EXPECT_EQ(host.metadata->IFDOffset(6, &offset), E_INVALIDARG);
    EXPECT_EQ(offset, 0u);
    ULONG flags = 0;
    EXPECT_EQ(host.metadata->GetFlags(0, &flags), S_FALSE);
    EXPECT_EQ(flags, 0x4949u);
}

TEST(MetadataInterface, TheListChangesOnlyThroughItsOwnCalls) {
    metadata_host host;
    unique_bstr notes = host.file("notes.nef", nef_with_exif_note_and_sub_ifds());
    unique_bstr plain = host.file("plain.nef", test::nef_file());
    unique_bstr sized = host.file("by_size.raw", std::vector<uint8_t>(460800, 0));
    unique_bstr photo = host.file("photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xD9});

    ASSERT_EQ(host.metadata->GetMetaData(notes.get()), S_OK);
    ASSERT_EQ(host.object->OpenFile(plain.get()), S_OK);
    EXPECT_EQ(host.listed().size(), 6u);
    host.object->CloseFile();
    EXPECT_EQ(host.listed().size(), 6u);

    // The metadata call closes what OpenFile opened.
    ASSERT_EQ(host.object->OpenFile(plain.get()), S_OK);
    ASSERT_EQ(host.metadata->GetMetaData(plain.get()), S_OK);
    const std::vector<record> listed = host.listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], record(0, 0, 8));
    EXPECT_EQ(std::get<0>(listed[1]), 330);
    IUnknown* frame = nullptr;
    EXPECT_EQ(host.object->GetPreviewImage(&frame), TOLVEX_E_FILE_NOT_OPENED);

    // A camera known by its file size has no directories; a picture of no camera fails its open.
    EXPECT_EQ(host.metadata->GetMetaData(sized.get()), S_FALSE);
    EXPECT_TRUE(host.listed().empty());
    ASSERT_EQ(host.metadata->GetMetaData(notes.get()), S_OK);
    EXPECT_EQ(host.metadata->GetMetaData(photo.get()), TOLVEX_E_UNSUPPORTED_FORMAT);
    EXPECT_TRUE(host.listed().empty());
}

} // namespace
} // namespace tolvex
