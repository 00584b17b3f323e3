// ORF adaptive decoding speed on a generated 24-megapixel 12-bit frame.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/sample_frames.h"

using namespace tolvex;

namespace {

// Measures decode_olympus on a synthetic 12-bit frame encoded in memory. Encoding and engine setup
// come before the loop, and the passes share one engine and one output buffer. The stream has
// nothing ahead of it, so decoding starts at byte 0.
constexpr int width = 6016, height = 4000;

void decode_olympus(benchmark::State& state) {
    auto frame = test::synthetic_frame(width, height, 12);
    auto stream = test::olympus_encode(frame, width, height, width);
    state.counters["stream_bits_per_sample"] = 8.0 * stream.size() / (width * height);

    c_tolvex_core engine;
    engine.file = io::input_stream::from_bytes(std::move(stream));
    engine.byte_order = 0x4949;
    engine.raw_width = engine.width = width;
    engine.raw_height = engine.height = height;
    // Seven rows more than the frame, zero-filled.
    engine.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t{width} * (height + 7), 2)));
    for (auto _ : state) {
        // The previous pass has moved the file position, so each one rewinds first.
        engine.seek_file(0);
        engine.decode_olympus();
        benchmark::DoNotOptimize(engine.raw_image[width * height - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

} // namespace

BENCHMARK(decode_olympus)->Unit(benchmark::kMillisecond);
