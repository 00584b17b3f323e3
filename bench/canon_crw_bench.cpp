// CRW decoding speed on a generated 8.3-megapixel frame (3344 x 2480, the largest CRW sensor) with
// the statistics of a camera's, coded by the test encoder, with and without the low-bit area.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/sample_frames.h"

using namespace tolvex;

namespace {

// Times decode_canon_crw on a frame generated in memory, once without and once with the low-bit
// area. make_file builds the bytes, and the benchmark sets up one engine over them and decodes the
// same data into the same buffer in each pass. The error flag is looked at after the loop, and the
// speed is given in samples per second.
constexpr int frame_width = 3344;
constexpr int frame_height = 2480;

std::vector<uint8_t> make_file(bool low_bits) {
    // The area for low bits goes with 12-bit samples; without it the frame has 10 bits.
    std::vector<uint16_t> samples = test::synthetic_frame(frame_width, frame_height, low_bits ? 12 : 10, 77);
    // Zero bytes fill the file up to the offset where the coded data has to start.
    std::vector<uint8_t> file(test::crw_raw_data_offset, 0);
    std::vector<uint8_t> data = test::encode_crw_raw_data(samples, frame_width, frame_height, {0, low_bits});
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void decode_canon_crw_frame(benchmark::State& state) {
    bool low_bits = state.range(0) != 0;
    c_tolvex_core engine;
    engine.file = io::input_stream::from_bytes(make_file(low_bits));
    engine.raw_width = frame_width;
    engine.raw_height = frame_height;
    // The buffer has seven rows more than the frame. The 64-bit first factor keeps the product
    // from being computed in int.
    engine.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t{frame_width} * (frame_height + 7), 2)));
    for (auto _ : state) {
        engine.decode_canon_crw();
        benchmark::DoNotOptimize(engine.raw_image[12345]);
    }
    if (engine.data_error)
        state.SkipWithError("the generated frame did not decode cleanly");
    state.SetItemsProcessed(state.iterations() * int64_t{frame_width} * frame_height);
    state.counters["bytes_per_sample"] = static_cast<double>(engine.file->size()) / frame_width / frame_height;
}

} // namespace

BENCHMARK(decode_canon_crw_frame)->Arg(0)->Arg(1)->ArgName("low_bits")->Unit(benchmark::kMillisecond);
