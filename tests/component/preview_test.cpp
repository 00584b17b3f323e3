// Preview rendering: settings into the engine, the white-balance rules, the stages and the bytes they make,
// the failure codes, and frames filled through GetPreviewImage. Expected bytes are computed here from the
// backup by the rules written out plainly, not by the engine's stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <set>

#include "component/processor.h"
#include "component/tolvex3_object.h"
#include "engine/core/memory.h"
#include "settings/raw_settings.h"
#include "tests/support/camera_files.h"
#include "tests/support/com_host.h"
#include "tests/support/frame_host.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;

// Renders previews from processors whose opened state is mostly set by hand and compares the bytes
// with a separate calculation. open_synthetic fills the engine, the backup and the open's saved
// values, render calls render_preview directly, and expected_preview works from the backup, never
// from the working image. The later tests go through the COM object, where GetPreviewImage must
// deliver a frame holding the same bytes. The backup has to exist before expected_preview runs,
// and an injected allocation failure must be disarmed before a call that is meant to succeed.
void new_engine(CRawProcessor& p) {
    void* memory = guarded_malloc(1, sizeof(c_tolvex_core));
    // Stops before the placement new below could construct an engine at a null address.
    ASSERT_TRUE(memory);
    p.engine.reset(new (memory) c_tolvex_core);
}

// A processor as a successful open leaves it, with a backup of the given pixels.
struct open_image {
    // Width and height differ, so swapped axes show up in the size checks. With 20 pixels the
    // one-percent limit is 0 (20 x 0.01 = 0.2, truncated), which makes the white point the highest
    // occupied histogram bin, with 32 as its floor.
    int width = 5, height = 4, colors = 3;
    // Each row sums to 1, so a pixel with equal channels keeps its value. The negative weights and
    // the large diagonal can push random pixels past both ends of the range, for example 59999 x
    // 1.6 = about 95998, so both clamps are exercised.
    float matrix[3][4] = {{1.6f, -0.4f, -0.2f, 0}, {-0.25f, 1.5f, -0.25f, 0}, {0.05f, -0.55f, 1.5f, 0}};
    // Any value but 0 makes the expected bytes skip the camera matrix.
    int raw_color = 0;
    // Flip bits: 4 swaps rows and columns, 2 mirrors the rows, 1 mirrors the columns. So 6 is a
    // quarter turn clockwise, 5 a quarter turn the other way and 3 a half turn.
    int orientation = 0;
    uint32_t seed = 1;
};

// Puts the processor in the opened state without reading a file. Matrix and colour count are
// written twice, to the engine and to the open's copies, because a render may change the engine's
// values while the next one has to start from the copies.
void open_synthetic(CRawProcessor& p, const open_image& o) {
    new_engine(p);
    c_tolvex_core& e = *p.engine;
    e.image_width = e.width = static_cast<uint16_t>(o.width);
    e.image_height = e.height = static_cast<uint16_t>(o.height);
    e.colors = o.colors;
    e.raw_color = o.raw_color;
    e.orientation = o.orientation;
    e.pixel_aspect = 1.0;
    std::memcpy(e.camera_to_rgb, o.matrix, sizeof o.matrix);
    const size_t pixels = static_cast<size_t>(o.width) * o.height;
    // A pixel is 8 bytes, so the default 5 x 4 image gives 160.
    p.backup_bytes = static_cast<int32_t>(pixels * sizeof(working_pixel));
    p.backup_image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    // The working image starts as zeros, so correct preview bytes can only have come from the
    // backup.
    e.image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    // Matching the backup's size lets a preview reuse this buffer. The failure test changes the
    // value to force a replacement, and its allocation counts depend on this.
    e.image_bytes = static_cast<uint32_t>(p.backup_bytes);
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same pixels on
    // every platform. Unused channels draw no number and stay 0.
    std::mt19937 random(o.seed);
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
            p.backup_image[i][c] = c < o.colors ? static_cast<uint16_t>(random() % 60000) : 0;
    // The smallest used multiplier is 1, so the default white balance puts no clipping level
    // inside the data. Tests that need clipping set custom multipliers below 1.
    const float defaults[4] = {2.0f, 1.0f, 1.5f, 0};
    std::copy(defaults, defaults + 4, p.default_multipliers);
    std::memcpy(p.open_camera_to_rgb, o.matrix, sizeof o.matrix);
    for (int c = 0; c < 3; ++c)
        p.rgb_to_camera[c][c] = 1;
    // Kept apart from engine->colors, which drops from 4 to 3 once a four-colour image has been
    // rendered.
    p.open_colors = o.colors;
    p.open_black_level = 128;
    p.open_white_level = 60000;
}

// What a preview must hold: the backup converted by the rule, the 8-bit table of the white point of its
// histogram, and the orientation, computed pixel by pixel.
std::vector<uint8_t> expected_preview(const CRawProcessor& p, float brightness = 1, bool auto_bright = true) {
    const c_tolvex_core& e = *p.engine;
    // The colour count comes from the open's copy, so four-colour pixels are still read as four
    // when a render has already reduced the engine's count.
    const int w = e.image_width, h = e.image_height, n = p.open_colors;
    std::vector<std::array<uint16_t, 4>> pixels(static_cast<size_t>(w) * h);
    // Each of the 8192 bins covers 8 values: 65535 >> 3 = 8191 is the last one.
    std::vector<std::vector<uint32_t>> histogram(4, std::vector<uint32_t>(0x2000));
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            pixels[i][c] = p.backup_image[i][c];
        // One-colour images and images marked raw_color go to the table with their backup values
        // unchanged.
        if (n > 1 && !e.raw_color)
            for (int k = 0; k < 3; ++k) {
                // The sum is rounded to float after each product. Accumulating in double could
                // land on the other side of a whole number and change the truncated result by one.
                float sum = 0;
                for (int c = 0; c < n; ++c)
                    sum = static_cast<float>(sum +
                                             static_cast<double>(p.open_camera_to_rgb[k][c]) * p.backup_image[i][c]);
                // The limits are tested before the cast because converting a float outside the
                // 16-bit range is undefined. In-range values are truncated: 1234.9 becomes 1234.
                pixels[i][k] = sum <= 0 ? 0 : sum >= 65535 ? 65535 : static_cast<uint16_t>(sum);
            }
        for (int c = 0; c < n; ++c)
            ++histogram[c][pixels[i][c] >> 3];
    }
    int white = 0;
    // Up to one percent of the pixels may lie above the white point: 24 x 20 pixels give 4.8, so
    // 4. With -1 the first bin looked at already exceeds the limit, and the white point stays at
    // 8191.
    const int limit = auto_bright ? static_cast<int>(w * h * 0.01) : -1;
    // The brightest of the first three channels decides. A fourth channel is counted in the
    // histogram but has no say here.
    for (int c = 0; c < std::min(n, 3); ++c) {
        int bin = 8191, total = 0;
        // The walk goes down from the top and ends at bin 32 at the latest, so a nearly black
        // image is not stretched without bound and the scale cannot become 0.
        for (; bin > 32; --bin)
            if ((total += static_cast<int>(histogram[c][bin])) > limit)
                break;
        white = std::max(white, bin);
    }
    // Turns the bin back into a sample value and divides it by the brightness. White bin 7000
    // gives 56000 at brightness 1 and 32000 at 1.75, so a higher factor reaches full output
    // sooner.
    const float scale = 8 / brightness * static_cast<float>(white);
    auto table = [&](uint16_t v) {
        const float x = v / scale;
        // The Rec. 709 transfer curve: a straight line near black, a power curve above. The mix of
        // float and double matters, since a small rounding difference can move a truncated byte.
        const double y = x <= 0.018 ? 4.5 * x : 1.099 * static_cast<float>(std::pow(x, 0.45f)) - 0.099;
        // A sample at the white point gives x = 1, then 256, which the clamp brings to 255.
        // Brighter samples end there too. At x = 0.01 the result is 0.045 x 256 = 11.52, stored as
        // 11.
        return static_cast<uint8_t>(std::clamp(y * 256, 0.0, 255.0));
    };
    const int f = e.orientation, ow = f & 4 ? h : w, oh = f & 4 ? w : h;
    std::vector<uint8_t> out;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            // Works backwards from the output position to the source pixel: first the swap, then
            // the mirrors in source coordinates. With code 6 and height 4, output (0, 0) reads row
            // 3, column 0, so the source's bottom-left corner becomes the top-left. Mirroring
            // before the swap would turn the image the other way.
            int r = f & 4 ? x : y, c = f & 4 ? y : x;
            r = f & 2 ? h - 1 - r : r;
            c = f & 1 ? w - 1 - c : c;
            const auto& px = pixels[static_cast<size_t>(r) * w + c];
            // A single channel is repeated three times. Colour pixels are written with channel 2
            // first, so the order is blue, green, red.
            if (n == 1)
                out.insert(out.end(), {table(px[0]), table(px[0]), table(px[0])});
            else
                out.insert(out.end(), {table(px[2]), table(px[1]), table(px[0])});
        }
    return out;
}

std::vector<uint8_t> render(CRawProcessor& p, CRawSettings& settings, int32_t* columns = nullptr,
                            int32_t* rows = nullptr) {
    owned_buffer<uint8_t[]> bytes;
    int32_t w = 0, h = 0;
    // A failed expectation does not end the function, which is why the missing buffer is handled
    // separately below.
    EXPECT_EQ(p.render_preview(settings, &bytes, &w, &h), S_OK);
    if (columns)
        *columns = w;
    if (rows)
        *rows = h;
    if (!bytes)
        return {};
    // Rows are packed with no padding: width x height x 3 bytes.
    return std::vector<uint8_t>(bytes.get(), bytes.get() + static_cast<size_t>(w) * h * 3);
}

TEST(RenderPreview, DeliversTheConvertedBackupThroughTheTableInTheRecordedOrientation) {
    struct row {
        const char* what;
        open_image image;
    };
    open_image plain, turned, grey, four, unconverted;
    // Code 6 turns 7 x 4 into 4 x 7, so the reported columns and rows must trade places.
    turned.orientation = 6;
    turned.width = 7;
    grey.colors = 1;
    grey.orientation = 3;
    four.colors = 4;
    // Non-zero fourth-column weights make the result depend on the fourth channel. With zeros
    // there, a conversion that ignored it would still pass.
    four.matrix[0][3] = 0.3f;
    four.matrix[2][3] = -0.1f;
    four.orientation = 5;
    unconverted.raw_color = 1;
    for (const row& c : {row{"three colours", plain}, row{"quarter turn", turned}, row{"one colour", grey},
                         row{"four colours", four}, row{"no camera matrix", unconverted}}) {
        SCOPED_TRACE(c.what);
        CRawProcessor p;
        open_synthetic(p, c.image);
        CRawSettings settings;
        int32_t columns = 0, rows = 0;
        const std::vector<uint8_t> bytes = render(p, settings, &columns, &rows);
        const bool swapped = c.image.orientation & 4;
        EXPECT_EQ(columns, swapped ? c.image.height : c.image.width);
        EXPECT_EQ(rows, swapped ? c.image.width : c.image.height);
        EXPECT_EQ(bytes, expected_preview(p));
        // The next preview starts from the backup again and the open's colour count.
        EXPECT_EQ(render(p, settings), bytes);
        // Conversion brings four channels down to three. The repeated render above can therefore
        // match only if it takes the count from open_colors again.
        EXPECT_EQ(p.engine->colors, c.image.colors == 4 ? 3 : c.image.colors);
    }
}

TEST(RenderPreview, BrightnessAndTheAutomaticWhitePointFollowTheSettings) {
    CRawProcessor p;
    open_synthetic(p, {});
    CRawSettings settings;
    settings.brightness_use = true;
    settings.brightness_value = 1.75f;
    EXPECT_EQ(render(p, settings), expected_preview(p, 1.75f));
    settings.brightness_value = 0; // a zero factor is ignored
    EXPECT_EQ(render(p, settings), expected_preview(p, 1.0f));
    // The white point stays at bin 8191, so the scale is 8 x 8191 = 65528 whatever the pixels
    // hold.
    settings.no_auto_brighten = true;
    EXPECT_EQ(render(p, settings), expected_preview(p, 1.0f, false));
    settings.no_auto_brighten = false;
    settings.highlight_use = true;
    settings.highlight_value = 1; // neither highlight stage, but no brightening
    EXPECT_EQ(render(p, settings), expected_preview(p, 1.0f, false));
}

TEST(RenderPreview, CopiesTheSettingsIntoTheEngineInOrder) {
    CRawProcessor p;
    open_synthetic(p, {});
    c_tolvex_core& e = *p.engine;
    // The smallest entry, 20, is taken from each channel and added to the common level: 128
    // becomes 148, while 30 and 20 become 10 and 0.
    const uint32_t channel_black[4] = {30, 20, 25, 40};
    std::copy(channel_black, channel_black + 4, e.channel_black);
    CRawSettings settings;
    settings.auto_wb_use = settings.gray_box_use = true;
    settings.gray_box_x = 1, settings.gray_box_y = 2, settings.gray_box_width = 3, settings.gray_box_height = 4;
    settings.camera_wb_use = true;
    settings.saturation_use = true;
    settings.saturation_level = 4000;
    settings.denoise_use = settings.median_use = settings.highlight_use = true;
    // The three negative values differ, so each setting is seen to be clamped by itself.
    settings.denoise_value = -3;
    settings.median_value = -1;
    settings.highlight_value = -7;
    settings.aberration_use = true;
    settings.aberration_red = 2;
    settings.aberration_blue = 0.5f;
    render(p, settings);
    EXPECT_EQ(e.use_auto_wb, 1);
    EXPECT_EQ(e.gray_box[2], 3u);
    EXPECT_EQ(e.use_camera_wb, 1);
    // The smallest channel black moves into the common level.
    EXPECT_EQ(e.black_level, 128u + 20);
    EXPECT_EQ(e.channel_black[0], 10u);
    EXPECT_EQ(e.channel_black[1], 0u);
    EXPECT_EQ(e.white_level, 4000u);
    // Negative values are stored back as 0, so the settings document shows them so.
    EXPECT_EQ(settings.denoise_value, 0);
    EXPECT_EQ(settings.median_value, 0);
    EXPECT_EQ(settings.highlight_value, 0);
    EXPECT_EQ(e.highlight_mode, 0);
    // Red 2 and blue 0.5 must arrive as 0.5 in entry 0 and 2.0 in entry 2.
    EXPECT_EQ(e.aberration_scale[0], 0.5);
    EXPECT_EQ(e.aberration_scale[2], 2.0);
    EXPECT_EQ(e.apply_output_curve, 1);
    // An explicit darkness level replaces the open's 128. Entry 1 of channel_black is already 0
    // after the first render, so there is no smallest value left to add and the level is exactly
    // 99.
    settings.darkness_use = true;
    settings.darkness_level = 99;
    render(p, settings);
    EXPECT_EQ(e.black_level, 99u);
}

// Each step switches on one more rule and leaves the earlier ones on, so the result shows which
// takes precedence: custom multipliers over the temperature, and the temperature over the
// defaults.
TEST(RenderPreview, TakesTheWhiteBalanceByTheFirstRuleThatApplies) {
    CRawProcessor p;
    open_synthetic(p, {});
    c_tolvex_core& e = *p.engine;
    CRawSettings settings;
    render(p, settings);
    EXPECT_EQ(std::vector<float>(e.scale_multipliers, e.scale_multipliers + 4),
              (std::vector<float>{2.0f, 1.0f, 1.5f, 0}));

    settings.temperature_use = true;
    settings.temperature_value = 4000;
    settings.green_value = 1.25f;
    render(p, settings);
    double white[3];
    c_tolvex_core::temperature_to_rgb(4000, white);
    // Each default is divided by the light's colour at 4000. Green is first divided by the green
    // value, which raises its multiplier by 1.25.
    float m[3] = {static_cast<float>(2.0 / white[0]), static_cast<float>(1.0 / (white[1] / 1.25f)),
                  static_cast<float>(1.5 / white[2])};
    // Dividing by the smallest makes it exactly 1 and the others larger. The fourth multiplier is
    // 0 and has to stay out of the minimum, or the division would be by zero.
    const float smallest = *std::min_element(m, m + 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(e.scale_multipliers[c], m[c] / smallest) << c;
    EXPECT_EQ(e.scale_multipliers[3], 0);

    // temperature_use is still set, so the expected values can only appear if the custom rule is
    // tried first.
    settings.custom_wb_use = true;
    // The fourth value, 7, must not reach the engine; the result there is 0.
    const float custom[4] = {1.5f, 1.0f, 2.5f, 7.0f};
    std::copy(custom, custom + 4, settings.custom_wb);
    render(p, settings);
    EXPECT_EQ(std::vector<float>(e.scale_multipliers, e.scale_multipliers + 4),
              (std::vector<float>{1.5f, 1.0f, 2.5f, 0}));
}

TEST(RenderPreview, ChangesPixelsThroughHighlightModesAndKeepsRepeatsIdentical) {
    struct row {
        const char* what;
        int highlight, median;
        bool mix_green, diagonal;
    };
    for (const row c :
         {row{"blend", 2, 0, false, false}, row{"rebuild", 5, 0, false, false}, row{"median", 0, 2, false, false},
          row{"mixed greens", 0, 0, true, false}, row{"diagonal layout", 0, 0, false, true}}) {
        SCOPED_TRACE(c.what);
        open_image image;
        image.width = 24;
        image.height = 20;
        CRawProcessor p;
        open_synthetic(p, image);
        // Halves the diagonal width for the last case: 20 becomes the 10 in the column check.
        p.engine->half_size_shift = 1;
        // Multipliers below 1 put the clipping levels inside the data.
        const float custom[4] = {0.5f, 0.6f, 0.7f, 0};
        CRawSettings settings;
        settings.custom_wb_use = true;
        std::copy(custom, custom + 4, settings.custom_wb);
        // The baseline is taken with the same multipliers and before any stage is switched on, so
        // a later difference comes from the stage under test.
        const std::vector<uint8_t> plain = render(p, settings);
        p.engine->mix_green = c.mix_green;
        if (c.diagonal)
            p.open_fuji_diagonal_width = 20;
        settings.highlight_use = c.highlight > 0;
        settings.highlight_value = c.highlight;
        settings.median_use = c.median > 0;
        settings.median_value = c.median;
        int32_t columns = 0, rows = 0;
        const std::vector<uint8_t> first = render(p, settings, &columns, &rows);
        EXPECT_NE(first, plain);
        // Equal bytes on a repeat show that the stages changed only the working copy, not the
        // backup.
        EXPECT_EQ(render(p, settings), first);
        if (c.diagonal) {
            // 10 / sqrt(0.5) = 14.14, truncated to 14 columns.
            EXPECT_EQ(columns, static_cast<int>(10 / std::sqrt(0.5)));
            // The render clears the engine's width, so the repeat above has to reload it from
            // open_fuji_diagonal_width to turn the image again.
            EXPECT_EQ(p.engine->fuji_diagonal_width, 0);
        }
    }
}

TEST(RenderPreview, BlendingThatChangesNothingGivesTheSameBytesAsNoStage) {
    // With every multiplier at 1 or more no value exceeds the clip, so the blend leaves the copy as it was.
    CRawProcessor p;
    open_synthetic(p, {});
    CRawSettings settings;
    const std::vector<uint8_t> direct = render(p, settings);
    settings.highlight_use = true;
    // Mode 2 keeps the automatic white point, unlike mode 1, so equal bytes are possible at all.
    settings.highlight_value = 2;
    EXPECT_EQ(render(p, settings), direct);
    EXPECT_EQ(direct, expected_preview(p));
}

TEST(RenderPreview, FailsWithTheCodesOfItsSteps) {
    CRawSettings settings;
    owned_buffer<uint8_t[]> bytes;
    int32_t columns = 0, rows = 0;
    CRawProcessor closed;
    EXPECT_EQ(closed.render_preview(settings, &bytes, &columns, &rows), TOLVEX_E_FILE_NOT_OPENED);

    // A temperature path with a multiplier of 0 cannot be normalised.
    CRawProcessor p;
    open_synthetic(p, {});
    settings.temperature_use = true;
    settings.temperature_value = 5000;
    settings.green_value = 1;
    // A zero multiplier is the smallest, and normalising would divide by it. It stays in place for
    // the rest of the test; the default rule used later accepts it.
    p.default_multipliers[2] = 0;
    EXPECT_EQ(p.render_preview(settings, &bytes, &columns, &rows), E_UNEXPECTED);
    settings.temperature_use = false;

    // The rebuild map is the first allocation of a preview that reuses its working image.
    settings.highlight_use = true;
    settings.highlight_value = 4;
    // Makes the next guarded allocation fail. It is armed anew before each failing call, and the
    // position counts: an extra allocation earlier in the render would change which step fails.
    inject_allocation_failure(1);
    EXPECT_EQ(p.render_preview(settings, &bytes, &columns, &rows), TOLVEX_E_MEMORY_OPERATION);
    settings.highlight_use = false;
    // Otherwise only the bytes are allocated.
    inject_allocation_failure(1);
    EXPECT_EQ(p.render_preview(settings, &bytes, &columns, &rows), E_OUTOFMEMORY);
    // A failed render must not leave a buffer with the caller.
    EXPECT_FALSE(bytes);
    // A working image of another size is replaced; when that fails the copy cannot be made.
    p.engine->image_bytes = 8;
    inject_allocation_failure(1);
    EXPECT_EQ(p.render_preview(settings, &bytes, &columns, &rows), TOLVEX_E_MEMORY_MANIPULATION);
    // Disarmed so that the same processor can show it recovers: the next call replaces the wrongly
    // sized image and succeeds.
    inject_allocation_failure(0);
    EXPECT_EQ(p.render_preview(settings, &bytes, &columns, &rows), S_OK);
    EXPECT_EQ(p.render_preview(settings, nullptr, &columns, &rows), E_POINTER);
}

// A CTolvex3 whose processor holds the given open, with frames served in this process.
struct preview_host {
    // Members are destroyed in reverse order, so the object is released while the frame server and
    // the apartment still exist.
    test::apartment apartment;
    test::in_process_frames frames;
    com_ptr<ITolvex3> object;
    // Borrowed from object without a reference of its own, and valid only as long as object holds
    // one.
    CTolvex3* component = nullptr;

    preview_host() {
        EXPECT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
        // The downcast is valid because create made a CTolvex3 behind this interface.
        component = static_cast<CTolvex3*>(object.get());
    }
};

TEST(GetPreviewImage, FillsAFrameWithTheBytesAndItsLayout) {
    preview_host host;
    open_image image;
    image.orientation = 5;
    // The processor is filled directly, so GetPreviewImage sees an opened image although OpenFile
    // was never called.
    open_synthetic(host.component->processor, image);
    const std::vector<uint8_t> expected = expected_preview(host.component->processor);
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
    // The aspect ratio repeats the turned size, 4 to 5, not the stored 5 to 4.
    frame->get_AspectRatioX(&value);
    EXPECT_EQ(value, 4u);
    frame->get_AspectRatioY(&value);
    EXPECT_EQ(value, 5u);
    LONG stride = 0, mode = -1;
    frame->get_Stride(0, &stride);
    // Four pixels of three bytes, with no padding, so the buffer holds 12 x 5 = 60 bytes.
    EXPECT_EQ(stride, 12);
    frame->get_Mode(&mode);
    EXPECT_EQ(mode, 0);
    BYTE* buffer = nullptr;
    ULONG size = 0;
    frame->get_Buffer(&buffer);
    frame->get_BufferSize(&size);
    // Fatal on a mismatch, because the comparison below reads size bytes from the buffer.
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), expected);
    // The caller holds the only references: the one delivered and the one queried here.
    frame.reset();
    // detach gives up the pointer's ownership, so the explicit Release is the last one and its
    // return value is the remaining count.
    EXPECT_EQ(delivered.detach()->Release(), 0u);
}

TEST(GetPreviewImage, ReportsFailuresWithoutHandingOutAFrame) {
    preview_host host;
    open_synthetic(host.component->processor, {});
    IUnknown* frame = nullptr;
    // Settings are still applied when there is nowhere to put the frame.
    host.component->settings.median_use = true;
    host.component->settings.median_value = -4;
    EXPECT_EQ(host.object->GetPreviewImage(nullptr), E_POINTER);
    // The stored -4 has become 0, which shows the settings step ran before the null pointer was
    // refused.
    EXPECT_EQ(host.component->settings.median_value, 0);

    host.component->settings.highlight_use = true;
    // Mode 3 needs the rebuild map, so the injected failure hits that allocation.
    host.component->settings.highlight_value = 3;
    inject_allocation_failure(1);
    EXPECT_EQ(host.object->GetPreviewImage(&frame), TOLVEX_E_MEMORY_OPERATION);
    EXPECT_EQ(frame, nullptr);
    com_ptr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so it can be read just once
    // per failure.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    tolvex3::unique_bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.str(), u"Internal memory operation error");
    // Switched off so that the next failure comes from the white balance alone.
    host.component->settings.highlight_use = false;
    host.component->settings.temperature_use = true;
    host.component->settings.temperature_value = 5000;
    host.component->settings.green_value = 1;
    host.component->processor.default_multipliers[0] = 0;
    // Not one of the component's codes, so it passes unchanged.
    EXPECT_EQ(host.object->GetPreviewImage(&frame), E_UNEXPECTED);
    EXPECT_EQ(frame, nullptr);
}

TEST(GetPreviewImage, PassesOnTheCodeOfAFrameThatCannotBeCreated) {
    test::apartment apartment;
    // No frame server is set up here, unlike in preview_host, so rendering succeeds but creating
    // the frame cannot.
    test::temporary_registry empty_registry;
    com_ptr<ITolvex3> object;
    ASSERT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
    open_synthetic(static_cast<CTolvex3*>(object.get())->processor, {});
    IUnknown* frame = nullptr;
    const HRESULT result = object->GetPreviewImage(&frame);
    EXPECT_TRUE(FAILED(result));
    // The failure from creating the frame must come through as it is, not folded into the
    // component's general code.
    EXPECT_NE(result, TOLVEX_E_UNEXPECTED);
    EXPECT_EQ(frame, nullptr);
}

// A 12-bit Bayer frame coded as lossless JPEG, opened by the processor's decode step as identification would
// leave it, then rendered: the frame's bytes must follow from the backup the open made.
TEST(GetPreviewImage, RendersABuilderMadeLosslessJpegFrameEndToEnd) {
    constexpr int raw_width = 16, raw_height = 12;
    std::vector<uint16_t> samples(raw_width * raw_height);
    // Values run from 200 to 3999, so they fit 12 bits and stay below the white level of 4095.
    for (int r = 0; r < raw_height; ++r)
        for (int c = 0; c < raw_width; ++c)
            samples[r * raw_width + c] = static_cast<uint16_t>(200 + (r * 331 + c * 173 + (r & 1) * 900) % 3800);
    test::ljpeg_settings coding;
    coding.precision = 12;
    // Each coded column carries two samples, so the encoder gets half the raw width: 8 x 2 = 16.
    coding.components = 2;
    // Sixteen leading bytes put the stream at raw_data_offset, so decoding must start there and
    // not at the file's beginning.
    std::vector<uint8_t> file(16);
    const std::vector<uint8_t> stream = test::encode_lossless_jpeg(samples, raw_width / 2, raw_height, coding);
    file.insert(file.end(), stream.begin(), stream.end());

    preview_host host;
    CRawProcessor& p = host.component->processor;
    new_engine(p);
    c_tolvex_core& e = *p.engine;
    e.file = io::input_stream::from_bytes(std::move(file));
    e.raw_data_offset = 16;
    std::snprintf(e.make, sizeof e.make, "Canon");
    e.raw_decoder = decoder_id::decode_lossless_jpeg;
    e.raw_width = e.width = raw_width;
    e.raw_height = e.height = raw_height;
    e.cfa_pattern = 0x94949494;
    e.colors = 3;
    e.white_level = 4095;
    e.raw_image_count = 1;
    e.pixel_aspect = 1.0;
    e.orientation = 6;
    // An identity curve leaves decoded samples as they are.
    for (int i = 0; i < 0x10000; ++i)
        e.tone_curve[i] = static_cast<uint16_t>(i);
    const float matrix[3][4] = {{1.7f, -0.5f, -0.2f, 0}, {-0.2f, 1.4f, -0.2f, 0}, {0.0f, -0.6f, 1.6f, 0}};
    std::memcpy(e.camera_to_rgb, matrix, sizeof matrix);
    const float as_shot[4] = {2.1f, 1.0f, 1.4f, 1.0f};
    std::copy(as_shot, as_shot + 4, e.camera_multipliers);
    // Derives the working size from the colour filter: 16 x 12 becomes 8 x 6.
    p.settle_geometry();
    ASSERT_EQ(p.decode_and_prepare(&host.component->settings), S_OK);

    // Computed only now, because decode_and_prepare makes the backup it reads.
    const std::vector<uint8_t> expected = expected_preview(p);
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
    // Orientation 6 swaps the 8 x 6 image, so the frame is 6 wide.
    EXPECT_EQ(width, 6u);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), expected);
}

// A DNG of uncompressed 16-bit samples that vary across the frame, with a colour matrix and turned upright
// by a quarter turn.
std::vector<uint8_t> turned_dng_file() {
    test::byte_writer samples(test::endian::little);
    // Samples stay between 2000 and 41999, within 16 bits, and the extra 7000 on odd columns sets
    // neighbouring filter colours apart.
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 64; ++c)
            samples.u16(static_cast<uint16_t>(2000 + (r * 977 + c * 331 + (c & 1) * 7000) % 40000));
    test::tiff_ifd raw;
    raw.add_image(64, 48, 16, 1, 1).add_strip(samples.take()).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    // The first directory names the camera, the matrix and the orientation (tag 274); the raw
    // image hangs below it as a subdirectory through tag 330.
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
    test::temporary_registry scratch;
    for (const row& c : {row{"photo.cr2", test::cr2_file(64, 48), false}, row{"turned.dng", turned_dng_file(), true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.folder() + "/" + c.name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // OpenFile reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        preview_host host;
        // Widens byte by byte, which is right for ASCII paths only.
        const std::u16string wide(path.begin(), path.end());
        tolvex3::unique_bstr file_name(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
        ASSERT_EQ(host.object->OpenFile(file_name.get()), S_OK);
        const std::vector<uint8_t> expected = expected_preview(host.component->processor);
        // Both raws are 64 x 48 and come out at half size. The product is the same turned or not,
        // so the width check below is what tells the two apart.
        ASSERT_EQ(expected.size(), 32u * 24 * 3);
        EXPECT_EQ(host.component->processor.engine->orientation & 4, c.turned ? 4 : 0);
        // A picture, not a flat field.
        EXPECT_GT(std::set<uint8_t>(expected.begin(), expected.end()).size(), 30u);
        // The second pass shows that delivering a frame leaves the open image ready for another.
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
