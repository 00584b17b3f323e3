// Probes that tell apart cameras which share a file size or a model name, by looking at bytes at fixed
// places. They read through the file primitives, so a short file only makes a probe come out false.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

namespace {

// Block reads start from the filler the primitives use for bytes past the end.
void read_block(c_tolvex_core& engine, uint8_t* bytes, size_t count) {
    std::memset(bytes, 0xFF, count);
    engine.read_bytes(bytes, 1, count);
}

struct family_row {
    uint8_t key;
    const char* maker;
    const char* model;
};

// Cameras that write files of one size; two bits of two header bytes name the camera.
constexpr family_row family_3700[] = {
    {0x00, "PENTAX", "Optio 33WR"},
    {0x03, "NIKON", "E3200"},
    {0x32, "NIKON", "E3700"},
    {0x33, "OLYMPUS", "C740UZ"},
};

} // namespace

int c_tolvex_core::is_canon_s2is() {
    for (uint32_t offset = 3284; offset < 337284; offset += 3340) {
        seek_file(offset);
        if (get_byte() > 15)
            return 1;
    }
    return 0;
}

int c_tolvex_core::is_nikon_e995() {
    int counts[256] = {};
    seek_file(-2000, io::seek_origin::end);
    for (int i = 0; i < 2000; ++i) {
        int byte = get_byte();
        if (byte >= 0)
            ++counts[byte];
    }
    for (int value : {0x00, 0x55, 0xAA, 0xFF})
        if (counts[value] < 200)
            return 0;
    return 1;
}

int c_tolvex_core::is_nikon_e2100() {
    seek_file(0);
    uint8_t t[12];
    for (int group = 0; group < 1024; ++group) {
        read_block(*this, t, sizeof t);
        if (((t[2] & t[4] & t[7] & t[9]) >> 4 & t[1] & t[6] & t[8] & t[11] & 3) != 3)
            return 0;
    }
    return 1;
}

int c_tolvex_core::is_minolta_z2() {
    seek_file(-424, io::seek_origin::end);
    int non_zero = 0;
    for (int i = 0; i < 424; ++i)
        non_zero += get_byte() != 0;
    return non_zero > 20;
}

void c_tolvex_core::identify_3700_family() {
    uint8_t bytes[24];
    seek_file(3072);
    read_block(*this, bytes, sizeof bytes);
    int key = (bytes[8] & 3) << 4 | (bytes[20] & 3);
    for (const family_row& row : family_3700)
        if (row.key == key) {
            std::strcpy(make, row.maker);
            std::strcpy(model, row.model);
        }
}

uint16_t c_tolvex_core::guess_byte_order(int words) {
    // The last three words, as (first byte, second byte); a word compares with the one two before it.
    uint8_t recent[3][2];
    double sum_big = 0, sum_little = 0;
    for (int i = 0; i < words; ++i) {
        uint8_t* word = recent[i % 3];
        read_block(*this, word, 2);
        if (i < 2)
            continue;
        const uint8_t* earlier = recent[(i - 2) % 3];
        double big = (earlier[0] << 8 | earlier[1]) - (word[0] << 8 | word[1]);
        double little = (earlier[1] << 8 | earlier[0]) - (word[1] << 8 | word[0]);
        sum_big += big * big;
        sum_little += little * little;
    }
    return sum_big < sum_little ? 0x4D4D : 0x4949;
}

float c_tolvex_core::green_difference(int bits, int refill, uint32_t offset0, uint32_t offset1) {
    owned_buffer<uint16_t[]> samples(static_cast<uint16_t*>(guarded_calloc(2 * uint64_t{width}, 2)));
    fail_memory(samples.get(), "memory error");
    uint16_t* rows[2] = {samples.get(), samples.get() + width};
    const uint32_t offsets[2] = {offset0, offset1};
    for (int r = 0; r < 2; ++r) {
        seek_file(offsets[r]);
        // Bytes inside one refill are little-endian and samples come from the top, as packed files store them.
        uint64_t buffer = 0;
        int unread = 0;
        for (uint16_t& sample : std::span(rows[r], width)) {
            for (unread -= bits; unread < 0; unread += refill) {
                buffer <<= refill;
                for (int shift = 0; shift < refill; shift += 8)
                    buffer |= static_cast<uint64_t>(get_byte() & 0xFF) << shift;
            }
            sample = static_cast<uint16_t>(buffer << (64 - bits - unread) >> (64 - bits));
        }
    }
    double sum[2] = {0, 0};
    for (int c = 0; c + 1 < width; ++c) {
        sum[c & 1] += std::abs(rows[0][c] - rows[1][c + 1]);
        sum[(c & 1) ^ 1] += std::abs(rows[1][c] - rows[0][c + 1]);
    }
    return static_cast<float>(100 * std::log(sum[0] / sum[1]));
}

} // namespace tolvex
