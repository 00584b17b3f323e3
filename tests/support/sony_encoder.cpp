// The Sony coders. The key stream and the ARW code are written out here again from the formats'
// descriptions, so that a fault in the decoders' copies shows up as a mismatch.
#include "tests/support/sony_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/bit_writer.h"
#include "tests/support/byte_writer.h"
#include "tests/support/difference_coding.h"

namespace tolvex::test {

// Scrambles the words in place by XOR, so running the same stream over the result restores it.
// With start false the stream goes on from the last call, so calls must come in data order.
void sony_keystream::apply(std::vector<uint32_t>& words, bool start, uint32_t key) {
    if (start) {
        for (int k = 0; k < 4; ++k)
            pad_[k] = key = key * 48828125u + 1;
        // Has to follow the loop, because it mixes the raw pad_[3] with pad_[0] and pad_[2]; the
        // entries from 4 on then build on the changed value.
        pad_[3] = pad_[3] << 1 | (pad_[0] ^ pad_[2]) >> 31;
        for (int k = 4; k < 127; ++k)
            pad_[k] = (pad_[k - 4] ^ pad_[k - 2]) << 1 | (pad_[k - 3] ^ pad_[k - 1]) >> 31;
        // Entry 127 is not seeded above; the first word fills it from pad_[0] and pad_[64].
        index_ = 127;
    }
    for (uint32_t& w : words) {
        uint32_t p = index_++;
        pad_[p & 127] = pad_[(p + 1) & 127] ^ pad_[(p + 65) & 127];
        w ^= pad_[p & 127];
    }
}

std::vector<uint8_t> srf_file(const std::vector<uint16_t>& samples, int width, int height, uint32_t data_offset,
                              uint32_t first_key, uint32_t sample_key) {
    const size_t data_end = data_offset + size_t{2} * width * height;
    // Samples may end by 164600 or begin at 200912, where the second key area ends. An even width
    // makes each row whole 32-bit words.
    if (width % 2 || (data_offset < 200912 && data_end > 164600))
        throw std::runtime_error("srf_file: even width and samples clear of the key areas wanted");
    byte_writer file(endian::big);
    file.fill(std::max<size_t>(data_end, 200912));
    std::vector<uint32_t> head(10, 0x01020304);
    // The key goes in lowest byte first across two words: 0x11223344 becomes 44 33 22 11 at bytes
    // 22 to 25. It must be in place before apply scrambles the head.
    head[5] = (head[5] & 0xFFFF0000) | (sample_key & 0xFF) << 8 | (sample_key >> 8 & 0xFF);        // bytes 22, 23
    head[6] = (head[6] & 0x0000FFFF) | (sample_key >> 16 & 0xFF) << 24 | (sample_key >> 24) << 16; // 24, 25
    sony_keystream stream;
    stream.apply(head, true, first_key);
    for (int i = 0; i < 10; ++i)
        file.patch_u32(164600 + 4 * i, head[i]);
    const uint8_t skip = 3;
    // The first byte, 3, counts the 4-byte steps to the key, which therefore lies at 200908.
    file.patch_u32(200896, static_cast<uint32_t>(skip) << 24);
    file.patch_u32(200896 + 4 * skip, first_key);
    for (int row = 0; row < height; ++row) {
        std::vector<uint32_t> words(width / 2);
        for (int i = 0; i < width / 2; ++i)
            words[i] = uint32_t{samples[static_cast<size_t>(row) * width + 2 * i]} << 16 |
                       samples[static_cast<size_t>(row) * width + 2 * i + 1];
        stream.apply(words, row == 0, sample_key);
        for (int i = 0; i < width / 2; ++i)
            file.patch_u32(data_offset + (static_cast<size_t>(row) * width + 2 * i) * 2, words[i]);
    }
    return file.take();
}

std::vector<uint8_t> arw_encode(const std::vector<uint16_t>& values, int width, int height) {
    bit_writer bits;
    int sum = 0;
    for (int col = width - 1; col >= 0; --col) {
        std::vector<int> rows;
        for (int row = 0; row < height; row += 2)
            rows.push_back(row);
        // Even rows come first, then odd ones: 0, 2, 1, 3 for height 4. An odd height codes its
        // even rows only.
        if (height % 2 == 0)
            for (int row = 1; row < height; row += 2)
                rows.push_back(row);
        for (int row : rows) {
            int value = values[static_cast<size_t>(row) * width + col];
            int diff = value - sum;
            int len = difference_length(diff);
            // "11" 1, "10" 2, "011" 0, "010" 3, "001" 4, then len - 2 zeros and a 1 up to 16, 15 zeros for 17.
            switch (len) {
            case 0:
                bits.put(0b011, 3);
                break;
            case 1:
                bits.put(0b11, 2);
                break;
            case 2:
                bits.put(0b10, 2);
                break;
            case 3:
                bits.put(0b010, 3);
                break;
            case 4:
                bits.put(0b001, 3);
                break;
            case 17:
                bits.put(0, 15);
                break;
            default:
                // The value 1 in len - 1 bits: length 5 gives 0001.
                bits.put(1, len - 1);
                break;
            }
            bits.put(difference_bits(diff, len), len);
            // The chain crosses columns: a column's first sample is coded against the last one
            // coded in the column to its right.
            sum = value;
        }
    }
    return bits.take();
}

arw2_rows arw2_encode(const std::vector<uint16_t>& values, int width, int height) {
    if (width % 32)
        throw std::runtime_error("arw2_encode: width must be a multiple of 32");
    arw2_rows out;
    out.decoded.resize(values.size());
    for (int row = 0; row < height; ++row)
        for (int start = 0; start < width; start += start % 2 ? 31 : 1) {
            // start runs 0, 1, 32, 33, so 32 columns give one block of the 16 even columns and one
            // of the 16 odd ones.
            const size_t first = static_cast<size_t>(row) * width + start;
            int pixels[16];
            for (int i = 0; i < 16; ++i)
                pixels[i] = std::min<int>(values[first + 2 * i], 0x7FF);
            int imax = static_cast<int>(std::max_element(pixels, pixels + 16) - pixels);
            int imin = static_cast<int>(std::min_element(pixels, pixels + 16) - pixels);
            if (imin == imax) // a flat block: keep the two places apart so that 14 offsets follow
                imin = (imax + 1) % 16;
            int max = pixels[imax], min = pixels[imin], sh = 0;
            // sh is not stored, so a decoder has to derive it from max and min by the same rule. A
            // spread of 300 stops at 2, as 0x80 << 2 is 512; 4 suffices for the largest spread,
            // 2047.
            while (sh < 4 && 0x80 << sh <= max - min)
                ++sh;
            // These four fields fill bits 0 to 29, and fourteen 7-bit offsets bring the total to
            // 30 + 98 = 128.
            unsigned __int128 block = static_cast<unsigned __int128>(max | min << 11 | imax << 22 | imin << 26);
            int bit = 30;
            for (int i = 0; i < 16; ++i) {
                int decoded = i == imax ? max : i == imin ? min : -1;
                if (decoded < 0) {
                    int offset = std::min((pixels[i] - min) >> sh, 0x7F);
                    block |= static_cast<unsigned __int128>(offset) << bit;
                    bit += 7;
                    // The shift drops low bits: with sh = 2, a pixel 203 above min stores 50 and
                    // comes back as min + 200.
                    decoded = std::min((offset << sh) + min, 0x7FF);
                }
                out.decoded[first + 2 * i] = static_cast<uint16_t>(decoded);
            }
            for (int k = 0; k < 16; ++k)
                out.bytes.push_back(static_cast<uint8_t>(block >> (8 * k)));
        }
    return out;
}

} // namespace tolvex::test
