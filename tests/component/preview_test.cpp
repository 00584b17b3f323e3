// Previews through the component: settings records into render options, GetPreviewImage filling frames, its
// failure codes with their error info, and whole builder-made files opened by path. Expected bytes are computed
// from the backup by the rules written out plainly (tests/engine/core/synthetic_open.h).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "component/processor.h"
#include "component/tolvex3_object.h"
#include "engine/core/memory.h"
#include "settings/raw_settings.h"
#include "tests/engine/core/synthetic_open.h"
#include "tests/support/camera_files.h"
#include "tests/support/com_host.h"
#include "tests/support/frame_host.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

using test::expected_preview;
using test::open_image;
using test::open_synthetic;
using tolvex3::com_ptr;

// The settings are passed by reference and corrected in place, so the caller sees the values that
// were really applied. All three use flags are set, because the rule concerns values in use.
TEST(ComponentPreview, NegativeValuesInUseAreStoredBackAsZero) {
    CRawProcessor p;
    open_synthetic(p.file, {});
    CRawSettings settings;
    settings.denoise_use = settings.median_use = settings.highlight_use = true;
    settings.denoise_value = -3;
    settings.median_value = -1;
    settings.highlight_value = -7;
    int32_t columns = 0, rows = 0;
    ASSERT_EQ(p.run_preview_stages(settings, &columns, &rows), S_OK);
    EXPECT_EQ(settings.denoise_value, 0);
    EXPECT_EQ(settings.median_value, 0);
    EXPECT_EQ(settings.highlight_value, 0);
    // With nothing open, nothing of the settings is touched.
    CRawProcessor closed;
    // Made negative again, so that a correction done before the check for an open file would show
    // up as 0.
    settings.median_value = -1;
    EXPECT_EQ(closed.run_preview_stages(settings, &columns, &rows), TOLVEX_E_FILE_NOT_OPENED);
    EXPECT_EQ(settings.median_value, -1);
}

// A CTolvex3 whose processor holds the given open, with frames served in this process.
struct preview_host {
    // The object comes after the apartment and the frame server, so it is released before either
    // of them goes away.
    test::apartment apartment;
    test::in_process_frames frames;
    com_ptr<ITolvex3> object;
    // Borrowed from the object, with no reference of its own; valid as long as the host is.
    CTolvex3* component = nullptr;

    preview_host() {
        // A constructor cannot use the fatal assertions, which return from the function, so a
        // failure here is recorded and the test carries on.
        EXPECT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
        component = static_cast<CTolvex3*>(object.get());
    }
};

TEST(GetPreviewImage, FillsAFrameWithTheBytesAndItsLayout) {
    preview_host host;
    open_image image;
    // An orientation with the bit for swapped sides, so the frame's width and height must be those
    // of the turned picture.
    image.orientation = 5;
    open_synthetic(host.component->processor.file, image);
    // Worked out from the backup before the component renders, so it cannot pick up anything the
    // rendering leaves behind.
    const std::vector<uint8_t> expected = expected_preview(host.component->processor.file);
    com_ptr<IUnknown> delivered;
    ASSERT_EQ(host.object->GetPreviewImage(delivered.put()), S_OK);
    com_ptr<IUncompressedFrame> frame;
    ASSERT_EQ(delivered.query(IID_IUncompressedFrame, frame), S_OK);
    ULONG value = 0;
    frame->get_ColorSpace(&value);
    EXPECT_EQ(value, 512u);
    frame->get_Width(&value);
    EXPECT_EQ(value, 4u);
    frame->get_Height(&value);
    EXPECT_EQ(value, 5u);
    frame->get_AspectRatioX(&value);
    EXPECT_EQ(value, 4u);
    frame->get_AspectRatioY(&value);
    EXPECT_EQ(value, 5u);
    // The mode starts at -1, so a getter that wrote nothing would not pass for the expected 0.
    LONG stride = 0, mode = -1;
    frame->get_Stride(0, &stride);
    // Four pixels of three bytes, with no padding at the end of a row.
    EXPECT_EQ(stride, 12);
    frame->get_Mode(&mode);
    EXPECT_EQ(mode, 0);
    BYTE* buffer = nullptr;
    ULONG size = 0;
    frame->get_Buffer(&buffer);
    frame->get_BufferSize(&size);
    ASSERT_EQ(size, expected.size());
    // Copied out and compared while the frame is still held, since the buffer pointer is used
    // without a reference of its own.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), expected);
    // The caller holds the only references: the one delivered and the one queried here.
    frame.reset();
    // Detaching takes the reference away from the smart pointer, so it is released once, here, and
    // the returned count can be checked. A count above 0 would mean that the component kept a
    // reference to the frame.
    EXPECT_EQ(delivered.detach()->Release(), 0u);
}

TEST(GetPreviewImage, ReportsFailuresWithoutHandingOutAFrame) {
    preview_host host;
    open_synthetic(host.component->processor.file, {});
    IUnknown* frame = nullptr;
    // Settings are still applied when there is nowhere to put the frame.
    host.component->settings.median_use = true;
    host.component->settings.median_value = -4;
    EXPECT_EQ(host.object->GetPreviewImage(nullptr), E_POINTER);
    // The -4 has become 0 although the call failed, which shows that the stages ran before the
    // missing pointer was reported.
    EXPECT_EQ(host.component->settings.median_value, 0);

    host.component->settings.highlight_use = true;
    host.component->settings.highlight_value = 3;
    // Armed right before the call, after the file is open and the settings are made, so the setup
    // does not use up the failure.
    inject_allocation_failure(1);
    EXPECT_EQ(host.object->GetPreviewImage(&frame), TOLVEX_E_MEMORY_OPERATION);
    // The caller's pointer must stay null on failure, as a host might otherwise release something
    // it never received.
    EXPECT_EQ(frame, nullptr);
    com_ptr<IErrorInfo> info;
    // Fetching the error object also clears it for this thread, so it is read straight after the
    // call it belongs to.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    tolvex3::unique_bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.str(), u"Internal memory operation error");
    // Switched off so that the next case depends on the temperature settings alone.
    host.component->settings.highlight_use = false;
    host.component->settings.temperature_use = true;
    host.component->settings.temperature_value = 5000;
    host.component->settings.green_value = 1;
    open_image zero;
    // A zero default multiplier together with a chosen temperature makes the render fail. Opening
    // again replaces the image but keeps the settings made above.
    zero.default_multipliers[0] = 0;
    open_synthetic(host.component->processor.file, zero);
    // Not one of the component's codes, so it passes unchanged.
    EXPECT_EQ(host.object->GetPreviewImage(&frame), E_UNEXPECTED);
    EXPECT_EQ(frame, nullptr);
}

// Built without preview_host, because that would serve frames in this process. With an empty
// registry and no such server, the frame object cannot be created.
TEST(GetPreviewImage, PassesOnTheCodeOfAFrameThatCannotBeCreated) {
    test::apartment apartment;
    test::temporary_registry empty_registry;
    com_ptr<ITolvex3> object;
    ASSERT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
    open_synthetic(static_cast<CTolvex3*>(object.get())->processor.file, {});
    IUnknown* frame = nullptr;
    const HRESULT result = object->GetPreviewImage(&frame);
    EXPECT_TRUE(FAILED(result));
    // The exact failure code is left open; what matters is that it is not replaced by the
    // component's general one.
    EXPECT_NE(result, TOLVEX_E_UNEXPECTED);
    EXPECT_EQ(frame, nullptr);
}

// A 12-bit Bayer frame coded as lossless JPEG, opened by the processor's decode step as identification would
// leave it, then rendered: the frame's bytes must follow from the backup the open made.
TEST(GetPreviewImage, RendersABuilderMadeLosslessJpegFrameEndToEnd) {
    constexpr int raw_width = 16, raw_height = 12;
    std::vector<uint16_t> samples(raw_width * raw_height);
    for (int r = 0; r < raw_height; ++r)
        for (int c = 0; c < raw_width; ++c)
            samples[r * raw_width + c] = static_cast<uint16_t>(200 + (r * 331 + c * 173 + (r & 1) * 900) % 3800);
    test::ljpeg_settings coding;
    coding.precision = 12;
    coding.components = 2;
    // Sixteen bytes of filler come before the stream and match the data offset set below, so a
    // decoder that ignored the offset would start on the filler.
    std::vector<uint8_t> file(16);
    const std::vector<uint8_t> stream = test::encode_lossless_jpeg(samples, raw_width / 2, raw_height, coding);
    file.insert(file.end(), stream.begin(), stream.end());

    preview_host host;
    CRawProcessor& p = host.component->processor;
    // The fields from here on stand for the result of identification, which this test does not
    // run. Each must be set before the engine is handed over.
    session::engine_ptr engine = session::make_engine();
    c_tolvex_core& e = *engine;
    e.file = io::input_stream::from_bytes(std::move(file));
    e.raw_data_offset = 16;
    std::snprintf(e.make, sizeof e.make, "Canon");
    e.raw_decoder = decoder_id::decode_lossless_jpeg;
    e.raw_width = e.width = raw_width;
    e.raw_height = e.height = raw_height;
    // Read two bits at a time from the low end, this gives 0, 1 / 1, 2: both greens share code 1,
    // in keeping with three colours.
    e.cfa_pattern = 0x94949494;
    e.colors = 3;
    e.white_level = 4095;
    e.raw_image_count = 1;
    e.pixel_aspect = 1.0;
    e.orientation = 6;
    for (int i = 0; i < 0x10000; ++i)
        e.tone_curve[i] = static_cast<uint16_t>(i);
    // Each row adds up to 1, for example 1.7 - 0.5 - 0.2, so equal channels stay equal and a
    // balanced grey remains grey.
    const float matrix[3][4] = {{1.7f, -0.5f, -0.2f, 0}, {-0.2f, 1.4f, -0.2f, 0}, {0.0f, -0.6f, 1.6f, 0}};
    std::memcpy(e.camera_to_rgb, matrix, sizeof matrix);
    const float as_shot[4] = {2.1f, 1.0f, 1.4f, 1.0f};
    std::copy(as_shot, as_shot + 4, e.camera_multipliers);
    // Ownership moves to the file here and the local pointer is left empty; from now on the engine
    // is reached through the processor.
    p.file.open_identified(std::move(engine));
    ASSERT_EQ(p.decode_and_prepare(&host.component->settings), S_OK);

    const std::vector<uint8_t> expected = expected_preview(p.file);
    // The 16 x 12 samples become 8 x 6 pixels of three bytes, 144 in all. The quarter turn swaps
    // the sides without changing the size, which is why the width expected below is 6.
    ASSERT_EQ(expected.size(), 8u * 6 * 3);
    com_ptr<IUnknown> delivered;
    ASSERT_EQ(host.object->GetPreviewImage(delivered.put()), S_OK);
    com_ptr<IUncompressedFrame> frame;
    ASSERT_EQ(delivered.query(IID_IUncompressedFrame, frame), S_OK);
    BYTE* buffer = nullptr;
    ULONG size = 0, width = 0;
    frame->get_Buffer(&buffer);
    frame->get_BufferSize(&size);
    frame->get_Width(&width);
    EXPECT_EQ(width, 6u);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), expected);
}

// A DNG of uncompressed 16-bit samples that vary across the frame, with a colour matrix and turned upright
// by a quarter turn.
std::vector<uint8_t> turned_dng_file() {
    test::byte_writer samples(test::endian::little);
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 64; ++c)
            samples.u16(static_cast<uint16_t>(2000 + (r * 977 + c * 331 + (c & 1) * 7000) % 40000));
    test::tiff_ifd raw;
    raw.add_image(64, 48, 16, 1, 1).add_strip(samples.take()).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    test::tiff_ifd first;
    first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Turned Camera").add(274, test::tiff_short, {6});
    first.add_dng_matrix(50721, {1.1, -0.3, -0.1, -0.4, 1.3, 0.1, -0.05, 0.2, 0.7});
    first.add_directories(330, {raw});
    return test::tiff_file(first);
}

// Whole files made by the builders, opened by path like a host does and rendered: the frame must hold the
// open's backup carried through the rules, in the recorded orientation.
TEST(GetPreviewImage, RendersBuilderMadeCameraFilesOpenedByPath) {
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool turned;
    };
    // Kept outside the loop, so the folder outlives both hosts that open files from it.
    test::temporary_registry scratch;
    for (const row& c : {row{"photo.cr2", test::cr2_file(64, 48), false}, row{"turned.dng", turned_dng_file(), true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.folder() + "/" + c.name;
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file is closed before OpenFile reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        // A new component for each file, so no settings carry over from the one before.
        preview_host host;
        const std::u16string wide(path.begin(), path.end());
        tolvex3::unique_bstr file_name(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
        ASSERT_EQ(host.object->OpenFile(file_name.get()), S_OK);
        const std::vector<uint8_t> expected = expected_preview(host.component->processor.file);
        // Both files are 64 x 48 and halve to 32 x 24. A turned frame has the same number of
        // bytes, so the size alone says nothing about orientation; the width is checked further
        // down.
        ASSERT_EQ(expected.size(), 32u * 24 * 3);
        // Bit 4 of the orientation marks swapped sides: the 6 recorded in the turned file has it
        // set.
        EXPECT_EQ(host.component->processor.file.engine()->orientation & 4, c.turned ? 4 : 0);
        // A picture, not a flat field.
        EXPECT_GT(std::set<uint8_t>(expected.begin(), expected.end()).size(), 30u);
        // Rendered twice against the same bytes: the first preview must leave the backup as it
        // was, or the second would differ.
        for (int repeat = 0; repeat < 2; ++repeat) {
            com_ptr<IUnknown> delivered;
            ASSERT_EQ(host.object->GetPreviewImage(delivered.put()), S_OK);
            com_ptr<IUncompressedFrame> frame;
            ASSERT_EQ(delivered.query(IID_IUncompressedFrame, frame), S_OK);
            BYTE* buffer = nullptr;
            ULONG size = 0;
            frame->get_Buffer(&buffer);
            frame->get_BufferSize(&size);
            ULONG width = 0;
            frame->get_Width(&width);
            EXPECT_EQ(width, c.turned ? 24u : 32u);
            ASSERT_EQ(size, expected.size());
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), expected);
        }
    }
}

} // namespace
} // namespace tolvex
