// Time of the TIFF walk and raw-directory choice: a camera-like file with SubIFDs, EXIF and a Nikon maker
// note, and crafted files that make the readers walk as long as their bounds allow.
#include <benchmark/benchmark.h>
#include <cstring>

#include "engine/core/engine.h"
#include "tests/support/tiff_builder.h"

using namespace tolvex;
using namespace tolvex::test;

namespace {

void walk(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<c_tolvex_core>();
        engine->file = io::input_stream::from_bytes(bytes);
        engine->raw_image_count = 1;
        engine->colors = 3;
        std::strcpy(engine->make, "NIKON CORPORATION");
        state.ResumeTiming();
        if (engine->read_tiff_file(0))
            engine->select_raw_directory();
        benchmark::DoNotOptimize(engine->raw_width);
    }
}

void camera_like_file(benchmark::State& state) {
    tiff_ifd note;
    note.add_ascii(0x1D, "3001006").add(2, tiff_short, {0, 200}).add_reals(0xC, tiff_rational, {1.5, 1.2, 1, 1});
    for (uint16_t tag = 0x20; tag < 0x60; ++tag)
        note.add(tag, tiff_short, {1, 2, 3, 4});
    tiff_ifd exif;
    exif.add_reals(33434, tiff_rational, {1.0 / 60}).add_reals(33437, tiff_rational, {4});
    exif.add_ascii(36867, "2005:03:18 02:55:18").add_maker_note(nikon_maker_note(note));
    tiff_ifd raw;
    raw.add_image(3040, 2014, 12, 1, 34713).add_strip(std::vector<uint8_t>(64));
    tiff_ifd thumb;
    thumb.add_image(160, 120, 8, 3, 1, 2).add_strip(std::vector<uint8_t>(64));
    tiff_ifd ifd0;
    ifd0.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D70").add_directories(330, {raw, thumb});
    ifd0.add_directories(34665, {exif});
    static const std::vector<uint8_t> bytes = tiff_file(ifd0, endian::big);
    walk(state, bytes);
}

// Ten levels of 500 entries that each enter the next level and give their slot back.
void private_directory_tree(benchmark::State& state) {
    byte_writer w(endian::little);
    w.text("II").u16(42).u32(8);
    auto directory = [](int k) { return 8u + 8000u * k; };
    auto value = [&](int k) { return directory(k) + 7000u; };
    for (int k = 0; k < 10; ++k) {
        const uint32_t base = k == 0 ? 0 : value(k - 1);
        w.fill(directory(k) - w.size()).u16(500);
        for (int i = 0; i < 500; ++i)
            w.u16(50459).u16(tiff_undefined).u32(8).u32(value(k) - base);
        w.u32(0).fill(value(k) - w.size()).text("II").u16(0).u32(directory(k + 1) - value(k));
    }
    static const std::vector<uint8_t> bytes = w.take();
    walk(state, bytes);
}

// EXIF directories of 65535 maker notes, each note 1000 entries of the serial tag over the same text.
void maker_note_flood(benchmark::State& state) {
    byte_writer w(endian::little);
    w.text("II").u16(42).u32(8).u16(1).u16(34665).u16(tiff_long).u32(1).u32(26).u32(0);
    w.u16(0xFFFF);
    for (int i = 0; i < 0xFFFF; ++i)
        w.u16(37500).u16(tiff_undefined).u32(100).u32(786452);
    w.u32(0);
    w.fill(786452 - w.size()).u16(1000);
    for (int i = 0; i < 1000; ++i)
        w.u16(0x1D).u16(tiff_ascii).u32(1 << 20).u32(0);
    static const std::vector<uint8_t> bytes = w.take();
    walk(state, bytes);
}

} // namespace

BENCHMARK(camera_like_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(private_directory_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(maker_note_flood)->Unit(benchmark::kMillisecond);
