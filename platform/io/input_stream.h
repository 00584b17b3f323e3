// A read-only byte stream over a memory-mapped file or an owned buffer.
// It answers like the C runtime's buffered input does for the engine (short reads, -1 at the end,
// seeks past the end allowed, an end-of-file flag cleared by seeking) but never makes a system call per read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvex::io {

enum class seek_origin { start, current, end };

// Why a file could not be opened, as the operating system told it.
enum class open_failure { none, no_such_file, is_directory, permission_denied, not_regular_file, unreadable };

// What reads took from the stream and what they asked for past its end: the measure of how much of a
// decoder's data the file held.
struct read_counts {
    uint64_t delivered = 0;
    uint64_t missing = 0;
};

class input_stream {
  public:
    // Opens a regular file for reading; null when it cannot be opened (missing, a directory, no rights),
    // and then *why tells the reason when it is given.
    static std::unique_ptr<input_stream> open_file(const std::string& utf8_path, open_failure* why = nullptr);
    // A stream over bytes held in memory (scratch data a parser produced).
    static std::unique_ptr<input_stream> from_bytes(std::vector<uint8_t> bytes);
    // A stream over a caller's bytes, which must outlive it; nothing is copied.
    static std::unique_ptr<input_stream> over_bytes(const uint8_t* bytes, size_t size);

    ~input_stream();
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // Reads up to count items of item_size bytes; returns the number of whole items read.
    // The bytes of a partial last item are still copied, as the C runtime does.
    size_t read(void* destination, size_t item_size, size_t count);

    // Like read(), for a reader that fetches fixed blocks ahead of what it uses: the part of a block past the
    // end counts as missing only when none of the block is in the file.
    size_t read_ahead(void* destination, size_t count);

    // One byte 0 ... 255, or -1 at the end (which sets the end-of-file flag).
    int get_byte() {
        if (position_ < size_) {
            ++counts_.delivered;
            return data_[position_++];
        }
        at_end_ = true;
        ++counts_.missing;
        return -1;
    }

    // 0 on success; -1 (position unchanged) when the target would be negative.
    int seek(int64_t offset, seek_origin origin);
    int64_t tell() const { return static_cast<int64_t>(position_); }
    // True once a read has run into the end, until the next seek.
    bool at_end() const { return at_end_; }

    uint64_t size() const { return size_; }
    // The whole content, for readers that scan memory directly; position() is the read position,
    // which may lie past size().
    const uint8_t* data() const { return data_; }
    uint64_t position() const { return position_; }
    // Moves the read position by n bytes that a reader consumed from data() directly.
    void skip_consumed(uint64_t n) {
        position_ += n;
        counts_.delivered += n;
    }
    // A reader of data() met the end of the file where it wanted more.
    void mark_at_end() {
        at_end_ = true;
        ++counts_.missing;
    }
    // A reader of data() that read bytes without moving the position, and padded those past the end itself.
    void count_direct(uint64_t delivered, uint64_t missing) {
        counts_.delivered += delivered;
        counts_.missing += missing;
    }
    // Every read since the stream was opened or the counts were last reset.
    const read_counts& counts() const { return counts_; }
    void reset_counts() { counts_ = {}; }

  private:
    input_stream() = default;

    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    bool at_end_ = false;
    read_counts counts_;
    void* mapping_ = nullptr;
    size_t mapping_length_ = 0;
    std::vector<uint8_t> owned_;
};

} // namespace tolvex::io
