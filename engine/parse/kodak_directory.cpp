// Kodak's private directory: white balance by preset or from a colour-temperature polynomial, the
// linearisation table, ISO and the visible size.
#include <cmath>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// The white-balance tag of each preset index; -1 where the preset has none.
constexpr int32_t kodak_balance_tags[7] = {64037, 64040, 64039, 64041, -1, -1, 64042};

} // namespace

// Walks the entries once in file order. Temperature, mul and wbi are remembered from earlier
// entries, so an entry that depends on them sees only what came before it. A count above 1024
// abandons the directory.
void c_tolvex_core::read_kodak_directory(int32_t base) {
    int32_t wbi = -2;
    uint32_t temperature = 6500;
    double mul[3] = {1, 1, 1};
    uint16_t count = read_u16();
    if (count > 1024)
        return;
    while (count-- && charge_parse_work(12)) {
        tiff_entry entry = read_entry_header(base);
        const int64_t tag = entry.tag;
        if (tag == 1020)
            wbi = static_cast<int32_t>(read_uint(entry.type));
        if (tag == 1021 && entry.count == 72) {
            seek_file(40, io::seek_origin::current);
            for (int c = 0; c < 3; ++c)
                camera_multipliers[c] = 2048.0f / read_u16();
            wbi = -2;
        }
        if (tag == 2118)
            temperature = read_uint(entry.type);
        if (tag == 2130 + int64_t{wbi})
            for (double& m : mul)
                m = read_real(entry.type);
        // The four reals are the coefficients of a cubic in temperature / 100. At the default
        // 6500, num is a0 + a1*65 + a2*65^2 + a3*65^3, and the multiplier is 2048 / (num *
        // mul[c]).
        if (tag == 2140 + int64_t{wbi} && wbi >= 0)
            for (int c = 0; c < 3; ++c) {
                double num = 0;
                for (int i = 0; i < 4; ++i)
                    num += read_real(entry.type) * std::pow(temperature / 100.0, i);
                camera_multipliers[c] = static_cast<float>(2048 / (num * mul[c]));
            }
        if (tag == 2317)
            load_linear_table(entry.count);
        if (tag == 6020)
            iso_speed = static_cast<float>(read_uint(entry.type));
        if (tag == 64013)
            wbi = get_byte();
        // The range test must come first, since wbi also serves as a table index and can be
        // negative.
        if (wbi >= 0 && wbi < 7 && tag == kodak_balance_tags[wbi])
            for (int c = 0; c < 3; ++c)
                camera_multipliers[c] = static_cast<float>(read_u32());
        if (tag == 64019)
            width = static_cast<uint16_t>(read_uint(entry.type));
        // Rounds an odd height up to even: 2747 becomes 2748, and 2748 stays.
        if (tag == 64020)
            height = static_cast<uint16_t>((read_uint(entry.type) + 1) & ~1u);
        // The branches stop at arbitrary positions, so each entry ends with this jump.
        seek_file(entry.next);
    }
}

} // namespace tolvex
