// Time to identify one file: a headerless size-table camera whose rules probe the file, and 100 MB files
// built to make the readers walk as long as they can (tiny JPEG segments, RIFF chunks, RED frames, noise).
#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "engine/core/engine.h"
#include "tests/support/byte_writer.h"
#include "tests/support/tiff_builder.h"

using namespace tolvex;

namespace {

constexpr size_t hundred_megabytes = 100u << 20;

// Files are written once per process into the temporary folder and removed at exit.
class bench_file {
  public:
    bench_file(const std::string& name, const std::vector<uint8_t>& bytes, size_t size) {
        path_ = (std::filesystem::temp_directory_path() / ("tolvex_bench_" + std::to_string(getpid()) + "_" + name))
                    .string();
        test::write_file(path_, bytes);
        std::filesystem::resize_file(path_, size);
    }
    ~bench_file() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void identify(benchmark::State& state, const bench_file& file) {
    for (auto _ : state) {
        c_tolvex_core engine;
        engine.file = io::input_stream::open_file(file.path());
        engine.identify_file();
        benchmark::DoNotOptimize(engine.raw_image_count);
    }
}

std::vector<uint8_t> repeated(std::vector<uint8_t> head, const std::vector<uint8_t>& unit, size_t size) {
    while (head.size() + unit.size() <= size)
        head.insert(head.end(), unit.begin(), unit.end());
    return head;
}

void headerless_camera(benchmark::State& state) {
    // The 3700 family's size: its rule reads the family bytes and two pairs of rows.
    static const bench_file file("e3700", {}, 4775936);
    identify(state, file);
}

void empty_100mb(benchmark::State& state) {
    static const bench_file file("empty", {}, hundred_megabytes);
    identify(state, file);
}

void jpeg_segments_100mb(benchmark::State& state) {
    static const bench_file file("segments", repeated({0xFF, 0xD8}, {0xFF, 0xE0, 0x00, 0x02}, hundred_megabytes),
                                 hundred_megabytes);
    identify(state, file);
}

// Every segment holds a TIFF header, so each one runs the raw-directory choice and its thumbnail probe.
void jpeg_tiff_segments_100mb(benchmark::State& state) {
    test::tiff_ifd preview;
    preview.add_image(100, 100, 8, 1, 6).add(273, test::tiff_long, {2});
    test::byte_writer first(test::endian::big);
    std::vector<uint8_t> tiff = test::tiff_file(preview);
    first.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(8 + tiff.size())).text("Exif").u16(0);
    first.raw(tiff);
    test::byte_writer segment(test::endian::big);
    segment.u8(0xFF).u8(0xE1).u16(8 + 14).text("Exif").u16(0).text("II").u16(42).u32(8).u16(0).u32(0);
    static const bench_file file("tiff_segments", repeated(first.take(), segment.take(), hundred_megabytes),
                                 hundred_megabytes);
    identify(state, file);
}

void riff_chunks_100mb(benchmark::State& state) {
    test::byte_writer head(test::endian::little);
    head.text("RIFF").u32(hundred_megabytes - 8).text("AVI ");
    test::byte_writer chunk(test::endian::little);
    chunk.text("JUNK").u32(0);
    static const bench_file file("riff", repeated(head.take(), chunk.take(), hundred_megabytes), hundred_megabytes);
    identify(state, file);
}

void red_frames_100mb(benchmark::State& state) {
    test::byte_writer head(test::endian::big);
    head.u32(64).text("RED1").fill(56);
    test::byte_writer frame(test::endian::big);
    frame.u32(8).text("REDV");
    // One byte past a multiple of 512 keeps the tail record from being found: the reader walks every frame.
    static const bench_file file("red", repeated(head.take(), frame.take(), hundred_megabytes - 9),
                                 hundred_megabytes - 7);
    identify(state, file);
}

void noise_100mb(benchmark::State& state) {
    std::vector<uint8_t> bytes(hundred_megabytes);
    std::mt19937 random(7);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    static const bench_file file("noise", bytes, bytes.size());
    identify(state, file);
}

} // namespace

BENCHMARK(headerless_camera)->Unit(benchmark::kMicrosecond);
BENCHMARK(empty_100mb)->Unit(benchmark::kMicrosecond);
BENCHMARK(jpeg_segments_100mb)->Unit(benchmark::kMillisecond);
BENCHMARK(jpeg_tiff_segments_100mb)->Unit(benchmark::kMillisecond);
BENCHMARK(riff_chunks_100mb)->Unit(benchmark::kMillisecond);
BENCHMARK(red_frames_100mb)->Unit(benchmark::kMillisecond);
BENCHMARK(noise_100mb)->Unit(benchmark::kMillisecond);
