// Decoding speed of the Nikon, Pentax, Panasonic, Olympus and Sony codings on generated 24-megapixel
// frames (sensor-like statistics), in samples per second; the stream's bits per sample are shown too.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

#include "tests/engine/decoder_buffers.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/sample_frames.h"
#include "tests/support/sony_encoder.h"

using namespace tolvex;

namespace {

// Measures six raw decoders, each on a synthetic frame that is encoded in memory before the clock
// starts. The benchmark functions differ in encoder, sample depth and engine fields; they pass the
// finished file and the decoder call to run, which builds one engine and repeats the decoding on
// it. Where the coding has maker data, joined puts it ahead of the samples, and its size becomes
// the data offset. The frame width given to run must be the one the stream was encoded with.
constexpr int width = 6016, height = 4000;

// Runs decode over the file from data_offset on, as the processor would call it, until the timing is
// stable; the engine's curve is restored before each run for the decoders that replace it.
template <class Decode> void run(benchmark::State& state, std::vector<uint8_t> file, uint32_t data_offset,
                                 size_t stream_bytes, int frame_width, Decode decode, uint16_t byte_order = 0x4949,
                                 const std::function<void(c_tolvex_core&)>& prepare = {}) {
    auto engine = test::decoder_engine(std::move(file), frame_width, height, 0x94949494, 3, byte_order);
    engine->raw_data_offset = data_offset;
    // A default that prepare can replace, since it runs afterwards; the 14-bit Nikon run does so.
    engine->bits_per_sample = 12;
    if (prepare)
        prepare(*engine);
    for (auto _ : state) {
        // Refilling the curve and seeking are inside the timed loop and count in the result.
        test::set_identity_curve(*engine);
        engine->seek_file(data_offset);
        decode(*engine);
        benchmark::DoNotOptimize(engine->raw_image[0]);
    }
    // Maker data is left out of stream_bytes. A stream of 36,096,000 bytes for 6016 x 4000 samples
    // would show 12 bits.
    state.counters["stream_bits_per_sample"] = 8.0 * static_cast<double>(stream_bytes) / (frame_width * height);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frame_width * height);
}

// Maker data first, samples after it.
std::vector<uint8_t> joined(const std::vector<uint8_t>& meta, const std::vector<uint8_t>& stream) {
    // The stream starts at meta.size(), the offset that the callers give to run.
    std::vector<uint8_t> file = meta;
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

void decode_nikon(benchmark::State& state, uint8_t version0, uint8_t version1, int bits, int table) {
    // Half of the range, 2048 for 12 bits and 8192 for 14. The same four seeds go into the maker
    // data and to the encoder, because prediction has to start from equal values on both sides.
    const uint16_t mid = static_cast<uint16_t>(1 << (bits - 1));
    const uint16_t seeds[2][2] = {{mid, mid}, {mid, mid}};
    test::nikon_meta meta;
    meta.version[0] = version0;
    meta.version[1] = version1;
    std::memcpy(meta.seeds, seeds, sizeof seeds);
    int split = 0;
    if (version0 == 0x44 && version1 == 0x20) { // the lossy coding with its split halfway
        // 257 points in equal steps: for 12 bits 0, 16, 32 and so on to 4096, one above the
        // largest sample.
        for (int k = 0; k <= 256; ++k)
            meta.curve.push_back(static_cast<uint16_t>(k << (bits - 8)));
        // Row 2000, set for the maker data and the encoder at once so that both change over at the
        // same row.
        meta.split_row = static_cast<uint16_t>(split = height / 2);
    }
    auto stream = test::nikon_encode(test::synthetic_frame(width, height, bits), width, height, seeds, table, split);
    std::vector<uint8_t> block = test::nikon_meta_block(meta, test::endian::little);
    const uint32_t offset = static_cast<uint32_t>(block.size());
    // The captured depth reaches the engine through prepare, after run has set 12.
    run(
        state, joined(block, stream.bytes), offset, stream.bytes.size(), width,
        [](c_tolvex_core& e) { e.decode_nikon_compressed(); }, 0x4949,
        [bits](c_tolvex_core& e) { e.bits_per_sample = bits; });
}

void decode_pentax(benchmark::State& state) {
    auto stream = test::pentax_encode(test::synthetic_frame(width, height, 12), width, height, test::endian::big);
    const uint32_t offset = static_cast<uint32_t>(stream.maker_data.size());
    // 0x4D4D is "MM", big-endian, to agree with the byte order given to the encoder.
    run(
        state, joined(stream.maker_data, stream.bytes), offset, stream.bytes.size(), width,
        [](c_tolvex_core& e) { e.decode_pentax_huffman(); }, 0x4D4D);
}

void decode_panasonic(benchmark::State& state) {
    // 6006 is 429 x 14, while 6016 would leave 10 pixels over.
    const int columns = 6006; // a whole number of 14-pixel groups
    auto stream = test::panasonic_encode(test::synthetic_frame(columns, height, 12), columns, height);
    // The size is taken first, because the vector is moved away in the call to run.
    const size_t bytes = stream.bytes.size();
    run(
        state, std::move(stream.bytes), 0, bytes, columns, [](c_tolvex_core& e) { e.decode_panasonic(); }, 0x4949,
        [](c_tolvex_core& e) { e.decoder_flags = 0x2008; });
}

void decode_olympus(benchmark::State& state) {
    auto stream = test::olympus_encode(test::synthetic_frame(width, height, 12), width, height, width);
    const size_t bytes = stream.size();
    run(state, std::move(stream), 0, bytes, width, [](c_tolvex_core& e) { e.decode_olympus(); });
}

void decode_sony_arw(benchmark::State& state) {
    auto stream = test::arw_encode(test::synthetic_frame(width, height, 12), width, height);
    const size_t bytes = stream.size();
    run(state, std::move(stream), 0, bytes, width, [](c_tolvex_core& e) { e.decode_sony_arw(); });
}

void decode_sony_arw2(benchmark::State& state) {
    // This frame is generated with 11 bits, the others in this group with 12 or 14.
    auto rows = test::arw2_encode(test::synthetic_frame(width, height, 11), width, height);
    const size_t bytes = rows.bytes.size();
    run(state, std::move(rows.bytes), 0, bytes, width, [](c_tolvex_core& e) { e.decode_sony_arw2(); });
}

} // namespace

// The captured values are two version bytes, the sample depth and the encoder's table number. The
// pair 0x44, 0x20 is what switches on the curve and the split row.
BENCHMARK_CAPTURE(decode_nikon, lossless_12bit, 0x46, 0x30, 12, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_nikon, lossless_14bit, 0x46, 0x30, 14, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_nikon, lossy_12bit_split, 0x44, 0x20, 12, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_pentax)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_panasonic)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_olympus)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_sony_arw)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_sony_arw2)->Unit(benchmark::kMillisecond);
