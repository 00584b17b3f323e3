// The CRW decoder reads its coded stream through its own memory-fed reader; this target checks on
// arbitrary bytes that the reader and its block decoder answer exactly as the engine's byte-fed
// reader does, and stops on the first difference.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>

#include "engine/core/bit_readers.h"
#include "engine/decode/crw_bit_stream.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

// Replays one random list of operations on readers set over the same bytes. One reader runs in
// step with the engine, and two more decode block after block and are compared with each other; a
// mismatch traps, which libFuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size)
        return 0;
    FuzzedDataProvider input(data, size);
    uint32_t set = input.ConsumeIntegralInRange<uint32_t>(0, 2);
    std::vector<uint8_t> operations = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 512));
    std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

    auto engine = fuzz::engine_over(bytes);
    engine->jpeg_stuffing = 1;
    engine->read_bits(-1);
    crw_code_tables tables = engine->load_crw_tables(set);
    auto later = std::make_unique<crw_block_code>();
    build_crw_block_code(*later, tables.later_code.get());
    // Each reader keeps its own position, so single reads on the first do not move the two that
    // walk whole blocks.
    crw_bit_stream stream(engine->file->data(), engine->file->size(), 0);
    crw_bit_stream blocks(engine->file->data(), engine->file->size(), 0);
    crw_bit_stream codes(engine->file->data(), engine->file->size(), 0);

    for (uint8_t op : operations) {
        uint32_t expected, got;
        if (op & 1) {
            const uint16_t* table = op & 2 ? tables.later_code.get() : tables.first_code.get();
            expected = engine->read_huffman_code(table);
            got = stream.code(table);
        } else {
            // Widths run from 1 to 25: an op of 48 gives 24 % 25 + 1 = 25 bits, an op of 50 wraps
            // to 1.
            int n = 1 + (op >> 1) % 25;
            expected = engine->read_bits(n);
            got = stream.bits(n);
        }
        // Both sides must also agree on when the data has run out, not just on the values.
        if (got != expected || stream.overdrawn() != (engine->bit_count < 0))
            __builtin_trap();

        // Both arrays start zeroed, so positions that neither decoder writes compare equal.
        uint16_t by_block[crw_difference_room] = {};
        uint16_t by_code[crw_difference_room] = {};
        blocks.read_block(tables.first_code.get(), *later, by_block);
        // The first code of a block has its own table; the returned index then drives the later
        // codes until the block is full.
        int i = codes.read_code_exactly(tables.first_code.get(), 0, by_code);
        while (i < crw_block_samples)
            i = codes.read_code_exactly(later->table, i, by_code);
        for (int k = 0; k < crw_block_samples; ++k)
            if (by_block[k] != by_code[k])
                __builtin_trap();
        if (blocks.overdrawn() != codes.overdrawn())
            __builtin_trap();
    }
    return 0;
}
