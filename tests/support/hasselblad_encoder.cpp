// The header comes from the lossless-JPEG encoder (its table 0 is the one the data uses); the data
// itself is written here, most significant bit first within each 32-bit word.
#include "tests/support/hasselblad_encoder.h"
#include "tests/support/difference_coding.h"

#include <cstdlib>

#include "tests/support/bit_writer.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"

namespace tolvex::test {

namespace {

// Everything of an encoded stream up to and including its scan header.
std::vector<uint8_t> header_of(const std::vector<uint8_t>& stream) {
    for (size_t i = 2; i + 3 < stream.size();) {
        if (stream[i] != 0xFF) { // the spare byte after a frame header
            ++i;
            continue;
        }
        size_t length = stream[i + 2] << 8 | stream[i + 3];
        bool scan = stream[i + 1] == 0xDA;
        i += 2 + length;
        if (scan)
            return std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(i));
    }
    return {};
}

} // namespace

std::vector<uint8_t> hasselblad_encode(const std::vector<uint16_t>& rows, int width, int height, uint32_t base) {
    // Every category gets a code, so that the header's own one-sample frame can be written with it too.
    std::array<uint64_t, 17> frequencies;
    frequencies.fill(1);
    std::vector<int> diffs;
    for (int r = 0; r < height; ++r) {
        int pred[2] = {static_cast<int>(0x8000 + base) & 0xFFFF, static_cast<int>(0x8000 + base) & 0xFFFF};
        for (int c = 0; c < width; ++c) {
            // Differences are taken modulo 16 bits, as the decoder's 16-bit stores see them.
            int d = static_cast<int16_t>(static_cast<uint16_t>(rows[r * width + c] - pred[c & 1]));
            pred[c & 1] = rows[r * width + c];
            diffs.push_back(d);
            ++frequencies[difference_length(d)];
        }
        if (width & 1)
            diffs.push_back(0), ++frequencies[0];
    }
    ljpeg_settings settings;
    settings.precision = 16;
    settings.spare_byte_after_frame = true; // one-component frame headers of these files carry it
    settings.tables[0] = optimal_table(frequencies);
    huffman_code code = canonical_code(settings.tables[0].counts.data(), settings.tables[0].symbols);
    std::vector<uint8_t> out = header_of(encode_lossless_jpeg({0}, 1, 1, settings));

    std::vector<bool> bits;
    auto put = [&](uint32_t value, int n) {
        for (int b = n - 1; b >= 0; --b)
            bits.push_back(value >> b & 1);
    };
    for (size_t i = 0; i + 1 < diffs.size(); i += 2) {
        int len[2] = {difference_length(diffs[i]), difference_length(diffs[i + 1])};
        for (int l : len)
            put(code.code[l], code.length[l]);
        for (int k = 0; k < 2; ++k) {
            int d = diffs[i + k];
            put(difference_bits(d, len[k]), len[k]);
        }
    }
    bits.resize((bits.size() + 63) / 32 * 32);
    byte_writer words(endian::little);
    for (size_t w = 0; w < bits.size(); w += 32) {
        uint32_t word = 0;
        for (int b = 0; b < 32; ++b)
            word = word << 1 | bits[w + b];
        words.u32(word);
    }
    out.insert(out.end(), words.bytes().begin(), words.bytes().end());
    return out;
}

} // namespace tolvex::test
