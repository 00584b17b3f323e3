// Compressed NEF decoding speed on a generated 24-megapixel frame, lossless 12- and 14-bit and the
// lossy 12-bit coding with a split row halfway.
#include <benchmark/benchmark.h>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/sample_frames.h"

using namespace tolvex;

namespace {

// Measures decode_nikon_compressed on a synthetic frame that is encoded in memory together with
// its maker data. The registrations at the end choose version bytes, sample depth and code table,
// and the version bytes decide whether a curve and a split row are added. The file is the maker
// block followed by the coded samples. One engine and one output buffer serve all passes, with the
// tone curve set back to identity before each decode.
constexpr int width = 6016, height = 4000;

void decode_nikon(benchmark::State& state, uint8_t version0, uint8_t version1, int bits, int table) {
    // Prediction starts at mid-range, 2048 for 12 bits or 8192 for 14. The encoder and the maker
    // block must get the same seeds.
    const uint16_t mid = static_cast<uint16_t>(1 << (bits - 1));
    const uint16_t seeds[2][2] = {{mid, mid}, {mid, mid}};
    test::nikon_meta meta;
    meta.version[0] = version0;
    meta.version[1] = version1;
    std::memcpy(meta.seeds, seeds, sizeof seeds);
    int split = 0;
    if (version0 == 0x44 && version1 == 0x20) {
        // 257 evenly spaced points, for 12 bits from 0 to 4096 in steps of 16.
        for (int k = 0; k <= 256; ++k)
            meta.curve.push_back(static_cast<uint16_t>(k << (bits - 8)));
        // One assignment gives row 2000 to both the maker block and the encoder.
        meta.split_row = static_cast<uint16_t>(split = height / 2);
    }
    auto frame = test::synthetic_frame(width, height, bits);
    auto stream = test::nikon_encode(frame, width, height, seeds, table, split);
    state.counters["stream_bits_per_sample"] = 8.0 * stream.bytes.size() / (width * height);
    std::vector<uint8_t> file = test::nikon_meta_block(meta, test::endian::little);
    // Read before the samples are appended, when the size is still that of the maker block.
    uint32_t data_offset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), stream.bytes.begin(), stream.bytes.end());

    c_tolvex_core engine;
    engine.file = io::input_stream::from_bytes(std::move(file));
    engine.byte_order = 0x4949;
    engine.raw_width = engine.width = width;
    engine.raw_height = engine.height = height;
    engine.bits_per_sample = bits;
    engine.raw_data_offset = data_offset;
    engine.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t{width} * (height + 7), 2)));
    for (auto _ : state) {
        // Each pass starts from the same curve; the refill is part of the measured time.
        for (int i = 0; i < 0x10000; ++i)
            engine.tone_curve[i] = static_cast<uint16_t>(i);
        engine.decode_nikon_compressed();
        benchmark::DoNotOptimize(engine.raw_image[width * height - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

} // namespace

BENCHMARK_CAPTURE(decode_nikon, lossless_12bit, 0x46, 0x30, 12, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_nikon, lossless_14bit, 0x46, 0x30, 14, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_nikon, lossy_12bit_split, 0x44, 0x20, 12, 0)->Unit(benchmark::kMillisecond);
