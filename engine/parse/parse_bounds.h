// Limits that keep the directory readers finite on crafted files: how deep structures may nest, how many
// bytes the readers may walk for one file, and how many directories are recorded for the metadata list.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace tolvex {

// Real files nest TIFF, EXIF, maker note and a directory inside that at most; 16 leaves room to spare.
constexpr int32_t max_tiff_nesting = 16;
// Bytes of entries, blocks and texts walked per file. Real files walk well under a megabyte; the budget
// only stops pointers that send the readers over the same bytes again and again.
constexpr uint64_t tiff_parse_budget = uint64_t{16} << 20;
constexpr size_t max_ifd_records = 1024;

// Whether the next entry of a directory is worth reading: it must start inside the file (an entry past
// the end reads as tag 0xFFFF with count 0xFFFFFFFF, which no directory reader acts on, and so would every
// one after it) and the walk budget must allow it.
inline bool next_entry_readable(c_tolvex_core& e) {
    return static_cast<uint64_t>(e.tell_file()) < e.file->size() && e.charge_parse_work(12);
}

// One level of nesting held for as long as the object lives; entered() is false when the level would lie
// deeper than max_tiff_nesting, and the reader then returns at once.
class tiff_nesting_level {
  public:
    explicit tiff_nesting_level(c_tolvex_core& engine)
        : engine_(engine), entered_(engine.tiff_nesting < max_tiff_nesting) {
        if (entered_)
            ++engine_.tiff_nesting;
    }
    ~tiff_nesting_level() {
        if (entered_)
            --engine_.tiff_nesting;
    }
    tiff_nesting_level(const tiff_nesting_level&) = delete;
    tiff_nesting_level& operator=(const tiff_nesting_level&) = delete;

    bool entered() const { return entered_; }

  private:
    c_tolvex_core& engine_;
    bool entered_;
};

} // namespace tolvex
