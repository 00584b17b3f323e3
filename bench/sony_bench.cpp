// Sony ARW and ARW2 decoding speed on generated 24-megapixel frames (12-bit chain, 11-bit blocks).
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/sample_frames.h"
#include "tests/support/sony_encoder.h"

using namespace tolvex;

namespace {

// Times the two Sony decoders on frames of 6016 x 4000 samples. Each benchmark generates and
// encodes its frame before the loop, moves the bytes into an engine made by engine_over, then
// rewinds and decodes once per pass. Encoder and engine share these dimensions, so changing them
// here keeps both in step.
constexpr int width = 6016, height = 4000;

std::unique_ptr<c_tolvex_core> engine_over(std::vector<uint8_t> bytes) {
    auto engine = std::make_unique<c_tolvex_core>();
    engine->file = io::input_stream::from_bytes(std::move(bytes));
    engine->byte_order = 0x4949;
    engine->raw_width = engine->width = width;
    engine->raw_height = engine->height = height;
    // Needs 6016 * 4007 * 2 = 48,212,224 bytes, seven rows more than the frame has.
    engine->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t{width} * (height + 7), 2)));
    for (int i = 0; i < 0x10000; ++i)
        engine->tone_curve[i] = static_cast<uint16_t>(i);
    return engine;
}

void decode_sony_arw(benchmark::State& state) {
    auto stream = test::arw_encode(test::synthetic_frame(width, height, 12), width, height);
    // Taken before the move on the next line, which gives the bytes away. The factor 8.0 makes the
    // division floating-point, so 36,096,000 bytes over 24,064,000 samples would show as 12.0, and
    // fractions survive.
    state.counters["stream_bits_per_sample"] = 8.0 * stream.size() / (width * height);
    auto engine = engine_over(std::move(stream));
    for (auto _ : state) {
        engine->seek_file(0);
        engine->decode_sony_arw();
        // Index 24,063,999 is the last sample of the last row, so the value kept alive lies at the
        // very end of the frame.
        benchmark::DoNotOptimize(engine->raw_image[width * height - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

void decode_sony_arw2(benchmark::State& state) {
    auto rows = test::arw2_encode(test::synthetic_frame(width, height, 11), width, height);
    // Only the bytes member of the encoder's result is moved into the engine.
    auto engine = engine_over(std::move(rows.bytes));
    for (auto _ : state) {
        engine->seek_file(0);
        engine->decode_sony_arw2();
        benchmark::DoNotOptimize(engine->raw_image[width * height - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

} // namespace

BENCHMARK(decode_sony_arw)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_sony_arw2)->Unit(benchmark::kMillisecond);
