// CRW decoding speed on a generated 8.3-megapixel frame (3344 x 2480, the largest CRW sensor) of
// smooth shading with sensor-like noise, coded by the test encoder, with and without low bits.
#include <benchmark/benchmark.h>
#include <random>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/crw_encoder.h"

using namespace tolvex;

namespace {

constexpr int frame_width = 3344;
constexpr int frame_height = 2480;

std::vector<uint8_t> make_file(bool low_bits) {
    std::mt19937 random(77);
    std::normal_distribution<double> noise(0, low_bits ? 24 : 6);
    int top = low_bits ? 4095 : 1023;
    std::vector<uint16_t> samples(static_cast<size_t>(frame_width) * frame_height);
    for (int row = 0; row < frame_height; ++row)
        for (int col = 0; col < frame_width; ++col) {
            double level = (0.2 + 0.5 * col / frame_width + 0.2 * row / frame_height) * top;
            double value = level * (col % 2 ? 1.0 : 0.7) + noise(random);
            samples[static_cast<size_t>(row) * frame_width + col] = static_cast<uint16_t>(value < 0     ? 0
                                                                                          : value > top ? top
                                                                                                        : value);
        }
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
