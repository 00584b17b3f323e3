// How much of the frame's data a cut-short file held: decoders read on past the end (the missing bytes
// read as filler), and the open reports the share that was really there.
#include <algorithm>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

bool ran_out(const c_tolvex_core& e) {
    return e.filler_bits != 0 || (e.file && e.file->counts().missing != 0);
}

} // namespace

void c_tolvex_core::begin_data_measure() {
    if (file)
        file->reset_counts();
    filler_bits = 0;
    data_units = data_units_done = data_units_held = 0;
    data_ran_out = false;
}

void c_tolvex_core::begin_data_units(uint64_t total) {
    data_units = total;
}

void c_tolvex_core::data_unit_done(bool reader_ran_out) {
    if (reader_ran_out || ran_out(*this))
        data_ran_out = true;
    if (!data_ran_out)
        ++data_units_held;
    ++data_units_done;
}

void c_tolvex_core::add_data_units(uint64_t done, uint64_t held, bool ran_out) {
    data_units_done += done;
    data_units_held += std::min(held, done);
    data_ran_out = data_ran_out || ran_out || held < done;
}

double c_tolvex_core::data_present() const {
    if (!data_ran_out && !ran_out(*this))
        return 1;
    if (data_units) {
        uint64_t held = std::min(data_units_held, data_units);
        // Readers look a few bytes ahead of the codes they take, so the last unit of data that ends with the
        // file may ask past it: that alone is no sign of a cut.
        if (held + 1 == data_units && data_units_done >= data_units)
            held = data_units;
        return static_cast<double>(held) / static_cast<double>(data_units);
    }
    // Fixed-size codings: the bytes asked for are the data, so the share of them delivered is exact.
    const io::read_counts counts = file ? file->counts() : io::read_counts{};
    const double missing = static_cast<double>(counts.missing) + static_cast<double>(filler_bits) / 8;
    const double delivered = static_cast<double>(counts.delivered);
    return delivered / (delivered + missing);
}

} // namespace tolvex
