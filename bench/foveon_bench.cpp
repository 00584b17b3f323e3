// Decoding and processing time of a generated 14-megapixel X3F picture (2640 x 1760 sites of three
// layers): the tree-coded decoder and the Foveon processing measured apart.
#include <benchmark/benchmark.h>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/support/foveon_encoder.h"

using namespace tolvex;

namespace {

// Times two steps on one generated three-layer picture: decoding the tree-coded stream into the
// engine's image, and process_foveon on the decoded result. Both benchmarks encode picture() with
// the table from differences() and read the bytes through engine_over. For the processing, the
// picture is decoded once ahead of the loop, and each pass gets a new engine with a copy of it and
// the scrambled records of calibration(), set up while the clock is stopped.
constexpr int width = 2640, height = 1760;

// Three repeating ramps, stored row by row, with values of 300 to 499, 200 to 249 and 100 to 179.
// At row 10, column 100 the first layer is 300 + 730 % 200 = 430, the second 200 and the third
// 110.
std::vector<test::x3f_pixel> picture() {
    std::vector<test::x3f_pixel> pixels;
    pixels.reserve(size_t{width} * height);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            pixels.push_back({static_cast<int16_t>(300 + (x * 7 + r * 3) % 200), static_cast<int16_t>(200 + (x % 50)),
                              static_cast<int16_t>(100 + (r % 80))});
    return pixels;
}

// The table runs from -512 at index 0 to 511 at index 1023. Adjoining sites of picture() differ by
// 197 at most within a layer, so their steps lie well inside it.
std::vector<int16_t> differences() {
    std::vector<int16_t> d(1024);
    for (int i = 0; i < 1024; ++i)
        d[i] = static_cast<int16_t>(i - 512);
    return d;
}

std::unique_ptr<c_tolvex_core> engine_over(const std::vector<uint8_t>& bytes) {
    auto e = std::make_unique<c_tolvex_core>();
    e->file = io::input_stream::from_bytes(bytes);
    // 0x4949 is the TIFF mark "II", little-endian.
    e->byte_order = 0x4949;
    e->width = e->raw_width = width;
    e->height = e->raw_height = height;
    std::strcpy(e->model, "SD14");
    // The same word is the key under which calibration() files its two white-balance matrix names.
    std::strcpy(e->model2, "Auto");
    e->image.reset(static_cast<working_pixel*>(guarded_calloc(uint64_t{width} * height, sizeof(working_pixel))));
    return e;
}

void decode_foveon_sd_14mp(benchmark::State& state) {
    const std::vector<uint8_t> data =
        test::x3f_tree_encode(picture(), width, height, test::x3f_complete_coding(differences()), false);
    for (auto _ : state) {
        // The engine is built inside the timed part, so its construction and the zero-filled image
        // count in the decoding time.
        auto e = engine_over(data);
        e->decode_foveon_sd();
        benchmark::DoNotOptimize(e->image[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
}

// Records for process_foveon: first the name tables, then the matrices, each with name, type,
// dimensions and values. Here type 11 goes with float data and type 3 with integers, and the
// number of values has to equal the product of the dimensions, as 27 for the 3 x 3 x 3
// PostPolyMatrix.
std::vector<uint8_t> calibration() {
    // Matrix values are passed as 32-bit words, so floats go in by their bit pattern: 1.0f becomes
    // 0x3F800000. memcpy does this without breaking the aliasing rules.
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint32_t> out;
        for (float v : values) {
            uint32_t b;
            std::memcpy(&b, &v, 4);
            out.push_back(b);
        }
        return out;
    };
    // 900 words, each the pattern of 1.0f: a gain that leaves the values as they are.
    std::vector<uint32_t> gain(3 * 20 * 15);
    for (uint32_t& g : gain)
        g = floats({1.0f})[0];
    std::vector<uint8_t> records =
        test::camf_records({{"IncludeBlocks", {{"ColumnFilter", "1"}}},
                            {"WhiteBalanceIlluminants", {{"Auto", "AutoCamXYZ"}}},
                            {"WhiteBalanceCorrections", {{"Auto", "AutoCorrect"}}}},
                           {{"DarkShieldColRange", 3, {4}, {2, 10, 12, 20}},
                            {"PostPolyMatrix", 11, {3, 3, 3}, floats({0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0,
                                                                      0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0})},
                            {"SaturationLevel", 3, {3}, {4000, 4000, 4000}},
                            {"KeepImageArea", 3, {4}, {0, 0, width, height}},
                            {"ActiveImageArea", 3, {4}, {16, 12, width - 16, height - 12}},
                            {"ChromaDQ", 11, {3}, floats({6, 6, 6})},
                            {"ColorDQCamRGB", 11, {3}, floats({3, 3, 3})},
                            {"ColumnFilter", 11, {1}, floats({0.3f})},
                            {"DarkShieldTop", 3, {4}, {20, 0, 300, 5}},
                            {"DarkShieldBottom", 3, {4}, {20, height - 6, 300, height - 1}},
                            {"AutoCamXYZ", 11, {3, 3}, floats({1, 0, 0, 0, 1, 0, 0, 0, 1})},
                            {"AutoCorrect", 11, {3, 3}, floats({1, 0, 0, 0, 1, 0, 0, 0, 1})},
                            {"SpatialGain", 11, {3, 20, 15}, gain}});
    return records;
}

void process_foveon_14mp(benchmark::State& state) {
    const std::vector<uint8_t> data =
        test::x3f_tree_encode(picture(), width, height, test::x3f_complete_coding(differences()), false);
    const std::vector<uint8_t> records = calibration();
    std::vector<uint8_t> file = test::camf_scrambled_block(records, 5);
    auto decoded = engine_over(data);
    decoded->decode_foveon_sd();
    for (auto _ : state) {
        // Engine, image copy and calibration fields are renewed off the clock, so that each pass
        // starts from the same decoded picture and process_foveon alone is timed.
        state.PauseTiming();
        auto e = engine_over(file);
        std::memcpy(e->image.get(), decoded->image.get(), size_t{width} * height * sizeof(working_pixel));
        e->meta_offset = 0;
        // The length is that of the plain records, not of the block that holds them in the file.
        e->meta_length = static_cast<uint32_t>(records.size());
        e->meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(e->meta_length, 1)));
        for (int i = 0; i < 3; ++i)
            e->camera_to_rgb[i][i] = 1;
        state.ResumeTiming();
        e->process_foveon();
        benchmark::DoNotOptimize(e->image[0][0]);
    }
    // Items are sites, 4,646,400 a pass, not single layer values.
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
}

} // namespace

BENCHMARK(decode_foveon_sd_14mp)->Unit(benchmark::kMillisecond);
BENCHMARK(process_foveon_14mp)->Unit(benchmark::kMillisecond);
