// The RW2 coder, closed-loop: every choice is made on the values the decoder will hold, so the stream
// stays in step with it even where a shifted step cannot hit the input exactly.
#include "tests/support/panasonic_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/bit_writer.h"

namespace tolvex::test {

namespace {

struct chain {
    int pred[2] = {0, 0};
    int nonz[2] = {0, 0};
};

struct field {
    uint32_t value;
    int bits;
};

// Codes pixel i towards target; appends its fields and returns the value the decoder will have.
int code_pixel(int i, int sh, chain& c, int target, std::vector<field>& fields) {
    int& pred = c.pred[i & 1];
    int& nonz = c.nonz[i & 1];
    target = std::clamp(target, 0, 4095);
    if (!nonz) {
        int high = target >> 4;
        if (high == 0 && i <= 11 && target < 8) { // stays 0 and keeps the chain unstarted
            fields.push_back({0, 8});
            return pred;
        }
        high = std::max(high, 1 - (i > 11));
        nonz = high;
        pred = high == (target >> 4) ? target : high << 4;
        fields.push_back({static_cast<uint32_t>(high), 8});
        fields.push_back({static_cast<uint32_t>(pred & 15), 4});
        return pred;
    }
    int base = pred - (0x80 << sh);
    if (base < 0 || sh == 4)
        base &= (1 << sh) - 1;
    int j = std::clamp((target - base + ((1 << sh) >> 1)) >> sh, 1, 255);
    if (std::abs(base + (j << sh) - target) < std::abs(pred - target))
        pred = base + (j << sh);
    else
        j = 0;
    fields.push_back({static_cast<uint32_t>(j), 8});
    return pred;
}

} // namespace

panasonic_stream panasonic_encode(const std::vector<uint16_t>& values, int width, int height, uint32_t split) {
    if (width % 14 || values.size() != static_cast<size_t>(width) * height)
        throw std::runtime_error("panasonic_encode: width must be a multiple of 14, values width x height");
    panasonic_stream out;
    out.decoded.resize(values.size());
    bit_writer bits;
    const int shifts[4] = {0, 1, 2, 4}; // read as 4 >> (3 - r) for r = 0 ... 3
    for (size_t group = 0; group < values.size() / 14; ++group) {
        const uint16_t* target = &values[group * 14];
        uint16_t* decoded = &out.decoded[group * 14];
        chain c;
        std::vector<field> fields;
        for (int i = 0; i < 14;) {
            if (i % 3 != 2) {
                decoded[i] = static_cast<uint16_t>(code_pixel(i, 0, c, target[i], fields));
                ++i;
                continue;
            }
            // A triple shares its shift: take the first that codes it exactly, else the closest.
            int best = 0, best_error = -1;
            for (int r = 0; r < 4; ++r) {
                chain trial = c;
                std::vector<field> scratch;
                int error = 0;
                for (int k = i; k < i + 3; ++k)
                    error += std::abs(code_pixel(k, shifts[r], trial, target[k], scratch) - target[k]);
                if (best_error < 0 || error < best_error) {
                    best = r;
                    best_error = error;
                }
                if (error == 0)
                    break;
            }
            fields.push_back({static_cast<uint32_t>(best), 2});
            for (int k = i; k < i + 3; ++k)
                decoded[k] = static_cast<uint16_t>(code_pixel(k, shifts[best], c, target[k], fields));
            i += 3;
        }
        for (const field& f : fields)
            bits.put(f.value, f.bits);
    }
    std::vector<uint8_t> stream = bits.take();
    // Each 16 bytes written top bit first are one 128-bit group, which the file holds little-endian.
    for (size_t g = 0; g + 16 <= stream.size(); g += 16)
        std::reverse(stream.begin() + g, stream.begin() + g + 16);
    stream.resize((stream.size() + 0x3FFF) / 0x4000 * 0x4000);
    out.bytes.reserve(stream.size());
    for (size_t block = 0; block < stream.size(); block += 0x4000) {
        out.bytes.insert(out.bytes.end(), stream.begin() + block + split, stream.begin() + block + 0x4000);
        out.bytes.insert(out.bytes.end(), stream.begin() + block, stream.begin() + block + split);
    }
    return out;
}

} // namespace tolvex::test
