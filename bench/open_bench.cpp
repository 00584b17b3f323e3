// The open of a 24-megapixel lossless-JPEG Bayer file (6048 x 4000 photosites, 14 bits, masked columns at
// the left, as a CR2 file stores it): the session's whole decode, each of its stages, and its peak RSS.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "engine/core/memory.h"
#include "engine/core/session.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/sample_frames.h"

using namespace tolvex;

namespace {

// Measures opening a generated lossless-JPEG file, as a whole through decode_and_prepare and split
// into decoding, assembly and white balance. bayer_file writes the file once and all benchmarks
// share it; identified fills the engine fields by hand, so no identification is timed. The stage
// benchmarks run the earlier stages before their loop and then repeat their own. The whole open
// also reports how far resident memory rose, read from Linux's /proc.
constexpr int raw_width = 6048, raw_height = 4000, masked_columns = 48;

// The file, written into the temporary folder on first use and removed at exit.
struct bench_file {
    // The process id in the name keeps two runs at the same time from writing to one file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("tolvex-open-bench-" + std::to_string(::getpid()) + ".cr2"))
            .string();
    bench_file() {
        std::vector<uint16_t> frame = test::synthetic_frame(raw_width, raw_height, 14);
        // The left 48 columns are overwritten with a dark level of 512 to 520 in place of picture
        // content; row 1, column 2 gets 512 + 9 % 9 = 512.
        for (int r = 0; r < raw_height; ++r)
            for (int c = 0; c < masked_columns; ++c)
                frame[size_t(r) * raw_width + c] = static_cast<uint16_t>(512 + (r * 7 + c) % 9);
        test::ljpeg_settings settings;
        settings.precision = 14;
        // Two interleaved components halve the JPEG's width: 3024 columns of 2 samples make the
        // 6048 photosites of a row.
        settings.components = 2;
        test::write_file(path, test::encode_lossless_jpeg(frame, raw_width / 2, raw_height, settings));
    }
    ~bench_file() { std::remove(path.c_str()); }
};

const std::string& bayer_file() {
    // A function-local static: the first call writes the file, and its destructor removes it at
    // program exit.
    static const bench_file file;
    return file.path;
}

// A session over the file as identification leaves it for such a camera.
void identified(session& p) {
    session::engine_ptr engine = session::make_engine();
    c_tolvex_core& e = *engine;
    e.file = io::input_stream::open_file(bayer_file());
    e.raw_decoder = decoder_id::decode_lossless_jpeg;
    e.raw_width = raw_width;
    e.raw_height = raw_height;
    e.left_margin = masked_columns;
    e.width = raw_width - masked_columns;
    e.height = raw_height;
    e.cfa_pattern = 0xB4B4B4B4;
    e.colors = 3;
    e.white_level = 16383;
    for (int i = 0; i < 0x10000; ++i)
        e.tone_curve[i] = static_cast<uint16_t>(i);
    for (int i = 0; i < 3; ++i)
        e.camera_to_rgb[i][i] = 1;
    const float as_shot[4] = {2.1f, 1.0f, 1.5f, 1.0f};
    std::copy(as_shot, as_shot + 4, e.camera_multipliers);
    p.open_identified(std::move(engine));
}

// Peak resident memory since the last reset, and the reset itself (the kernel's per-process mark).
long status_kilobytes(const char* field) {
    // The field is given with its colon, as "VmRSS:". stol skips the blanks after it and stops at
    // the unit, so the result is in kilobytes; -1 means that no line begins with the field.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}
void reset_peak_rss() {
    // Writing 5 there makes Linux set the peak mark, VmHWM, back to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void open_file(benchmark::State& state) {
    bayer_file();
    double peak_mb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session p;
        identified(p);
        reset_peak_rss();
        const long before = status_kilobytes("VmRSS:");
        state.ResumeTiming();
        if (!p.decode().ok())
            state.SkipWithError("open failed");
        state.PauseTiming();
        peak_mb = std::max(peak_mb, (status_kilobytes("VmHWM:") - before) / 1024.0);
        p.close();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak_mb;
    state.counters["Mphotosites/s"] = benchmark::Counter(
        double(raw_width) * raw_height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The stages one by one, each on the state the previous one leaves.
void with_frame(session& p) {
    identified(p);
    p.engine()->allocate_frame();
}

void decode_stage(benchmark::State& state) {
    session p;
    with_frame(p);
    c_tolvex_core& e = *p.engine();
    for (auto _ : state) {
        e.seek_file(0);
        e.decode_lossless_jpeg();
    }
}

void assembly_stage(benchmark::State& state) {
    session p;
    with_frame(p);
    c_tolvex_core& e = *p.engine();
    e.decode_lossless_jpeg();
    const size_t pixels = size_t{e.image_height} * e.image_width;
    for (auto _ : state) {
        // The open assembles into a fresh zero-filled image, so its page faults belong to the stage.
        e.image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
        e.masked_areas[0][3] = 0;
        e.assemble_working_image();
        benchmark::DoNotOptimize(e.image.get());
    }
}

void white_balance_stage(benchmark::State& state) {
    session p;
    with_frame(p);
    c_tolvex_core& e = *p.engine();
    e.decode_lossless_jpeg();
    const size_t pixels = size_t{e.image_height} * e.image_width;
    e.image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    e.assemble_working_image();
    e.fold_channel_black();
    std::vector<working_pixel> assembled(pixels);
    std::memcpy(assembled.data(), e.image.get(), pixels * sizeof(working_pixel));
    const uint32_t white = e.white_level;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(e.image.get(), assembled.data(), pixels * sizeof(working_pixel));
        e.white_level = white;
        std::copy(e.camera_multipliers, e.camera_multipliers + 4, e.scale_multipliers);
        state.ResumeTiming();
        e.apply_white_balance();
    }
}

void register_all() {
    benchmark::RegisterBenchmark("open_24mp_lossless_jpeg", open_file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open_stage/decode", decode_stage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open_stage/assembly", assembly_stage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open_stage/white_balance", white_balance_stage)->Unit(benchmark::kMillisecond);
}

// Initialising this constant runs register_all before main; the comma operator then yields 0.
const int registered = (register_all(), 0);

} // namespace
