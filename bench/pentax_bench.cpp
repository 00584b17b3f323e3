// Huffman-coded PEF decoding speed on a generated 24-megapixel 12-bit frame.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/sample_frames.h"

using namespace tolvex;

namespace {

// Measures decode_pentax_huffman on a synthetic 12-bit frame encoded in memory. The encoder
// returns maker data and coded samples separately, and they are joined into one file with the
// maker data first. The passes reuse one engine and one output buffer.
constexpr int width = 6016, height = 4000;

void decode_pentax(benchmark::State& state) {
    auto frame = test::synthetic_frame(width, height, 12);
    auto stream = test::pentax_encode(frame, width, height, test::endian::big);
    state.counters["stream_bits_per_sample"] = 8.0 * stream.bytes.size() / (width * height);
    std::vector<uint8_t> file = stream.maker_data;
    // Taken before the samples are appended, so it is the position where they begin.
    uint32_t data_offset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), stream.bytes.begin(), stream.bytes.end());

    c_tolvex_core engine;
    engine.file = io::input_stream::from_bytes(std::move(file));
    // 0x4D4D is "MM", big-endian, the order the encoder was given.
    engine.byte_order = 0x4D4D;
    engine.raw_width = engine.width = width;
    engine.raw_height = engine.height = height;
    engine.bits_per_sample = 12;
    engine.raw_data_offset = data_offset;
    // Zero-filled, with seven rows more than the frame.
    engine.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t{width} * (height + 7), 2)));
    for (auto _ : state) {
        engine.decode_pentax_huffman();
        // Looks at the last sample of the frame, index 24,063,999.
        benchmark::DoNotOptimize(engine.raw_image[width * height - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

} // namespace

BENCHMARK(decode_pentax)->Unit(benchmark::kMillisecond);
