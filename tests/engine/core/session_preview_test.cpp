// Previews of the session: render options into the engine, the white-balance rules, the stages and the bytes
// they make in either channel order and at any stride, and the failure statuses. Expected bytes are computed
// from the backup by the rules written out plainly (tests/engine/core/synthetic_open.h), not by the stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/session.h"
#include "tests/engine/core/synthetic_open.h"

namespace tolvex {
namespace {

using test::expected_preview;
using test::open_image;
using test::open_synthetic;

// The preview in blue-green-red rows, packed.
std::vector<uint8_t> render(session& s, const render_options& options, int* columns = nullptr, int* rows = nullptr) {
    int w = 0, h = 0;
    // EXPECT is used because the ASSERT macros only compile in functions returning void. If the
    // size call fails, w and h stay 0 and the buffer is merely empty. The size already includes
    // the turn, so it fits the delivered rows.
    EXPECT_EQ(s.preview_size(w, h), status());
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
    EXPECT_EQ(s.render_preview(options, bytes.data(), static_cast<size_t>(w) * 3, channel_order::bgr), status());
    if (columns)
        *columns = w;
    if (rows)
        *rows = h;
    return bytes;
}

TEST(SessionPreview, DeliversTheConvertedBackupThroughTheTableInTheRecordedOrientation) {
    struct row {
        const char* what;
        open_image image;
    };
    // Each image changes only a few fields of the default, so a failing row points at one path: a
    // turn, a single colour, a fourth colour or a missing matrix.
    open_image plain, turned, grey, four, unconverted;
    turned.orientation = 6;
    turned.width = 7;
    grey.colors = 1;
    grey.orientation = 3;
    four.colors = 4;
    // Gives the fourth colour a weight in matrix rows 0 and 2, so dropping it from the conversion
    // would change the bytes.
    four.matrix[0][3] = 0.3f;
    four.matrix[2][3] = -0.1f;
    four.orientation = 5;
    unconverted.raw_color = 1;
    for (const row& c : {row{"three colours", plain}, row{"quarter turn", turned}, row{"one colour", grey},
                         row{"four colours", four}, row{"no camera matrix", unconverted}}) {
        SCOPED_TRACE(c.what);
        session p;
        open_synthetic(p, c.image);
        int columns = 0, rows = 0;
        const std::vector<uint8_t> bytes = render(p, {}, &columns, &rows);
        // Bit 4 of the orientation marks a swap of the axes: 5 and 6 have it, 3 does not. The
        // quarter turn of the 7-wide image therefore has 7 rows.
        const bool swapped = c.image.orientation & 4;
        EXPECT_EQ(columns, swapped ? c.image.height : c.image.width);
        EXPECT_EQ(rows, swapped ? c.image.width : c.image.height);
        EXPECT_EQ(bytes, expected_preview(p));
        // The next preview starts from the backup again and the open's colour count.
        EXPECT_EQ(render(p, {}), bytes);
        // Four colours are converted to three, so the engine reads 3 after a preview; one and
        // three stay as they were. The second render above only matches if it starts from the
        // open's count again, not from this one.
        EXPECT_EQ(p.engine()->colors, c.image.colors == 4 ? 3 : c.image.colors);
    }
}

TEST(SessionPreview, WritesEitherChannelOrderAtAnyStride) {
    open_image image;
    image.width = 7;
    image.orientation = 6;
    session p;
    open_synthetic(p, image);
    int columns = 0, rows = 0;
    const std::vector<uint8_t> packed = render(p, {}, &columns, &rows);
    // Five spare bytes are not a whole number of pixels, so a writer that stepped by pixels or by
    // packed rows would drift out of place from the second row on.
    const size_t row_bytes = static_cast<size_t>(columns) * 3, stride = row_bytes + 5;
    // The filler value lets the loop below detect any write into the gap between rows.
    std::vector<uint8_t> padded(stride * rows, 0xAB);
    ASSERT_EQ(p.render_preview({}, padded.data(), stride, channel_order::rgb), status());
    for (int y = 0; y < rows; ++y) {
        for (size_t x = 0; x < row_bytes; x += 3) {
            const uint8_t* bgr = &packed[y * row_bytes + x];
            const uint8_t* rgb = &padded[y * stride + x];
            // Green stays in the middle; red and blue trade places between the two orders.
            ASSERT_EQ(rgb[0], bgr[2]);
            ASSERT_EQ(rgb[1], bgr[1]);
            ASSERT_EQ(rgb[2], bgr[0]);
        }
        // Nothing is written between the rows.
        for (size_t x = row_bytes; x < stride; ++x)
            ASSERT_EQ(padded[y * stride + x], 0xAB);
    }
    // One byte less than a row needs is refused, and so is a null buffer even when its stride is
    // good.
    EXPECT_EQ(p.render_preview({}, padded.data(), row_bytes - 1, channel_order::rgb), status_code::invalid_argument);
    EXPECT_EQ(p.render_preview({}, nullptr, stride, channel_order::rgb), status_code::invalid_argument);
}

TEST(SessionPreview, BrightnessAndTheAutomaticWhitePointFollowTheOptions) {
    session p;
    open_synthetic(p, {});
    render_options options;
    options.brightness_use = true;
    options.brightness = 1.75f;
    EXPECT_EQ(render(p, options), expected_preview(p, 1.75f));
    options.brightness = 0; // a zero factor is ignored
    EXPECT_EQ(render(p, options), expected_preview(p, 1.0f));
    options.no_auto_brighten = true;
    EXPECT_EQ(render(p, options), expected_preview(p, 1.0f, false));
    // Put back so that the last check depends on the highlight mode alone. Brightness is still in
    // use at 0, which is why the expected factor remains 1.
    options.no_auto_brighten = false;
    options.highlight_use = true;
    options.highlight_mode = 1; // neither highlight stage, but no brightening
    EXPECT_EQ(render(p, options), expected_preview(p, 1.0f, false));
}

TEST(SessionPreview, CopiesTheOptionsIntoTheEngineInOrder) {
    session p;
    open_synthetic(p, {});
    c_tolvex_core& e = *p.engine();
    // The minimum is deliberately not in the first channel. The synthetic open supplies a common
    // black of 128, so moving 20 out gives 148 and leaves 30 - 20 = 10 in channel 0 and 0 in
    // channel 1.
    const uint32_t channel_black[4] = {30, 20, 25, 40};
    std::copy(channel_black, channel_black + 4, e.channel_black);
    render_options options;
    options.auto_wb = options.gray_box_use = true;
    options.gray_box[0] = 1, options.gray_box[1] = 2, options.gray_box[2] = 3, options.gray_box[3] = 4;
    options.camera_wb = true;
    options.saturation_use = true;
    options.saturation_level = 4000;
    options.denoise_use = options.median_use = options.highlight_use = true;
    options.denoise = -3;
    options.median_passes = -1;
    options.highlight_mode = -7;
    options.aberration_use = true;
    options.aberration_red = 2;
    options.aberration_blue = 0.5f;
    render(p, options);
    EXPECT_EQ(e.use_auto_wb, 1);
    EXPECT_EQ(e.gray_box[2], 3u);
    EXPECT_EQ(e.use_camera_wb, 1);
    // The smallest channel black moves into the common level.
    EXPECT_EQ(e.black_level, 128u + 20);
    EXPECT_EQ(e.channel_black[0], 10u);
    EXPECT_EQ(e.channel_black[1], 0u);
    EXPECT_EQ(e.white_level, 4000u);
    // Negative values count as 0.
    EXPECT_EQ(e.denoise_threshold, 0);
    EXPECT_EQ(e.median_passes, 0);
    EXPECT_EQ(e.highlight_mode, 0);
    // The engine holds the reciprocals of the options: red 2 becomes 0.5 and blue 0.5 becomes 2.
    EXPECT_EQ(e.aberration_scale[0], 0.5);
    EXPECT_EQ(e.aberration_scale[2], 2.0);
    EXPECT_EQ(e.apply_output_curve, 1);
    options.darkness_use = true;
    options.darkness_level = 99;
    render(p, options);
    // An explicit darkness level has the last word: the result is exactly 99, with no channel
    // minimum added to it.
    EXPECT_EQ(e.black_level, 99u);
}

TEST(SessionPreview, TakesTheWhiteBalanceByTheFirstRuleThatApplies) {
    session p;
    open_synthetic(p, {});
    c_tolvex_core& e = *p.engine();
    render_options options;
    // With no option set, the multipliers of the open are used as they are.
    render(p, options);
    EXPECT_EQ(std::vector<float>(e.scale_multipliers, e.scale_multipliers + 4),
              (std::vector<float>{2.0f, 1.0f, 1.5f, 0}));

    options.temperature_use = true;
    options.temperature = 4000;
    options.green = 1.25f;
    render(p, options);
    double white[3];
    c_tolvex_core::temperature_to_rgb(4000, white);
    // Each default multiplier is divided by the white colour of the temperature. Green's white is
    // first divided by the green option, so 1.25 raises its multiplier by a quarter. Dividing by
    // the smallest then brings the lowest of the three to exactly 1.
    float m[3] = {static_cast<float>(2.0 / white[0]), static_cast<float>(1.0 / (white[1] / 1.25f)),
                  static_cast<float>(1.5 / white[2])};
    const float smallest = *std::min_element(m, m + 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(e.scale_multipliers[c], m[c] / smallest) << c;
    EXPECT_EQ(e.scale_multipliers[3], 0);

    // The temperature options stay switched on, so this render shows that custom multipliers win
    // over them. The fourth value, 7, is dropped to 0 for a three-colour image.
    options.custom_wb_use = true;
    const float custom[4] = {1.5f, 1.0f, 2.5f, 7.0f};
    std::copy(custom, custom + 4, options.custom_wb);
    render(p, options);
    EXPECT_EQ(std::vector<float>(e.scale_multipliers, e.scale_multipliers + 4),
              (std::vector<float>{1.5f, 1.0f, 2.5f, 0}));
}

TEST(SessionPreview, ChangesPixelsThroughHighlightModesAndKeepsRepeatsIdentical) {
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
        image.half_size_shift = 1;
        session p;
        open_synthetic(p, image);
        // Multipliers below 1 put the clipping levels inside the data.
        render_options options;
        options.custom_wb_use = true;
        const float custom[4] = {0.5f, 0.6f, 0.7f, 0};
        std::copy(custom, custom + 4, options.custom_wb);
        // The baseline uses the same multipliers but none of the row's features, so a difference
        // further down comes from that feature and not from the white balance.
        const std::vector<uint8_t> plain = render(p, options);
        image.mix_green = c.mix_green;
        image.fuji_diagonal_width = c.diagonal ? 20 : 0;
        // Mixed greens and the diagonal width belong to the image rather than to the options, so
        // the session has to be opened again to change them.
        open_synthetic(p, image);
        options.highlight_use = c.highlight > 0;
        options.highlight_mode = c.highlight;
        options.median_use = c.median > 0;
        options.median_passes = c.median;
        int columns = 0, rows = 0;
        const std::vector<uint8_t> first = render(p, options, &columns, &rows);
        EXPECT_NE(first, plain);
        // A stage that worked on the backup itself, or left its settings in the engine, would show
        // up here as a second result unlike the first.
        EXPECT_EQ(render(p, options), first);
        if (c.diagonal) {
            // The diagonal width of 20 is halved by the half-size shift to 10, and 10 / sqrt(0.5)
            // is 14.14, cut to 14 columns. The engine's width reads 0 afterwards.
            EXPECT_EQ(columns, static_cast<int>(10 / std::sqrt(0.5)));
            EXPECT_EQ(p.engine()->fuji_diagonal_width, 0);
        }
    }
}

TEST(SessionPreview, TheSizeIsKnownBeforeTheStagesRun) {
    struct row {
        const char* what;
        uint16_t diagonal;
        double aspect;
        int orientation;
    };
    // Diagonal layout, photosite aspect and turn each change the size, and the last row combines
    // all three, so the prediction must apply them in the same order and with the same rounding as
    // the stages.
    for (const row c : {row{"plain", 0, 1.0, 0}, row{"diagonal layout", 20, 1.0, 0}, row{"tall photosites", 0, 0.7, 0},
                        row{"wide photosites", 0, 1.6, 6}, row{"both, turned", 20, 1.3, 5}}) {
        SCOPED_TRACE(c.what);
        open_image image;
        image.width = 24;
        image.height = 20;
        image.half_size_shift = 1;
        image.fuji_diagonal_width = c.diagonal;
        image.orientation = c.orientation;
        session p;
        open_synthetic(p, image);
        // Set on the engine after the open and before the first size query, so that the prediction
        // and the run see the same aspect.
        p.engine()->pixel_aspect = c.aspect;
        int expected_columns = 0, expected_rows = 0;
        ASSERT_EQ(p.preview_size(expected_columns, expected_rows), status());
        int columns = 0, rows = 0;
        ASSERT_EQ(p.run_preview({}, columns, rows), status());
        EXPECT_EQ(columns, expected_columns);
        EXPECT_EQ(rows, expected_rows);
        // And still after a preview has run.
        ASSERT_EQ(p.preview_size(expected_columns, expected_rows), status());
        // A preview leaves the engine changed, for example with a diagonal width of 0, so the size
        // cannot simply be worked out from what the engine holds now.
        EXPECT_EQ(columns, expected_columns);
        EXPECT_EQ(rows, expected_rows);
    }
}

TEST(SessionPreview, BlendingThatChangesNothingGivesTheSameBytesAsNoStage) {
    // With every multiplier at 1 or more no value exceeds the clip, so the blend leaves the copy as it was.
    session p;
    open_synthetic(p, {});
    const std::vector<uint8_t> direct = render(p, {});
    render_options options;
    options.highlight_use = true;
    options.highlight_mode = 2;
    // Mode 2 goes through a working copy, while the direct render needs none. Equal bytes show
    // that the two paths agree, and that this mode keeps the automatic brightening which mode 1
    // turns off.
    EXPECT_EQ(render(p, options), direct);
    EXPECT_EQ(direct, expected_preview(p));
}

TEST(SessionPreview, FailsWithTheStatusesOfItsSteps) {
    render_options options;
    int columns = 0, rows = 0;
    session closed;
    EXPECT_EQ(closed.run_preview(options, columns, rows), status_code::file_not_opened);
    EXPECT_EQ(closed.preview_size(columns, rows), status_code::file_not_opened);

    // A temperature path with a multiplier of 0 cannot be normalised.
    session p;
    open_image zero;
    // The temperature rule divides by the smallest multiplier. With this one at 0 the smallest is
    // 0 as well, so the preview has to stop with a status instead of dividing.
    zero.default_multipliers[2] = 0;
    open_synthetic(p, zero);
    options.temperature_use = true;
    options.temperature = 5000;
    options.green = 1;
    EXPECT_EQ(p.run_preview(options, columns, rows), status_code::unexpected_failure);
    // Switched off so that the cases below get past the white balance to the step they aim at.
    options.temperature_use = false;

    // The rebuild map is the first allocation of a preview that reuses its working image.
    open_synthetic(p, {});
    options.highlight_use = true;
    options.highlight_mode = 4;
    inject_allocation_failure(1);
    EXPECT_EQ(p.run_preview(options, columns, rows), status_code::memory_operation);
    // A working image of another size is replaced; when that fails the copy cannot be made.
    options.highlight_mode = 2;
    // Only the recorded size is falsified. It no longer matches what the preview needs, so the
    // image is replaced, and the armed failure hits that allocation.
    p.engine()->image_bytes = 8;
    inject_allocation_failure(1);
    EXPECT_EQ(p.run_preview(options, columns, rows), status_code::memory_manipulation);
    inject_allocation_failure(0);
    // The same options succeed once allocation works again, so a refused preview leaves the
    // session usable without another open.
    EXPECT_EQ(p.run_preview(options, columns, rows), status());
    // Without a stage before or after the conversion no working image is made, so none can be refused.
    options.highlight_use = false;
    // With the old image gone, a path that wanted one would have to allocate it and run into the
    // armed failure. Success, and an image that is still null afterwards, show that it was not
    // needed.
    p.engine()->image.reset();
    inject_allocation_failure(1);
    EXPECT_EQ(p.run_preview(options, columns, rows), status());
    inject_allocation_failure(0);
    EXPECT_FALSE(p.engine()->image);
}

} // namespace
} // namespace tolvex
