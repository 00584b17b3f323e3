// The bit stream of read_bits_huffman, read from the mapped file up to eight bytes at a time.
// Byte-wise reading fetches a byte only when a read needs it, and decoders look at the file position it
// leaves (a restart search starts two bytes before it); this reader reads ahead freely, remembers the
// furthest any read looked, and on settle() puts the bit-reader state and the file position exactly
// where byte-wise reading would be. Values, data errors and the marker rule are the same read for read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/byte_load.h"
#include "engine/core/engine.h"

namespace tolvex {

class ljpeg_bit_source {
  public:
    explicit ljpeg_bit_source(ljpeg_cursor& stream)
        : stream_(stream), data_(stream.file->data()), size_(stream.file->size()), start_(stream.file->position()),
          src_(start_), stuffing_(stream.jpeg_stuffing != 0), start_count_(stream.bit_count) {
        if (start_count_ < 0) {
            // Dry until the next reset: every read returns 0 and nothing moves.
            dry_ = true;
            avail = dry_avail;
            return;
        }
        clear_until_ = start_;
        avail = start_count_;
        base = start_count_;
        acc = start_count_ ? uint64_t{stream.bit_buffer} << (64 - start_count_) : 0;
        if (stream.marker_flag)
            stop_ = stop_kind::marker_before;
    }

    // Bits a read may take without any check once avail >= this, and the sentinel of a dry reader.
    static constexpr int fast_bits = 32;
    static constexpr int dry_avail = -(1 << 24);

    // Loads whole bytes while at least one fits, stopping for good at a marker or the end of the file.
    void refill() {
        if (!refill_word(acc, avail, base))
            refill_bytes();
    }

    // The quickest refill, on the caller's copies of acc, avail and base, where the next eight bytes hold no
    // 0xFF: bits below avail then always hold the stream's next bits (never zeros or stray ones), so a
    // whole word can be merged in without masking, leaving 56 ... 63 bits. False when it does not apply.
    [[gnu::always_inline]] bool refill_clear(uint64_t& bits, int& valid, int64_t& loaded) {
        if (src_ + 8 > clear_until_) [[unlikely]]
            return false;
        // A full accumulator (a byte-wise refill may leave all 64 bits) has no room for a byte.
        if (valid > 56) [[unlikely]]
            return true;
        bits |= load_be64(data_ + src_) >> valid;
        const int room = (63 - valid) >> 3;
        valid += 8 * room;
        loaded += 8 * room;
        src_ += static_cast<uint64_t>(room);
        loaded_ += static_cast<uint64_t>(room);
        return true;
    }

    // Finds how far refill_clear may read once src_ has passed the last 0xFF found.
    [[gnu::noinline]] void find_clear_bytes() {
        if (stop_ != stop_kind::none || dry_ || src_ < clear_until_)
            return;
        if (!stuffing_) {
            clear_until_ = size_;
            return;
        }
        const void* ff = std::memchr(data_ + src_, 0xFF, size_ - src_);
        clear_until_ = ff ? static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - data_) : size_;
    }

    // The common refill, on the caller's copies of acc, avail and base: as many bytes as fit at once,
    // when the file has eight more and none of them is 0xFF. False when refill() must do it.
    [[gnu::always_inline]] bool refill_word(uint64_t& bits, int& valid, int64_t& loaded) {
        if (stop_ != stop_kind::none || dry_ || src_ + 8 > size_)
            return stop_ != stop_kind::none || dry_;
        int room = (64 - valid) >> 3;
        uint64_t word = load_be64(data_ + src_);
        uint64_t taken = room == 8 ? word : word & ~(~uint64_t{0} >> (8 * room));
        if (stuffing_ && has_ff_byte(taken, room))
            return false;
        bits |= taken >> valid;
        valid += 8 * room;
        loaded += 8 * room;
        src_ += static_cast<uint64_t>(room);
        loaded_ += static_cast<uint64_t>(room);
        return true;
    }

    // read_bits_huffman(n, nullptr), including the 25-bit limit and the dry-reader rule.
    uint32_t bits(int n) {
        if (n <= 0 || dry_)
            return 0;
        n = std::min(n, 25);
        note_peek(n);
        if (avail < n)
            refill();
        uint32_t value = static_cast<uint32_t>(acc >> (64 - n));
        take(n);
        return value;
    }

    // read_huffman_code(table): peek the table's width, consume only the code's length.
    uint32_t code(const uint16_t* table) {
        int n = table[0];
        if (n <= 0 || dry_)
            return 0;
        note_peek(n);
        if (avail < n)
            refill();
        uint16_t entry = table[1 + (acc >> (64 - n))];
        take(entry >> 8);
        return entry & 0xFF;
    }

    // The furthest bit any read looked at, for hot loops that peek from acc directly.
    void note_peek(int n) { high = std::max(high, base - avail + n); }

    // Writes bit_buffer, bit_count, marker_flag and the file position as byte-wise reading leaves them.
    void settle() {
        if (start_count_ < 0)
            return;
        int64_t consumed = dry_ ? dry_consumed_ : base - avail;
        uint64_t lazy_bytes = 0;
        if (stop_ != stop_kind::marker_before) {
            int64_t needed = std::max(high, consumed) - start_count_;
            lazy_bytes = needed > 0 ? static_cast<uint64_t>(needed + 7) >> 3 : 0;
        }
        io::input_stream& file = *stream_.file;
        uint64_t position = src_;
        bool hit_end = false;
        if (lazy_bytes <= loaded_) {
            for (uint64_t n = loaded_ - lazy_bytes; n > 0; --n)
                position -=
                    stuffing_ && position >= start_ + 2 && data_[position - 1] == 0 && data_[position - 2] == 0xFF ? 2
                                                                                                                   : 1;
        } else {
            // Byte-wise reading wanted more and met what stopped this reader.
            lazy_bytes = loaded_;
            if (stop_ == stop_kind::marker) {
                position += 2;
                stream_.marker_flag = 1;
            } else if (stop_ == stop_kind::marker_at_end) {
                position += 1;
                stream_.marker_flag = 1;
                hit_end = true;
            } else {
                hit_end = true;
            }
        }
        int64_t count = start_count_ + 8 * static_cast<int64_t>(lazy_bytes) - consumed;
        stream_.bit_count = static_cast<int32_t>(count);
        stream_.bit_buffer = count > 0 ? static_cast<uint32_t>(acc >> (64 - count)) : 0;
        file.skip_consumed(position - start_);
        if (hit_end)
            file.mark_at_end();
    }

    // Public for the hot loops: the next bits at the top of acc (zeros below the valid ones), how many
    // are valid, every bit loaded since the start, and the furthest bit a read looked at.
    uint64_t acc = 0;
    int avail = 0;
    int64_t base = 0;
    int64_t high = 0;

    // Consumes n bits; overdrawing them makes the reader dry, as the byte-wise reader's count going
    // negative does.
    void take(int n) {
        acc = n < 64 ? acc << n : 0;
        avail -= n;
        if (avail < 0) {
            dry_consumed_ = base - avail;
            dry_ = true;
            clear_until_ = 0;
            avail = dry_avail;
            stream_.data_error = 1;
        }
    }

  private:
    enum class stop_kind { none, marker, marker_at_end, end, marker_before };

    // A 0xFF among the top room bytes of word (a borrow can only add false alarms, never hide one).
    static bool has_ff_byte(uint64_t word, int room) {
        uint64_t x = ~word;
        uint64_t found = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
        return (room == 8 ? found : found & ~(~uint64_t{0} >> (8 * room))) != 0;
    }

    [[gnu::noinline]] void refill_bytes() {
        while (avail <= 56 && stop_ == stop_kind::none && !dry_)
            if (!refill_word(acc, avail, base) && !load_one_byte())
                return;
    }

    bool load_one_byte() {
        if (src_ >= size_) {
            stop_ = stop_kind::end;
            return false;
        }
        uint8_t c = data_[src_];
        uint64_t step = 1;
        if (c == 0xFF && stuffing_) {
            if (src_ + 1 >= size_) {
                stop_ = stop_kind::marker_at_end;
                return false;
            }
            if (data_[src_ + 1] != 0) {
                stop_ = stop_kind::marker;
                return false;
            }
            step = 2;
        }
        acc |= uint64_t{c} << (56 - avail);
        avail += 8;
        base += 8;
        src_ += step;
        ++loaded_;
        return true;
    }

    ljpeg_cursor& stream_;
    const uint8_t* data_;
    uint64_t size_;
    uint64_t start_;
    uint64_t src_;
    bool stuffing_;
    int32_t start_count_;
    bool dry_ = false;
    int64_t dry_consumed_ = 0;
    uint64_t loaded_ = 0;
    // Bytes from where it was last looked for up to this one are not 0xFF (0 once the reader runs dry).
    uint64_t clear_until_ = 0;
    stop_kind stop_ = stop_kind::none;
};

} // namespace tolvex
