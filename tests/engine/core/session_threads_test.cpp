// A file's decoding and previews on one, two and many threads: the decoder's frame, the backup and the preview
// bytes are the same bit for bit, upright or turned, with the stages that copy the backup first or not.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/core/open_bytes.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

struct rendered {
    std::vector<uint16_t> frame;
    std::vector<uint8_t> backup;
    std::vector<std::vector<uint8_t>> previews;
};

rendered render_on(unsigned threads, const std::vector<uint8_t>& file, const std::vector<render_options>& options) {
    rendered out;
    session inspect(session_options{.threads = threads});
    EXPECT_EQ(inspect.open_memory(file.data(), file.size()), status());
    EXPECT_EQ(inspect.decode_samples(), status());
    const c_tolvex_core& e = *inspect.engine();
    out.frame.assign(e.raw_image.get(), e.raw_image.get() + size_t{e.raw_width} * e.raw_height);

    session s(session_options{.threads = threads});
    EXPECT_EQ(test::open_and_decode(s, file), status());
    const auto* backup = reinterpret_cast<const uint8_t*>(s.backup());
    out.backup.assign(backup, backup + s.backup_bytes());
    for (const render_options& o : options) {
        int columns = 0, rows = 0;
        EXPECT_EQ(s.preview_size(columns, rows), status());
        std::vector<uint8_t> bytes(size_t(columns) * size_t(rows) * 3);
        EXPECT_EQ(s.render_preview(o, bytes.data(), size_t(columns) * 3, channel_order::rgb), status());
        out.previews.push_back(std::move(bytes));
    }
    return out;
}

TEST(SessionThreads, EveryThreadCountGivesTheSameFrameBackupAndPreviews) {
    render_options blend;
    blend.highlight_use = true;
    blend.highlight_mode = 2;
    render_options automatic;
    automatic.auto_wb = true;
    const std::vector<render_options> options = {{}, blend, automatic};
    for (uint16_t orientation : {uint16_t{1}, uint16_t{6}}) {
        // Tiles of 256 photosites: six of them, those of the right and bottom edges cut by the frame.
        test::scene_dng_options scene;
        scene.width = 700;
        scene.height = 460;
        scene.orientation = orientation;
        const std::vector<uint8_t> file = test::scene_dng(scene);
        const rendered one = render_on(1, file, options);
        ASSERT_FALSE(one.frame.empty());
        for (unsigned threads : {2u, 7u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, orientation " << orientation);
            const rendered many = render_on(threads, file, options);
            EXPECT_EQ(many.frame, one.frame);
            EXPECT_EQ(many.backup, one.backup);
            ASSERT_EQ(many.previews.size(), one.previews.size());
            for (size_t i = 0; i < one.previews.size(); ++i)
                EXPECT_EQ(many.previews[i], one.previews[i]) << "options " << i;
        }
    }
}

} // namespace
} // namespace tolvex
