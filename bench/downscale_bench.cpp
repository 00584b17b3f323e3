// What the area-averaging downscale costs on a 24-megapixel preview-sized picture, to a thumbnail, to a
// quarter and by one pixel, beside the yardstick of copying the same picture once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/imaging/downscale.h"
#include "tests/support/jpeg_encoder.h"

namespace {

// At three bytes per pixel the source takes 6000 * 4000 * 3 = 72,000,000 bytes.
constexpr uint32_t width = 6000, height = 4000;

// Built on the first call and then shared, so both benchmarks read the same pixels and the
// generation stays outside their timed loops.
const std::vector<uint8_t>& source() {
    static const std::vector<uint8_t> pixels = tolvex::test::distinct_pixels(width, height, 3);
    return pixels;
}

void downscale_to(benchmark::State& state) {
    const std::vector<uint8_t>& pixels = source();
    const tolvex::imaging::picture_size size =
        tolvex::imaging::downscaled_size(width, height, static_cast<uint32_t>(state.range(0)));
    // Rows are packed without padding, matching the output stride passed below; size_t{} widens
    // the first factor so that the product is not computed in 32 bits.
    std::vector<uint8_t> out(size_t{size.width} * size.height * 3);
    for (auto _ : state) {
        tolvex::imaging::downscale(pixels.data(), width, height, size_t{width} * 3, out.data(), size.width, size.height,
                                   size_t{size.width} * 3);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts source pixels, not output pixels, so the rates of the three targets and of the copy
    // compare directly.
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(downscale_to)->Arg(256)->Arg(1500)->Arg(5999)->Unit(benchmark::kMillisecond);

void copy_yardstick(benchmark::State& state) {
    const std::vector<uint8_t>& pixels = source();
    std::vector<uint8_t> out(pixels.size());
    for (auto _ : state) {
        std::memcpy(out.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(copy_yardstick)->Unit(benchmark::kMillisecond);

} // namespace
