// Phase One writers. The coded rows are MSB-first bits packed into 32-bit words in the file's byte
// order, because the decoder refills its bit buffer one 32-bit read at a time.
#include "tests/support/phase_one_encoder.h"

#include <algorithm>
#include <cstdlib>

namespace tolvex::test {

namespace {

// A length's position is its code: position / 2 + 1 zeros, then a last bit of position % 2. The
// entries cover 5 to 14, so the lookup of need succeeds.
constexpr int length_table[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};

class word_bits {
  public:
    explicit word_bits(byte_writer& out) : out_(out) {}
    void put(uint32_t value, int n) {
        for (int b = n - 1; b >= 0; --b) {
            word_ = word_ << 1 | (value >> b & 1);
            if (++count_ == 32) {
                out_.u32(word_);
                word_ = 0;
                count_ = 0;
            }
        }
    }
    // Zeros fill up a partial word, so each row starts on a 32-bit boundary.
    void flush() {
        if (count_)
            put(0, 32 - count_);
        out_.u32(0); // the decoder may refill once past the last code
    }

  private:
    byte_writer& out_;
    uint32_t word_ = 0;
    int count_ = 0;
};

// Smallest coded length whose range [1 - 2^(i-1), 2^(i-1)] holds d; 14 (a literal) when none does.
bool fits(int d, int i) {
    return d >= 1 - (1 << (i - 1)) && d <= (1 << (i - 1));
}

} // namespace

std::vector<uint8_t> phase_one_compress(const std::vector<std::vector<uint16_t>>& rows, endian order,
                                        std::vector<uint32_t>& row_offsets) {
    byte_writer out(order);
    // The lengths outlive a row while the predictors restart at 0, so a row's first group can keep
    // what the row before left.
    int len[2] = {8, 8};
    row_offsets.clear();
    for (const auto& pixels : rows) {
        row_offsets.push_back(static_cast<uint32_t>(out.size()));
        word_bits bits(out);
        const int width = static_cast<int>(pixels.size());
        // Columns past the last full group of eight go out as 16-bit literals with no length code:
        // width 20 writes columns 16 to 19 whole.
        const int literal_from = width & ~7;
        int pred[2] = {0, 0};
        for (int col = 0; col < width; ++col) {
            if (col >= literal_from) {
                len[0] = len[1] = 14;
            } else if (col % 8 == 0) {
                for (int c = 0; c < 2; ++c) {
                    // The differences this parity's four columns will need, from the running predictor.
                    int p = pred[c];
                    bool keep = true;
                    int need = 5;
                    for (int k = col + c; k < col + 8; k += 2) {
                        int d = pixels[k] - p;
                        p = pixels[k];
                        // Keeping costs one bit and is chosen even where a shorter length would
                        // do. 14 holds anything, so a parity that reaches it stays there.
                        keep = keep && (len[c] == 14 || fits(d, len[c]));
                        while (need < 14 && !fits(d, need))
                            ++need;
                    }
                    if (keep) {
                        bits.put(1, 1);
                        continue;
                    }
                    // need = 9 sits at index 3: two zeros, the ending 1, then 1, giving 0011. Five
                    // zeros need no ending 1 because no code has more.
                    int index = static_cast<int>(std::find(length_table, length_table + 10, need) - length_table);
                    int zeros = index / 2 + 1;
                    bits.put(0, zeros);
                    if (zeros < 5)
                        bits.put(1, 1);
                    bits.put(static_cast<uint32_t>(index % 2), 1);
                    len[c] = need;
                }
            }
            int& p = pred[col & 1];
            int i = len[col & 1];
            if (i == 14) {
                bits.put(pixels[col], 16);
            } else {
                // Shifts the range to start at 0: a difference of -40 at length 7 becomes -40 - 1
                // + 64 = 23, and the largest, 64, becomes 127.
                bits.put(static_cast<uint32_t>(pixels[col] - p - 1 + (1 << (i - 1))), i);
            }
            p = pixels[col];
        }
        bits.flush();
    }
    return out.take();
}

std::vector<uint8_t> phase_one_maker_block(const std::vector<phase_one_entry>& entries, endian order) {
    byte_writer w(order);
    w.u16(order == endian::little ? 0x4949 : 0x4D4D).fill(6).u32(16).fill(4);
    w.u32(static_cast<uint32_t>(entries.size())).u32(0);
    // The header takes 24 bytes, with the entry count at 16, and each entry 12, so two entries put
    // the data at 48. Data follows without padding.
    uint32_t data = 24 + 12 * static_cast<uint32_t>(entries.size());
    for (const phase_one_entry& e : entries) {
        w.u32(e.tag).u32(static_cast<uint32_t>(e.data.size())).u32(data);
        data += static_cast<uint32_t>(e.data.size());
    }
    for (const phase_one_entry& e : entries)
        w.raw(e.data);
    return w.take();
}

} // namespace tolvex::test
