// Drives the file primitives, the three bit readers and Huffman tables built from fuzzed
// descriptions with arbitrary bytes. The first bytes pick the operations, the rest is the file.
#include <fuzzer/FuzzedDataProvider.h>

#include "engine/core/bit_readers.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size)
        return 0;
    FuzzedDataProvider input(data, size);
    uint16_t order = input.ConsumeBool() ? 0x4949 : 0x4D4D;
    fuzz::inject_failure_from(input.ConsumeIntegral<uint8_t>());
    // Lengths are drawn from the end of the input and byte runs from its front, so the
    // description, the operations and the file lie in that order. Short inputs give shorter runs
    // than asked for.
    std::vector<uint8_t> description = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 300));
    std::vector<uint8_t> operations = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 256));
    auto engine = fuzz::engine_over(input.ConsumeRemainingBytes<uint8_t>(), order);
    // These settings come from the two lengths and cost no input of their own: a description of 5
    // bytes turns stuffing on, and 3 operations give the flag word 291.
    engine->jpeg_stuffing = description.size() & 1;
    engine->decoder_flags = static_cast<uint32_t>(operations.size() * 97);
    engine->cfa_pattern = static_cast<uint32_t>(description.size() % 3 == 0 ? 1 : 0x94949494u + operations.size());

    owned_buffer<uint16_t[]> table;
    try {
        const uint8_t* cursor = description.data();
        table = engine->build_huffman_table(cursor, description.data() + description.size());
    } catch (const RawMemException&) {
        return 0;
    }
    uint16_t array[64];
    for (size_t i = 0; i < operations.size(); ++i) {
        // The low three bits choose the operation and the upper five give n, 0 to 31. For example
        // 171 is operation 3 with n = 21, which reads 21 & 15 = 5 Panasonic bits.
        int op = operations[i];
        int n = op >> 3;
        switch (op & 7) {
        case 0:
            // The count runs from -1 to 30, so the reader also meets a negative and a zero count.
            engine->read_bits_huffman(n - 1, nullptr);
            break;
        case 1:
            engine->read_huffman_code(table.get());
            break;
        case 2:
            engine->read_bits_msb64(n - 1, nullptr);
            break;
        case 3:
            engine->read_panasonic_bits(n & 15);
            break;
        case 4:
            engine->read_real(n);
            engine->read_uint(n);
            break;
        case 5:
            // At most 62 values are asked for, which fits the 64 entries of the array.
            engine->read_u16_array(array, static_cast<uint32_t>(n * 2));
            break;
        case 6:
            // Row and column arguments go negative as well. The pattern is then set to 2 for the
            // rest of the run, so only the first such operation sees the pattern chosen above.
            engine->cfa_color(n - 16, op - 128);
            engine->cfa_pattern = 2;
            break;
        default:
            // Offsets run from -64 to 1083 and are combined with three origins, so seeks before
            // the start and past the end both occur.
            engine->seek_file(static_cast<int64_t>(n) * 37 - 64, static_cast<io::seek_origin>(n % 3));
            break;
        }
    }
    // The description may be empty or shorter than the four bytes searched for.
    const uint8_t needle[] = {'I', 'I', '*', 0};
    c_tolvex_core::find_bytes(description.data(), description.size(), needle, sizeof needle);
    return 0;
}
