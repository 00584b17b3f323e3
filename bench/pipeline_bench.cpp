// Speed of a preview of a 24-megapixel Bayer file (a 3000 x 2000 working image): the whole GetPreviewImage
// with default settings, and each stage alone on a fresh copy so that in-place stages always see the same input.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "component/tolvex3_object.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/com_host.h"
#include "tests/support/frame_host.h"

using namespace tolvex;

namespace {

constexpr int bench_width = 3000, bench_height = 2000;
// 3000 * 2000 = 6,000,000 pixels; widening the first factor makes the whole product a size_t.
constexpr size_t bench_pixels = size_t{bench_width} * bench_height;

// Smooth scene with sensor noise and a clipped patch, white-balanced as the open leaves it.
const std::vector<uint16_t>& scene() {
    // The lambda runs once, on the first call, and the fixed seed gives the same noise to every
    // benchmark in the process.
    static const std::vector<uint16_t> pixels = [] {
        std::vector<uint16_t> values(bench_pixels * 4);
        std::mt19937 random(2024);
        std::normal_distribution<float> noise(0, 300);
        for (int row = 0; row < bench_height; ++row)
            for (int col = 0; col < bench_width; ++col) {
                // Four values are stored per pixel, row by row: row 1, column 2 starts at (3000 +
                // 2) * 4 = 12008.
                uint16_t* p = &values[(size_t{static_cast<size_t>(row)} * bench_width + col) * 4];
                // The ramps peak at 4000 + 20 * 499 + 10 * 999 = 23970, far below 65535 even with
                // noise of deviation 300, so in practice only the patch below is clipped.
                const float base = 4000 + 20 * (row % 500) + 10 * (col % 1000);
                for (int c = 0; c < 4; ++c) {
                    float v = base * (c == 1 || c == 3 ? 1.0f : 0.7f) + noise(random);
                    // The noise is drawn before this test, so moving the patch leaves the random
                    // sequence of the other pixels unchanged. The patch spans 499 x 499 pixels,
                    // about 4% of the picture.
                    if (row > 1500 && col > 2500)
                        v = 65535;
                    // Clamping has to come before the cast, because converting a float outside the
                    // range of uint16_t is undefined.
                    p[c] = static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f));
                }
            }
        return values;
    }();
    return pixels;
}

// Restores the size fields together with the pixels, since a stage may have changed both. The copy
// relies on working_pixel being exactly as large as the scene's four uint16_t values.
void load_scene(c_tolvex_core& e) {
    e.width = e.image_width = bench_width;
    e.height = e.image_height = bench_height;
    // The geometry stages replace the image by one of another size.
    e.image.reset(static_cast<working_pixel*>(guarded_malloc(bench_pixels, sizeof(working_pixel))));
    std::memcpy(e.image.get(), scene().data(), bench_pixels * sizeof(working_pixel));
}

// Sets the engine's settings but no pixels, so it is paired with load_scene. The timed loops do
// not call it again: a stage that changes one of these settings passes the change on to the next
// iteration.
void prepare(c_tolvex_core& e) {
    e.colors = 3;
    e.half_size_shift = 1;
    e.raw_color = 1;
    e.lookup_camera_matrix("Canon", "EOS 5D");
    e.scale_multipliers[0] = 2.2f;
    e.scale_multipliers[1] = 1.0f;
    e.scale_multipliers[2] = 1.3f;
    e.scale_multipliers[3] = 1.0f;
    e.apply_output_curve = 1;
}

// Runs one stage repeatedly, with the reload of its input kept out of the measured time. The first
// load_scene, before the loop, also builds the shared scene. Only size, pixels and color count are
// restored between iterations, so a lambda that needs another setting assigns it itself on each
// run.
template <class Stage> void time_stage(benchmark::State& state, Stage stage) {
    auto e = std::make_unique<c_tolvex_core>();
    prepare(*e);
    load_scene(*e);
    for (auto _ : state) {
        state.PauseTiming();
        load_scene(*e);
        e->colors = 3;
        state.ResumeTiming();
        stage(*e);
        benchmark::ClobberMemory();
    }
    // The rate is per input pixel, also for the geometry stages, whose output has another size.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench_pixels));
}

void convert_to_output_rgb(benchmark::State& state) {
    time_stage(state, [](c_tolvex_core& e) { e.convert_to_output_rgb(); });
}

void build_output_lut(benchmark::State& state) {
    auto e = std::make_unique<c_tolvex_core>();
    prepare(*e);
    load_scene(*e);
    // The conversion runs once, before timing, because the table is built from what it leaves in
    // the engine; the loop then rebuilds the table from that same state.
    e->convert_to_output_rgb();
    std::vector<uint8_t> table(0x10000);
    for (auto _ : state) {
        e->build_output_lut(table.data(), bench_width, bench_height);
        benchmark::DoNotOptimize(table.data());
    }
}

void median_filter_one_pass(benchmark::State& state) {
    time_stage(state, [](c_tolvex_core& e) {
        e.median_passes = 1;
        e.apply_median_filter();
    });
}

void blend_highlights(benchmark::State& state) {
    time_stage(state, [](c_tolvex_core& e) {
        // Lowers this multiplier from the 1.0 of prepare, which makes it the smallest of the four
        // (2.2, 0.6, 1.3, 1.0).
        e.scale_multipliers[1] = 0.6f;
        e.blend_highlights();
    });
}

void rebuild_highlights(benchmark::State& state) {
    time_stage(state, [](c_tolvex_core& e) {
        e.highlight_mode = 5;
        e.rebuild_highlights();
    });
}

void stretch_pixel_aspect(benchmark::State& state) {
    time_stage(state, [](c_tolvex_core& e) {
        e.pixel_aspect = 0.5;
        e.stretch_pixel_aspect();
    });
}

void rotate_fuji_layout(benchmark::State& state) {
    time_stage(state, [](c_tolvex_core& e) {
        e.fuji_diagonal_width = 2 * 1400;
        e.rotate_fuji_layout();
    });
}

void write_preview_bytes(benchmark::State& state) {
    auto e = std::make_unique<c_tolvex_core>();
    prepare(*e);
    load_scene(*e);
    e->convert_to_output_rgb();
    std::vector<uint8_t> table(0x10000);
    // The conversion and the table must both be done before the loop, which then measures only the
    // writing of the bytes.
    e->build_output_lut(table.data(), bench_width, bench_height);
    std::vector<uint8_t> bytes(bench_pixels * 3);
    e->orientation = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        e->write_preview_bytes(table.data(), bytes.data(), bench_width * 3, false);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench_pixels));
}

// The default preview's stages in order, on buffers kept from one run to the next as repeated previews keep
// them: copy of the backup, conversion with histogram, table, oriented bytes.
void default_preview_stages(benchmark::State& state) {
    auto e = std::make_unique<c_tolvex_core>();
    prepare(*e);
    load_scene(*e);
    const std::vector<uint16_t>& backup = scene();
    std::vector<uint8_t> table(0x10000);
    std::vector<uint8_t> bytes(bench_pixels * 3);
    for (auto _ : state) {
        // The conversion works in place, so each pass has to start from the backup. Unlike in
        // time_stage this copy is timed, being part of what a preview costs.
        std::memcpy(e->image.get(), backup.data(), bench_pixels * sizeof(working_pixel));
        e->colors = 3;
        e->convert_to_output_rgb();
        e->build_output_lut(table.data(), bench_width, bench_height);
        e->write_preview_bytes(table.data(), bytes.data(), bench_width * 3, false);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench_pixels));
}

// The session as an open of the scene leaves it.
void open_scene(session& s) {
    session::engine_ptr engine = session::make_engine();
    c_tolvex_core& e = *engine;
    prepare(e);
    load_scene(e);
    e.pixel_aspect = 1.0;
    // At eight bytes per pixel this is 48,000,000, well within 32 bits.
    e.image_bytes = static_cast<uint32_t>(bench_pixels * sizeof(working_pixel));
    // The session receives its own second copy of the scene, apart from the engine's image, so
    // previews can start again from unaltered pixels.
    owned_buffer<working_pixel[]> backup(
        static_cast<working_pixel*>(guarded_malloc(bench_pixels, sizeof(working_pixel))));
    std::memcpy(backup.get(), scene().data(), e.image_bytes);
    open_summary summary;
    // Taken from the engine after prepare has looked up the camera, so the summary and the engine
    // hold the same matrix.
    std::memcpy(summary.camera_to_rgb, e.camera_to_rgb, sizeof summary.camera_to_rgb);
    const float multipliers[4] = {2.2f, 1.0f, 1.3f, 0};
    std::copy(multipliers, multipliers + 4, summary.default_multipliers);
    summary.colors = 3;
    // Read into a local first, so that the call below does not reach through e while ownership of
    // the engine is being handed over.
    const size_t bytes = e.image_bytes;
    s.open_prepared(std::move(engine), std::move(backup), bytes, summary);
}

// GetPreviewImage as a host calls it, frame creation and the copy into the frame included; the host drops
// each frame before asking for the next one. Arg: orientation.
void get_preview_image(benchmark::State& state) {
    // Locals are destroyed in reverse order, so the object is released before the frame host, and
    // the apartment goes last.
    test::apartment apartment;
    test::in_process_frames frames;
    tolvex3::com_ptr<ITolvex3> object;
    CTolvex3::create(nullptr, IID_ITolvex3, object.put_void());
    // The cast is valid because create was called directly in this process and object points to
    // the CTolvex3 itself. It gives access to the component's session, so the scene can be
    // installed without a file.
    session& p = static_cast<CTolvex3*>(object.get())->processor.file;
    open_scene(p);
    p.engine()->orientation = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        tolvex3::com_ptr<IUnknown> frame;
        object->GetPreviewImage(frame.put());
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench_pixels));
}

// Renders with default settings straight into a caller's buffer. Compared with get_preview_image
// at orientation 0, the difference is mainly the price of the COM call, the frame and the copy
// into it.
void render_preview(benchmark::State& state) {
    session p;
    open_scene(p);
    std::vector<uint8_t> bytes(bench_pixels * 3);
    for (auto _ : state) {
        p.render_preview({}, bytes.data(), bench_width * 3, channel_order::rgb);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bench_pixels));
}

} // namespace

BENCHMARK(get_preview_image)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(render_preview)->Unit(benchmark::kMillisecond);
BENCHMARK(default_preview_stages)->Unit(benchmark::kMillisecond);
// Each Arg becomes a separate run, reported under its own name, and reaches the function as
// state.range(0), here the orientation.
BENCHMARK(write_preview_bytes)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(convert_to_output_rgb)->Unit(benchmark::kMillisecond);
BENCHMARK(build_output_lut)->Unit(benchmark::kMillisecond);
BENCHMARK(median_filter_one_pass)->Unit(benchmark::kMillisecond);
BENCHMARK(blend_highlights)->Unit(benchmark::kMillisecond);
BENCHMARK(rebuild_highlights)->Unit(benchmark::kMillisecond);
BENCHMARK(stretch_pixel_aspect)->Unit(benchmark::kMillisecond);
BENCHMARK(rotate_fuji_layout)->Unit(benchmark::kMillisecond);
