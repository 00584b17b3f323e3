// Huffman decoding speed of read_bits_huffman on a generated stream of about 20 million codes
// with the code lengths typical of lossless-JPEG difference categories.
#include <benchmark/benchmark.h>
#include <random>

#include "engine/core/bit_readers.h"
#include "tests/support/bit_writer.h"

using namespace tolvex;

namespace {

// Category lengths of a typical camera table: short codes for small differences.
const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// The sixteen counts add up to 12, one for each symbol here, and the codes are handed out in this
// order. Symbol 6 gets the single 2-bit code, 4, 5, 7, 3 and 8 the five 3-bit ones, and 2 to 11
// one code each of 4 to 9 bits.
const std::vector<uint8_t> symbols = {6, 4, 5, 7, 3, 8, 2, 9, 1, 0, 10, 11};
constexpr size_t code_count = 20'000'000;

std::vector<uint8_t> make_stream(std::vector<uint8_t>& expected) {
    test::huffman_code code = test::canonical_code(counts, symbols);
    test::bit_writer writer(true);
    std::mt19937 random(12345);
    // The weights go by position in symbols, not by symbol value: position 3, symbol 7, is the
    // likeliest with 12 of 49. The average code is about 3.3 bits long.
    std::discrete_distribution<int> pick({2, 5, 9, 12, 9, 5, 3, 2, 1, 0.5, 0.3, 0.2});
    expected.resize(code_count);
    for (size_t i = 0; i < code_count; ++i) {
        uint8_t s = symbols[pick(random)];
        expected[i] = s;
        writer.put(code.code[s], code.length[s]);
    }
    return writer.take();
}

void read_bits_huffman_codes(benchmark::State& state) {
    std::vector<uint8_t> expected;
    std::vector<uint8_t> stream = make_stream(expected);
    c_tolvex_core engine;
    std::vector<uint8_t> description(counts, counts + 16);
    // Same layout as a JPEG table definition: sixteen counts, then the symbols.
    description.insert(description.end(), symbols.begin(), symbols.end());
    const uint8_t* cursor = description.data();
    auto table = engine.build_huffman_table(cursor, description.data() + description.size());
    engine.jpeg_stuffing = 1;
    engine.file = io::input_stream::from_bytes(std::move(stream));
    for (auto _ : state) {
        // Back to the first byte, so that each pass reads the same codes.
        engine.seek_file(0);
        engine.read_bits(-1);
        uint64_t sum = 0;
        for (size_t i = 0; i < code_count; ++i)
            sum += engine.read_huffman_code(table.get());
        // Using the sum keeps the compiler from dropping the decoding loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * code_count));
}

} // namespace

BENCHMARK(read_bits_huffman_codes)->Unit(benchmark::kMillisecond);
