// Decoding speed of the lossless-JPEG, packed and unpacked decoders on 24-megapixel frames with the
// statistics of a camera: 14-bit two-component predictor-1 streams, 12-bit packed rows (beside a memcpy of
// the same bytes), 16-bit words.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/bit_packer.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/sample_frames.h"

using namespace tolvex;

namespace {

constexpr int frame_width = 6000, frame_height = 4000;

// The first call generates both frames, whichever depth it asks for; any value other than 12
// selects the 14-bit one.
const std::vector<uint16_t>& frame(int bits) {
    static std::vector<uint16_t> twelve = test::synthetic_frame(frame_width, frame_height, 12);
    static std::vector<uint16_t> fourteen = test::synthetic_frame(frame_width, frame_height, 14);
    return bits == 12 ? twelve : fourteen;
}

// An engine over bytes with a raw frame of the benchmark's size, as the processor leaves it.
std::unique_ptr<c_tolvex_core> frame_engine(std::vector<uint8_t> bytes, int raw_width) {
    auto e = std::make_unique<c_tolvex_core>();
    // The bytes arrive by value and are moved into the stream, so each engine owns its copy and
    // the callers' static data stays intact.
    e->file = io::input_stream::from_bytes(std::move(bytes));
    // 0x4949 is "II", the TIFF mark for little-endian data, which agrees with how the 16-bit words
    // below are written.
    e->byte_order = 0x4949;
    e->raw_width = static_cast<uint16_t>(raw_width);
    e->raw_height = frame_height;
    e->width = frame_width;
    e->height = frame_height;
    e->cfa_pattern = 0x94949494;
    e->white_level = 0xFFFF;
    // An identity curve leaves sample values unchanged. The counter is wider than 16 bits because
    // a uint16_t could not reach 0x10000 and the loop would not end.
    for (uint32_t i = 0; i < 0x10000; ++i)
        e->tone_curve[i] = static_cast<uint16_t>(i);
    // Comes after the geometry fields, which have to be set before a frame can be sized.
    e->allocate_frame();
    return e;
}

// Times any decoder passed as a member pointer. Each pass rewinds the stream, since the previous
// one has consumed it, and overwrites the same raw frame.
void run(benchmark::State& state, c_tolvex_core& e, void (c_tolvex_core::*decoder)()) {
    for (auto _ : state) {
        e.seek_file(0);
        (e.*decoder)();
        benchmark::DoNotOptimize(e.raw_image[12345]);
    }
    // Reports two rates: pixels, 24,000,000 per pass for every decoder, and input bytes, which
    // depend on how tightly the format packs them.
    state.SetItemsProcessed(state.iterations() * int64_t{frame_width} * frame_height);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(e.file->size()));
}

void decode_lossless_jpeg_14bit(benchmark::State& state) {
    // Static, because the library may call the function several times while it settles the
    // iteration count, and the encoding should happen once.
    static std::vector<uint8_t> stream = [] {
        test::ljpeg_settings s;
        s.precision = 14;
        s.components = 2;
        s.table_of = {0, 1};
        // Two components share each row, so the encoder is told 3000 columns: 3000 * 2 = 6000
        // samples.
        return test::encode_lossless_jpeg(frame(14), frame_width / 2, frame_height, s);
    }();
    auto e = frame_engine(stream, frame_width);
    run(state, *e, &c_tolvex_core::decode_lossless_jpeg);
}

const std::vector<uint8_t>& packed_12bit() {
    static std::vector<uint8_t> packed = [] {
        test::packed_layout l;
        l.bits = 12;
        // 6000 samples of 12 bits fill 6000 * 3 / 2 = 9000 bytes, so a row ends on a byte
        // boundary.
        l.row_bytes = frame_width * 3 / 2;
        return test::pack_samples(frame(12), frame_width, frame_height, l);
    }();
    return packed;
}

void decode_packed_12bit(benchmark::State& state) {
    const std::vector<uint8_t>& packed = packed_12bit();
    // For this decoder raw_width carries the bytes of a packed row, 9000, while width stays at
    // 6000 pixels.
    auto e = frame_engine(packed, frame_width * 3 / 2);
    e->bits_per_sample = 12;
    run(state, *e, &c_tolvex_core::decode_packed);
}

// The yardstick of the packed decoder: copying its input, byte for byte, into a buffer of the same size.
void memcpy_of_the_packed_frame(benchmark::State& state) {
    const std::vector<uint8_t>& packed = packed_12bit();
    std::vector<uint8_t> copy(packed.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
}

void decode_unpacked_16bit(benchmark::State& state) {
    static std::vector<uint8_t> words = [] {
        // Each 14-bit sample takes a whole 16-bit word, so the input is 48,000,000 bytes against
        // 36,000,000 for the packed frame.
        test::byte_writer w(test::endian::little);
        for (uint16_t s : frame(14))
            w.u16(s);
        return w.take();
    }();
    auto e = frame_engine(words, frame_width);
    run(state, *e, &c_tolvex_core::decode_unpacked);
}

} // namespace

// A minimum of two seconds averages these slow passes over more iterations.
BENCHMARK(decode_lossless_jpeg_14bit)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(decode_packed_12bit)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(memcpy_of_the_packed_frame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(decode_unpacked_16bit)->Unit(benchmark::kMillisecond)->MinTime(2);
