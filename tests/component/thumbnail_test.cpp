// Thumbnail delivery: P6 and JPEG previews into host frames in every orientation with their exact bytes
// (JPEG pixels against libjpeg-turbo's own decode, turned here), every result code, and the whole paths
// through GetThumbnailImage and LoadThumbnail over builder-made camera files.
#include "component/thumbnail_delivery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "component/tolvex3_object.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/platform/imaging/reference_pictures.h"
#include "tests/support/camera_files.h"
#include "tests/support/com_host.h"
#include "tests/support/faulty_frames.h"
#include "tests/support/frame_host.h"
#include "tests/support/jpeg_encoder.h"
#include "tests/support/thumbnail_files.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

using test::picture;
using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Everything a delivered frame tells its host.
struct delivered_frame {
    ULONG color_space = 0, width = 0, height = 0, aspect_x = 0, aspect_y = 0;
    // The mode starts at -1 because 0 is the value expected of a frame; a getter that writes
    // nothing is then noticed.
    LONG mode = -1, stride = 0;
    bool plane_at_buffer = false;
    std::vector<uint8_t> bytes;
};

// Copies everything out, so the result stays valid after the frame is released. The query is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value; on failure
// the defaults go back and the caller's comparison fails instead of a null pointer being used.
delivered_frame read_frame(IUnknown* unknown) {
    delivered_frame d;
    com_ptr<IUncompressedFrame> frame;
    EXPECT_EQ(unknown->QueryInterface(IID_IUncompressedFrame, frame.put_void()), S_OK);
    if (!frame)
        return d;
    frame->get_ColorSpace(&d.color_space);
    frame->get_Width(&d.width);
    frame->get_Height(&d.height);
    frame->get_AspectRatioX(&d.aspect_x);
    frame->get_AspectRatioY(&d.aspect_y);
    frame->get_Mode(&d.mode);
    frame->get_Stride(0, &d.stride);
    BYTE *buffer = nullptr, *plane = nullptr;
    ULONG size = 0;
    frame->get_Buffer(&buffer);
    frame->get_BufferSize(&size);
    frame->get_Plane(0, &plane);
    d.plane_at_buffer = plane == buffer;
    d.bytes.assign(buffer, buffer + size);
    return d;
}

// The frame a delivery of this picture must give: its layout and its pixels as bytes.
void expect_frame(const delivered_frame& d, ULONG color_space, const picture& p) {
    EXPECT_EQ(d.color_space, color_space);
    EXPECT_EQ(d.width, static_cast<ULONG>(p.width));
    EXPECT_EQ(d.height, static_cast<ULONG>(p.height));
    // The aspect ratio is the size itself, not reduced: a 4 x 2 picture reports 4 to 2, not 2 to
    // 1.
    EXPECT_EQ(d.aspect_x, d.width);
    EXPECT_EQ(d.aspect_y, d.height);
    EXPECT_EQ(d.mode, 0);
    // Rows are packed at four bytes a pixel, so a width of 13 gives 52. The stride stays positive
    // for bottom-up frames too; only the colour space tells the row order.
    EXPECT_EQ(d.stride, p.width * 4);
    EXPECT_TRUE(d.plane_at_buffer);
    std::vector<uint8_t> bytes;
    for (const auto& pixel : p.pixels)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    // Comparing whole vectors also checks the buffer's length, so padding after the last row would
    // fail.
    EXPECT_EQ(d.bytes, bytes);
}

std::vector<uint8_t> ppm(const std::string& header, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

// count pixels, pixel n being (red n, green 100 + n, blue 200 + n).
std::vector<uint8_t> numbered_rgb(int count) {
    // Blue reaches 255 at pixel 55 and would wrap after that. The tests here use at most 8 pixels,
    // so each pixel differs from the others in all three channels.
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(count));
    for (size_t n = 0; n < rgb.size() / 3; ++n) {
        rgb[3 * n] = static_cast<uint8_t>(n);
        rgb[3 * n + 1] = static_cast<uint8_t>(100 + n);
        rgb[3 * n + 2] = static_cast<uint8_t>(200 + n);
    }
    return rgb;
}

// A picture of w x h whose pixels are the numbered source pixels in the given order.
picture numbered_picture(int w, int h, const std::vector<int>& sources) {
    // Pixels are held as blue, green, red, alpha, the reverse of the source order: source pixel 3,
    // stored as 3, 103, 203, becomes {203, 103, 3, 255}.
    picture p{w, h, {}};
    for (int n : sources)
        p.pixels.push_back(
            {static_cast<uint8_t>(200 + n), static_cast<uint8_t>(100 + n), static_cast<uint8_t>(n), 255});
    return p;
}

TEST(PpmThumbnail, IsDeliveredInEveryOrientation) {
    test::apartment apartment;
    test::in_process_frames frames;
    // The stored rows are 0 1 2 3 and 4 5 6 7. Only codes 5 and 6 turn a P6 picture, swapping its
    // sides to 2 x 4; codes 1, 2 and 3, which mirror or rotate a JPEG, leave it as stored.
    const std::vector<uint8_t> bytes = ppm("P6\n4 2\n255\n", numbered_rgb(8));
    const std::vector<int> stored = {0, 1, 2, 3, 4, 5, 6, 7};
    struct case_ {
        int32_t orientation;
        picture expected;
    } cases[] = {
        {0, numbered_picture(4, 2, stored)},
        {1, numbered_picture(4, 2, stored)},
        {2, numbered_picture(4, 2, stored)},
        {3, numbered_picture(4, 2, stored)},
        {4, numbered_picture(4, 2, stored)},
        // A quarter counter-clockwise: the last source column becomes the top row.
        {5, numbered_picture(2, 4, {3, 7, 2, 6, 1, 5, 0, 4})},
        // A quarter clockwise: the top row holds source column 0 read from the bottom row upwards.
        {6, numbered_picture(2, 4, {4, 0, 5, 1, 6, 2, 7, 3})},
        {7, numbered_picture(4, 2, stored)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        com_ptr<IUnknown> frame;
        ASSERT_EQ(deliver_ppm_thumbnail(bytes.data(), static_cast<int32_t>(bytes.size()), c.orientation, frame.put()),
                  S_OK);
        expect_frame(read_frame(frame.get()), FRAME_COLORSPACE_BGRA32, c.expected);
    }
}

// The pixel start follows from the parsed numbers, not from where the header text really ends. For
// 3 x 1 the canonical header is 3 + 4 + 4 = 11 bytes. With "03" the text takes 12, so reading at
// 11 gives newline, 0, 100 as the first red, green and blue, then 200, 1, 101, and the last pixel
// byte is left over.
TEST(PpmThumbnail, ReadsThePixelsWhereTheCanonicalHeaderWouldEnd) {
    test::apartment apartment;
    test::in_process_frames frames;
    const std::vector<uint8_t> rgb = numbered_rgb(3);
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
        picture expected;
    } cases[] = {
        {"spaces for newlines, same length", ppm("P6 3 1 255 ", rgb), numbered_picture(3, 1, {0, 1, 2})},
        {"trailing bytes are ignored", ppm("P6\n3 1\n255\n", numbered_rgb(5)), numbered_picture(3, 1, {0, 1, 2})},
        // One byte longer than canonical: the pixels are read one byte early, starting at the last newline.
        {"a longer header", ppm("P6\n03 1\n255\n", rgb),
         picture{3, 1, {{100, 0, '\n', 255}, {101, 1, 200, 255}, {102, 2, 201, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        com_ptr<IUnknown> frame;
        ASSERT_EQ(deliver_ppm_thumbnail(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0, frame.put()), S_OK);
        expect_frame(read_frame(frame.get()), FRAME_COLORSPACE_BGRA32, c.expected);
    }
}

TEST(PpmThumbnail, RefusesWhatIsNoEightBitP6Image) {
    test::apartment apartment;
    test::in_process_frames frames;
    // These 24 bytes are just what a 4 x 2 image needs, so the cases that use them with that size
    // cannot be refused for lack of data.
    const std::vector<uint8_t> rgb = numbered_rgb(8);
    // Several sizes are picked to pass a careless check. -4 times -2 is 8, the right pixel count,
    // so each side's sign matters. 4294967300 is 2^32 + 4 and would become a width of 4 if cut to
    // 32 bits. 65536 x 65536 is 2^32 and would wrap to 0 pixels. The 48 bytes of the sixteen-bit
    // case are the full 4 x 2 x 6, leaving the maximum value as the ground for refusal, and 23
    // bytes are one short of 24.
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than any header", ppm("P6\n1 1\n255", {})},
        {"another magic", ppm("P5\n4 2\n255\n", rgb)},
        {"sixteen-bit samples", ppm("P6\n4 2\n65535\n", std::vector<uint8_t>(48, 1))},
        {"a missing field", ppm("P6\n4 2\nxyz\n", rgb)},
        {"too few pixel bytes", ppm("P6\n4 2\n255\n", std::vector<uint8_t>(23, 1))},
        {"a negative size", ppm("P6\n-4 -2\n255\n", rgb)},
        {"no width", ppm("P6\n0 2\n255\n", rgb)},
        {"no height", ppm("P6\n4 0\n255\n", rgb)},
        {"a size beyond 32 bits", ppm("P6\n4294967300 1\n255\n", rgb)},
        {"a size whose pixels overflow 32 bits", ppm("P6\n65536 65536\n255\n", rgb)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IUnknown* frame = nullptr;
        EXPECT_EQ(deliver_ppm_thumbnail(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0, &frame),
                  TOLVEX_E_UNSUPPORTED_THUMB);
        EXPECT_EQ(frame, nullptr);
    }
    // With a valid image the missing out pointer is the one thing left to refuse.
    const std::vector<uint8_t> good = ppm("P6\n4 2\n255\n", rgb);
    EXPECT_EQ(deliver_ppm_thumbnail(good.data(), static_cast<int32_t>(good.size()), 0, nullptr), E_POINTER);
    IUnknown* frame = nullptr;
    // Absent data has a code of its own, distinct from data that is present but is no P6 image.
    EXPECT_EQ(deliver_ppm_thumbnail(nullptr, 0, 0, &frame), TOLVEX_E_LOAD_THUMBNAIL);
}

// The orientation as a JPEG delivery applies it, then the upside-down row order of its colour space.
picture jpeg_frame_of(const picture& stored, int32_t orientation) {
    using imaging::rotate_flip;
    // Codes 0, 4 and 7 match no case and keep the stored picture, so only the final flip applies
    // to them.
    picture p = stored;
    switch (orientation) {
    case 1:
        p = test::turned(p, rotate_flip::mirror_horizontal);
        break;
    case 2:
        p = test::turned(p, rotate_flip::mirror_vertical);
        break;
    case 3:
        p = test::turned(p, rotate_flip::rotate_180);
        break;
    case 5:
        p = test::turned(p, rotate_flip::rotate_270);
        break;
    case 6:
        p = test::turned(p, rotate_flip::rotate_90);
        break;
    }
    // The flip has to come after the turn. Flipping first and then rotating by 90 degrees equals
    // rotating by 270 and then flipping, so the other order would exchange codes 5 and 6. For code
    // 2 the two vertical mirrors cancel and the frame holds the rows as stored.
    return test::turned(p, rotate_flip::mirror_vertical);
}

std::vector<uint8_t> distinct_jpeg(int w, int h, test::jpeg_layout layout, bool progressive = false) {
    return test::encode_jpeg(test::distinct_pixels(w, h, test::jpeg_layout_channels(layout)), w, h, layout,
                             progressive);
}

TEST(JpegThumbnail, IsDeliveredInEveryOrientationAndLayout) {
    test::apartment apartment;
    test::in_process_frames frames;
    // No side is a multiple of the 8-pixel JPEG block, so partly filled blocks are decoded in each
    // layout, and no picture is square, so a missed swap of width and height shows.
    struct layout_case {
        const char* what;
        std::vector<uint8_t> jpeg;
    } layouts[] = {
        {"colour", distinct_jpeg(13, 7, test::jpeg_layout::colour)},
        {"colour progressive", distinct_jpeg(9, 20, test::jpeg_layout::colour, true)},
        {"grey", distinct_jpeg(11, 5, test::jpeg_layout::grey)},
        {"CMYK", distinct_jpeg(6, 10, test::jpeg_layout::cmyk)},
    };
    for (const auto& l : layouts) {
        // JPEG is lossy, so the expected pixels come from a decode of the same bytes and not from
        // the pixels given to the encoder.
        const picture stored = test::reference_decode(l.jpeg);
        for (int32_t orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << l.what << ", orientation " << orientation);
            com_ptr<IUnknown> frame;
            ASSERT_EQ(
                deliver_jpeg_thumbnail(l.jpeg.data(), static_cast<int32_t>(l.jpeg.size()), orientation, frame.put()),
                S_OK);
            expect_frame(read_frame(frame.get()), FRAME_COLORSPACE_BGRA32_BOTTOM_UP,
                         jpeg_frame_of(stored, orientation));
        }
    }
}

TEST(ThumbnailDelivery, AnswersEveryFailureWithItsCode) {
    test::apartment apartment;
    // Has to be in place before the first delivery: the REGDB_E_CLASSNOTREG check depends on no
    // frame class being found. The working frames are therefore set up only after the loop.
    test::temporary_registry no_frame_class_registered;
    const std::vector<uint8_t> ppm_bytes = ppm("P6\n4 2\n255\n", numbered_rgb(8));
    const std::vector<uint8_t> jpeg = distinct_jpeg(8, 8, test::jpeg_layout::colour);
    // Begins with the JPEG start marker and goes on as plain text, so it is present and non-empty
    // and fails only in the decoder.
    const std::vector<uint8_t> not_jpeg = {0xFF, 0xD8, 'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
    auto ppm_delivery = [&](IUnknown** out) {
        return deliver_ppm_thumbnail(ppm_bytes.data(), static_cast<int32_t>(ppm_bytes.size()), 6, out);
    };
    auto jpeg_delivery = [&](IUnknown** out) {
        return deliver_jpeg_thumbnail(jpeg.data(), static_cast<int32_t>(jpeg.size()), 6, out);
    };
    // The two lambdas have different types, and the list needs a single one, hence the
    // std::function wrappers.
    for (auto deliver :
         {std::function<HRESULT(IUnknown**)>(ppm_delivery), std::function<HRESULT(IUnknown**)>(jpeg_delivery)}) {
        IUnknown* frame = nullptr;
        EXPECT_EQ(deliver(&frame), REGDB_E_CLASSNOTREG) << "no frame component";
        {
            // Each faulty host lives only for its own block, so the two faults are tested one at a
            // time.
            test::faulty_frames host(test::frame_fault::allocation_fails);
            EXPECT_EQ(deliver(&frame), E_OUTOFMEMORY) << "the frame's buffer cannot be had";
        }
        {
            test::faulty_frames host(test::frame_fault::buffer_four_bytes_longer);
            EXPECT_EQ(deliver(&frame), TOLVEX_E_MEMORY_MANIPULATION) << "the frame's buffer has another size";
        }
        // One pointer serves all three failures above, so this shows that none of them left a
        // frame behind.
        EXPECT_EQ(frame, nullptr);
        EXPECT_EQ(deliver(nullptr), E_POINTER);
    }
    // With working frames available, the failures below can come only from the JPEG data.
    test::in_process_frames frames;
    IUnknown* frame = nullptr;
    EXPECT_EQ(deliver_jpeg_thumbnail(not_jpeg.data(), static_cast<int32_t>(not_jpeg.size()), 0, &frame),
              TOLVEX_E_DECODE_THUMBNAIL);
    // Either a zero size or a null pointer is enough to count as no thumbnail; the decoder's own
    // code is not used for them.
    EXPECT_EQ(deliver_jpeg_thumbnail(jpeg.data(), 0, 0, &frame), TOLVEX_E_LOAD_THUMBNAIL);
    EXPECT_EQ(deliver_jpeg_thumbnail(nullptr, 10, 0, &frame), TOLVEX_E_LOAD_THUMBNAIL);
    EXPECT_EQ(frame, nullptr);
}

// A component with frames served in this process, and files written to a scratch folder.
struct thumbnail_host {
    // Members are destroyed in reverse order, so the interface pointers are released before the
    // frames, the registry and the apartment go. Keep the apartment first and the pointers after
    // the three hosts.
    test::apartment apartment;
    test::temporary_registry scratch;
    test::in_process_frames frames;
    com_ptr<ITolvex3> object;
    com_ptr<ITolvex3Thumbnail> thumbnail;
    // Not owned: it points into the object held above and is valid only as long as that is.
    CTolvex3* component = nullptr;

    thumbnail_host() {
        EXPECT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
        object.query(IID_ITolvex3Thumbnail, thumbnail);
        // Reaches behind the interface so that tests can look at the processor's state, which the
        // interface does not show.
        component = static_cast<CTolvex3*>(object.get());
    }
    // The result owns its string; callers keep it in a variable while they pass get() on.
    unique_bstr file(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = scratch.folder() + "/" + name;
        test::write_file(path, bytes);
        return unique_bstr(std::u16string(path.begin(), path.end()).c_str());
    }
};

TEST(LoadThumbnail, DeliversTheJpegPreviewInTheFilesOrientation) {
    thumbnail_host host;
    const std::vector<uint8_t> jpeg = distinct_jpeg(13, 7, test::jpeg_layout::colour);
    const picture stored = test::reference_decode(jpeg);
    // The orientation tag's values as the flip codes 0 ... 7 they stand for.
    const uint16_t tag_of_flip[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    // Tag 8 sits at index 5 and tag 6 at index 6, the two quarter turns, which make a 7 x 13 frame
    // of the 13 x 7 preview. Tags 5 and 7, at indices 4 and 7, are delivered without a turn.
    for (int32_t flip = 0; flip < 8; ++flip) {
        SCOPED_TRACE(flip);
        unique_bstr path = host.file("preview.nef", test::nef_with_preview(jpeg, 13, 7, tag_of_flip[flip]));
        com_ptr<IUnknown> frame;
        ASSERT_EQ(host.thumbnail->LoadThumbnail(path.get(), frame.put()), S_OK);
        expect_frame(read_frame(frame.get()), FRAME_COLORSPACE_BGRA32_BOTTOM_UP, jpeg_frame_of(stored, flip));
        // LoadThumbnail opens and closes the file within the one call, so neither the engine nor
        // the stored preview remains, while the frame it returned can still be read.
        EXPECT_FALSE(host.component->processor.file.engine());
        EXPECT_FALSE(host.component->processor.file.thumbnail().bytes);
    }
}

TEST(LoadThumbnail, DeliversSinarAndRolleiPreviewsAsStored) {
    thumbnail_host host;
    // The Rollei samples pack 5, 6 and 5 bits, with the top five going to blue. Full values are
    // shifted up, not stretched to 255: 31 becomes 31 x 8 = 0xF8 and 63 becomes 63 x 4 = 0xFC.
    // Both formats arrive in the top-down colour space, unlike the JPEG previews.
    struct case_ {
        const char* what;
        std::vector<uint8_t> file;
        picture expected;
    } cases[] = {
        {"Sinar IA", test::sinar_with_preview(numbered_rgb(8), 4, 2), numbered_picture(4, 2, {0, 1, 2, 3, 4, 5, 6, 7})},
        {"Rollei", test::rollei_with_preview({0xF800, 0x001F, 0x07E0}, 3, 1),
         picture{3, 1, {{0xF8, 0, 0, 255}, {0, 0, 0xF8, 255}, {0, 0xFC, 0, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unique_bstr path = host.file("preview.raw", c.file);
        com_ptr<IUnknown> frame;
        ASSERT_EQ(host.thumbnail->LoadThumbnail(path.get(), frame.put()), S_OK);
        expect_frame(read_frame(frame.get()), FRAME_COLORSPACE_BGRA32, c.expected);
        EXPECT_FALSE(host.component->processor.file.engine());
    }
}

TEST(LoadThumbnail, LeavesTheComponentClosedWhateverItFinds) {
    thumbnail_host host;
    const std::vector<uint8_t> jpeg = distinct_jpeg(13, 7, test::jpeg_layout::colour);
    unique_bstr open = host.file("open.nef", test::nef_file());
    unique_bstr without_preview = host.file("plain.nef", test::nef_file());
    unique_bstr raw_sample_preview =
        host.file("samples.nef", test::nef_with_preview(std::vector<uint8_t>(13 * 7 * 6, 9), 13, 7, 1, true));
    unique_bstr not_a_camera_file = host.file("photo.jpg", jpeg);
    struct case_ {
        const char* what;
        BSTR path;
        HRESULT expected;
    } cases[] = {
        {"no preview", without_preview.get(), TOLVEX_E_LOAD_THUMBNAIL},
        {"a preview of raw samples is not extracted", raw_sample_preview.get(), TOLVEX_E_LOAD_THUMBNAIL},
        {"not a camera file", not_a_camera_file.get(), TOLVEX_E_UNSUPPORTED_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file is opened before each case, so the checks below show that a failed LoadThumbnail
        // also closes what was open before it.
        ASSERT_EQ(host.object->OpenFile(open.get()), S_OK);
        IUnknown* frame = nullptr;
        EXPECT_EQ(host.thumbnail->LoadThumbnail(c.path, &frame), c.expected);
        EXPECT_EQ(frame, nullptr);
        EXPECT_FALSE(host.component->processor.file.engine());
        // The same state seen through the public interface: with the earlier file gone, a preview
        // request answers that no file is open.
        EXPECT_EQ(host.object->GetPreviewImage(&frame), TOLVEX_E_FILE_NOT_OPENED);
    }
    // Only the open's failure carries error info.
    SetErrorInfo(0, nullptr);
    IUnknown* frame = nullptr;
    EXPECT_EQ(host.thumbnail->LoadThumbnail(not_a_camera_file.get(), &frame), TOLVEX_E_UNSUPPORTED_FORMAT);
    com_ptr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object. That is why the S_FALSE at the end
    // proves that the missing preview set none, and not merely that the old one was read.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    GUID iid{};
    info->GetGUID(&iid);
    // The error names the thumbnail interface, through which the call came, although the failure
    // was in opening the file.
    EXPECT_EQ(iid, IID_ITolvex3Thumbnail);
    EXPECT_EQ(host.thumbnail->LoadThumbnail(without_preview.get(), &frame), TOLVEX_E_LOAD_THUMBNAIL);
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
}

TEST(GetThumbnailImage, DeliversTheOpenFilesPreviewUntilItIsClosed) {
    thumbnail_host host;
    const std::vector<uint8_t> jpeg = distinct_jpeg(13, 7, test::jpeg_layout::grey);
    // Tag value 6 is also flip code 6, a quarter turn clockwise, so the 13 x 7 preview gives a 7 x
    // 13 frame.
    unique_bstr path = host.file("preview.nef", test::nef_with_preview(jpeg, 13, 7, 6));
    ASSERT_EQ(host.object->OpenFile(path.get()), S_OK);
    com_ptr<IUnknown> frame;
    ASSERT_EQ(host.object->GetThumbnailImage(frame.put()), S_OK);
    // Portrait: the frame's size is the stored preview's turned.
    expect_frame(read_frame(frame.get()), FRAME_COLORSPACE_BGRA32_BOTTOM_UP,
                 jpeg_frame_of(test::reference_decode(jpeg), 6));
    // Delivery works on a copy: a second one gives the same frame.
    com_ptr<IUnknown> again;
    ASSERT_EQ(host.object->GetThumbnailImage(again.put()), S_OK);
    EXPECT_EQ(read_frame(again.get()).bytes, read_frame(frame.get()).bytes);

    host.object->CloseFile();
    // A made-up non-null value, never dereferenced, so that the null found afterwards proves the
    // failing call cleared the out pointer.
    IUnknown* none = reinterpret_cast<IUnknown*>(0x10);
    EXPECT_EQ(host.object->GetThumbnailImage(&none), TOLVEX_E_LOAD_THUMBNAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(host.object->GetThumbnailImage(nullptr), E_POINTER);
}

TEST(ThumbnailExtractionStep, KeepsTheFilePositionIdentificationLeft) {
    thumbnail_host host;
    const std::vector<uint8_t> file = test::nef_with_preview(distinct_jpeg(13, 7, test::jpeg_layout::colour), 13, 7, 1);
    unique_bstr path = host.file("preview.nef", file);
    CRawProcessor& p = host.component->processor;
    // Calls the processor directly, so only identification and the thumbnail step have run when
    // the file position is compared. SysStringLen gives the length in UTF-16 units that the call
    // expects.
    ASSERT_EQ(p.open_and_identify(path.get(), SysStringLen(path.get())), S_OK);
    const stored_thumbnail stored = p.file.thumbnail();
    ASSERT_TRUE(stored.bytes);
    EXPECT_FALSE(p.thumbnail_is_ppm());
    // A second engine over the same bytes runs identification alone. Equal positions then mean
    // that reading the thumbnail put the file position back where identification had left it.
    auto identified = test::engine_over_bytes(file);
    identified->identify_file();
    EXPECT_EQ(p.file.engine()->tell_file(), identified->tell_file());
    EXPECT_EQ(p.file.engine()->thumbnail_offset, identified->thumbnail_offset);
    // The stored JPEG is the file's own bytes from the thumbnail offset on, unchanged.
    EXPECT_EQ(std::memcmp(stored.bytes, file.data() + identified->thumbnail_offset, stored.size), 0);
    p.close_file();
}

} // namespace
} // namespace tolvex
