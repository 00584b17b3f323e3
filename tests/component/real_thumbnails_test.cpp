// The previews of real camera files (image data cut away) through LoadThumbnail: where exiftool extracted the
// same embedded preview, the frame must hold exactly its pixels; every other file ends with one of the
// thumbnail codes. Skips when the sample folder is absent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "component/tolvex3_object.h"
#include "tests/platform/imaging/reference_pictures.h"
#include "tests/support/com_host.h"
#include "tests/support/frame_host.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Binary mode keeps newline bytes as they are, and the empty braces build the end-of-stream
// iterator. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The two named files must be present once the folder is: a missing one fails the test instead of
// skipping it.
TEST(RealThumbnails, MatchThePreviewsExiftoolExtracted) {
    const std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no sample folder at " << folder;
    test::apartment apartment;
    // Delivery creates its frame through a registered COM class; with none registered it ends with
    // REGDB_E_CLASSNOTREG.
    test::in_process_frames frames;
    com_ptr<ITolvex3Thumbnail> thumbnail;
    ASSERT_EQ(CTolvex3::create(nullptr, IID_ITolvex3Thumbnail, thumbnail.put_void()), S_OK);
    for (const char* name : {"Panasonic.rw2", "SigmaDP2.x3f"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        unique_bstr file(std::u16string(path.begin(), path.end()).c_str());
        com_ptr<IUnknown> delivered;
        ASSERT_EQ(thumbnail->LoadThumbnail(file.get(), delivered.put()), S_OK);
        com_ptr<IUncompressedFrame> frame;
        // LoadThumbnail hands out a plain IUnknown, so the frame interface has to be asked for.
        ASSERT_EQ(delivered.query(IID_IUncompressedFrame, frame), S_OK);
        // Neither file records an orientation, so the frame is the preview upside down.
        test::picture expected =
            test::turned(test::reference_decode(read_all(folder / (std::string(name) + ".preview.jpg"))),
                         imaging::rotate_flip::mirror_vertical);
        ULONG width = 0, height = 0, size = 0;
        BYTE* buffer = nullptr;
        frame->get_Width(&width);
        frame->get_Height(&height);
        frame->get_Buffer(&buffer);
        frame->get_BufferSize(&size);
        EXPECT_EQ(width, static_cast<ULONG>(expected.width));
        EXPECT_EQ(height, static_cast<ULONG>(expected.height));
        // Four bytes per pixel, without row padding. This has to stop the test on a mismatch,
        // since memcmp reads that many bytes from both sides.
        ASSERT_EQ(size, expected.pixels.size() * 4);
        EXPECT_EQ(std::memcmp(buffer, expected.pixels.data(), size), 0);
    }
}

// Walks the whole folder with one object and checks only the result code and the out pointer, not
// the pixels.
TEST(RealThumbnails, EveryFileEndsWithAThumbnailCode) {
    const std::filesystem::path folder = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no sample folder at " << folder;
    test::apartment apartment;
    test::in_process_frames frames;
    com_ptr<ITolvex3Thumbnail> thumbnail;
    ASSERT_EQ(CTolvex3::create(nullptr, IID_ITolvex3Thumbnail, thumbnail.put_void()), S_OK);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".json") || name.ends_with(".preview.jpg"))
            continue;
        SCOPED_TRACE(name);
        const std::string path = entry.path().string();
        unique_bstr file(std::u16string(path.begin(), path.end()).c_str());
        // A raw pointer set to null for each file, so that the check below can tell whether a
        // frame came back.
        IUnknown* frame = nullptr;
        const uint32_t code = static_cast<uint32_t>(thumbnail->LoadThumbnail(file.get(), &frame));
        // The range starts one code later than the one accepted from OpenFile: 0x80040301 is no
        // valid answer here.
        EXPECT_TRUE(code == 0 || (code >= 0x80040302u && code <= 0x8004030Du)) << std::hex << code;
        // Success and a frame go together: a failure that hands out a frame is as wrong as a
        // success without one.
        EXPECT_EQ(code == 0, frame != nullptr);
        // The caller owns the delivered reference, and no com_ptr holds it here.
        if (frame)
            frame->Release();
    }
}

} // namespace
} // namespace tolvex
