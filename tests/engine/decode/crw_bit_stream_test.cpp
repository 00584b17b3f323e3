// The CRW decoder's memory-fed bit stream must answer exactly as the engine's byte-fed reader with
// stuffing on: same values, same point of running dry, around stuffed bytes, markers and the end.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/bit_readers.h"
#include "engine/decode/crw_bit_stream.h"
#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

// Bytes rich in 0xFF: mostly stuffed, sometimes a marker, so that every refill path is taken.
std::vector<uint8_t> stuffed_bytes(std::mt19937& random, size_t length, bool with_markers) {
    // The result can be one byte longer than asked for: with one byte left, pick 0 still appends a
    // pair, so length 5 can give 6 bytes.
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        uint32_t pick = random() % 16;
        if (pick == 0) {
            bytes.push_back(0xFF);
            bytes.push_back(with_markers && random() % 8 == 0 ? static_cast<uint8_t>(0xD0 + random() % 8) : 0);
        } else if (pick == 1 && bytes.size() + 1 == length) {
            bytes.push_back(0xFF); // a last byte of 0xFF ends the stream as a marker does
        } else {
            // The random byte can itself be 0xFF with anything after it, so a marker can turn up
            // even when with_markers is false.
            bytes.push_back(static_cast<uint8_t>(random()));
        }
    }
    return bytes;
}

// Both readers get the same bytes, start and sequence of requests, and are compared after every
// request, so the first disagreement stops the test before the two drift apart. The fixed seed
// makes a reported trial and op reproducible.
TEST(CrwBitStream, ReadsWhatTheEngineReaderReads) {
    std::mt19937 random(2024);
    c_tolvex_core builder;
    crw_code_tables sets[3] = {builder.load_crw_tables(0), builder.load_crw_tables(1), builder.load_crw_tables(2)};
    // Sixteen zero counts describe a table without a single code.
    const uint8_t nothing[16] = {};
    const uint8_t* cursor = nothing;
    owned_buffer<uint16_t[]> empty = builder.build_huffman_table(cursor, nothing + 16);
    // One code of two bits with the value 0x42: it takes 00, and the prefixes 01, 10 and 11 stay
    // without a code.
    const uint8_t gaps[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
    cursor = gaps;
    owned_buffer<uint16_t[]> incomplete = builder.build_huffman_table(cursor, gaps + sizeof gaps);
    // These are borrowed pointers, so the sets and both extra tables must outlive the loop.
    const uint16_t* tables[] = {sets[0].first_code.get(),
                                sets[0].later_code.get(),
                                sets[1].first_code.get(),
                                sets[1].later_code.get(),
                                sets[2].first_code.get(),
                                sets[2].later_code.get(),
                                empty.get(),
                                incomplete.get()};

    for (int trial = 0; trial < 400; ++trial) {
        size_t length = random() % 300;
        std::vector<uint8_t> bytes = stuffed_bytes(random, length, trial % 3 == 0);
        // About one trial in eight starts at the requested length or up to three bytes beyond it,
        // to cover streams that have little or nothing to read.
        uint64_t start = random() % 8 == 0 ? length + random() % 4 : random() % (length + 1);
        auto engine = test::engine_over_bytes(bytes);
        engine->jpeg_stuffing = 1;
        engine->seek_file(static_cast<int64_t>(start));
        engine->read_bits(-1);
        crw_bit_stream stream(engine->file->data(), engine->file->size(), start);
        // About half of the 400 requests take 13 bits on average, some 2600 bits or 325 bytes,
        // which is more than the longest input, so trials commonly run on past the end.
        for (int op = 0; op < 400; ++op) {
            uint32_t expected, got;
            if (random() % 2) {
                const uint16_t* table = tables[random() % 8];
                expected = engine->read_huffman_code(table);
                got = stream.code(table);
            } else {
                int n = 1 + static_cast<int>(random() % 25);
                expected = engine->read_bits(n);
                got = stream.bits(n);
            }
            ASSERT_EQ(got, expected) << "trial " << trial << " op " << op;
            // The engine shows that it has run dry by a negative bit_count; checking after each
            // request pins down the moment as well as the values.
            ASSERT_EQ(stream.overdrawn(), engine->bit_count < 0) << "trial " << trial << " op " << op;
        }
    }
}

TEST(CrwBitStream, ReadsBlocksAsCodeByCodeReadingDoes) {
    std::mt19937 random(77);
    c_tolvex_core builder;
    for (int trial = 0; trial < 300; ++trial) {
        // The table set cycles by three and the markers by two, so six successive trials cover
        // every pairing.
        crw_code_tables tables = builder.load_crw_tables(static_cast<uint32_t>(trial % 3));
        crw_block_code later;
        build_crw_block_code(later, tables.later_code.get());
        // Mostly plain bytes so that blocks run long, with stuffing, markers and short ends mixed in.
        std::vector<uint8_t> bytes = stuffed_bytes(random, 64 + random() % 2000, trial % 2 == 0);
        crw_bit_stream quick(bytes.data(), bytes.size(), 0);
        crw_bit_stream exact(bytes.data(), bytes.size(), 0);
        for (int block = 0; block < 60; ++block) {
            // Both arrays start at zero, so positions that neither reader writes compare as equal.
            uint16_t by_block[crw_difference_room] = {};
            uint16_t by_code[crw_difference_room] = {};
            quick.read_block(tables.first_code.get(), later, by_block);
            // The first code has its own table; each call returns the index to continue from, and
            // the later table serves until the block is full.
            int i = exact.read_code_exactly(tables.first_code.get(), 0, by_code);
            while (i < crw_block_samples)
                i = exact.read_code_exactly(later.table, i, by_code);
            // Only the block's own samples must agree, not what lies in the extra room behind
            // them.
            for (int k = 0; k < crw_block_samples; ++k)
                ASSERT_EQ(by_block[k], by_code[k]) << "trial " << trial << " block " << block << " at " << k;
            ASSERT_EQ(quick.overdrawn(), exact.overdrawn()) << "trial " << trial << " block " << block;
        }
    }
}

} // namespace
} // namespace tolvex
