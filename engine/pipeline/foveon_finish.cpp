// The second half of the Foveon processing: red sharpening, near-saturation straightening, hue and
// noise smoothing on a five-row ring, the colour transform, a quarter-scale chroma model and the crop.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/numeric_conversions.h"
#include "engine/pipeline/foveon_calibration.h"

namespace tolvex {

namespace {

using triple = int32_t[3];

int value(const working_pixel& p, int c) {
    return static_cast<int16_t>(p[c]);
}
// Keeps the low 16 bits, so a negative value survives the round trip through value.
void store(working_pixel& p, int c, int v) {
    p[c] = static_cast<uint16_t>(v);
}

// The smoothing arithmetic is 32-bit: shifts and products that leave 32 bits wrap as the hardware's do.
int32_t shl32(int64_t v, int s) {
    // Shifting the unsigned form keeps negative and overflowing input well defined: -1 shifted by
    // 14 gives -16384.
    return static_cast<int32_t>(static_cast<uint32_t>(v) << s);
}
int32_t mul32(int64_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a * b));
}

// Five filtered rows r - 2 ... r + 2 of one smoothing pass, refilled as the pass moves down.
class row_ring {
  public:
    // The ring only points into storage, which must hold five rows of width triples and outlive
    // it.
    row_ring(triple* storage, int width) : width_(width) {
        for (int i = 0; i < 5; ++i)
            row_[i] = storage + static_cast<size_t>(i) * width;
    }
    triple* operator[](int i) const { return row_[i]; }
    // Rotates by one; the row that fell out becomes position 4, ready for the next filtered row.
    triple* advance() {
        // Only the pointers move; the filtered rows stay where they are.
        std::rotate(row_, row_ + 1, row_ + 5);
        return row_[4];
    }
    int width() const { return width_; }

  private:
    triple* row_[5];
    int width_;
};

} // namespace

// Every pass works in place on the result of the one before, so their order is part of the
// outcome. Missing saturation levels end the work after the red sharpening; a missing active or
// kept area skips only the crop. The curves in k are released on the way, so k cannot be used for
// a second run.
void c_tolvex_core::finish_foveon(foveon_calibration& k) {
    const int w = width, h = height;
    owned_buffer<triple[]> ring_storage(static_cast<triple*>(guarded_calloc(uint64_t(w) * 5, sizeof(triple))));
    fail_memory(ring_storage.get(), "memory error");
    auto pixel = [&](int r, int x) -> working_pixel& { return image[static_cast<size_t>(r) * w + x]; };

    // Walks rows 2 ... h - 3 with the ring holding filtered rows r - 2 ... r + 2, filtering each row
    // before any pixel of it has been changed by the pass.
    auto smoothing_pass = [&](auto filter_row, auto change_pixel) {
        row_ring ring(ring_storage.get(), w);
        int next = 0;
        // At r = 2 this filters rows 0 to 4, and afterwards one new row per step. The two
        // outermost rows and columns are not changed, and frames under five rows or columns pass
        // through as they are.
        for (int r = 2; r < h - 2; ++r) {
            for (; next <= r + 2; ++next)
                filter_row(next, ring.advance());
            for (int x = 2; x < w - 2; ++x)
                change_pixel(r, x, ring);
        }
    };

    int previous_m = 0;
    smoothing_pass(
        [&](int r, triple* out) {
            for (int x = 2; x < w - 2; ++x)
                out[x][0] = (6 * value(pixel(r, x), 0) + 4 * (value(pixel(r, x - 1), 0) + value(pixel(r, x + 1), 0)) +
                             value(pixel(r, x - 2), 0) + value(pixel(r, x + 2), 0) + 8) >>
                            4;
        },
        [&](int r, int x, const row_ring& ring) {
            // Completes the 1 4 6 4 1 blur vertically; the added 8 rounds the division by 16.
            const int m =
                (6 * ring[2][x][0] + 4 * (ring[1][x][0] + ring[3][x][0]) + ring[0][x][0] + ring[4][x][0] + 8) >> 4;
            // Starts each row afresh, so the blur at the end of the row above does not leak in.
            if (x == 2)
                previous_m = m;
            // Adds an eighth of the distance from the blur, which is mixed 7 to 1 with its left
            // neighbour: red 1000 over a steady blur of 920 becomes 1010.
            const int red = value(pixel(r, x), 0);
            store(pixel(r, x), 0, std::min(red + ((red - ((7 * m + previous_m) >> 3)) >> 3), 32000));
            previous_m = m;
        });

    if (!k.has_saturation)
        return;
    int smallest = 0xFFFF;
    for (int c = 0; c < 3; ++c)
        if (k.div[c])
            smallest = std::min(smallest, truncate_to_i32(k.saturation[c] / k.div[c]));
    // Nine sixteenths of the lowest balanced saturation level: 16000 gives 9000. Only sites with
    // all three channels above it are straightened.
    const int lim = static_cast<int>((int64_t{9} * smallest) >> 4);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            working_pixel& p = pixel(r, x);
            const int v[3] = {value(p, 0), value(p, 1), value(p, 2)};
            if (v[0] <= lim || v[1] <= lim || v[2] <= lim)
                continue;
            const int lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
            // From twice the limit on, the site becomes neutral at its largest channel. This also
            // takes every site when lim is 0, so the division below cannot be by zero.
            if (lo >= 2 * int64_t{lim}) {
                for (int c = 0; c < 3; ++c)
                    store(p, c, hi);
                continue;
            }
            // With 0x4000 as 1, t falls from 1 at lo = lim to 0 at twice lim; (1 - t * t) squared
            // is then the share of the way to hi. At 1.5 times lim, t goes 8192, 12288, 9216,
            // which is about 56 percent.
            int t = 0x4000 + shl32(lim - lo, 14) / lim;
            t = 0x4000 - (t * t >> 14);
            t = t * t >> 14;
            for (int c = 0; c < 3; ++c)
                store(p, c, v[c] + (mul32(t, hi - v[c]) >> 14));
        }

    smoothing_pass(
        [&](int r, triple* out) {
            for (int x = 2; x < w - 2; ++x)
                for (int c = 0; c < 3; ++c)
                    out[x][c] =
                        (value(pixel(r, x - 1), c) + 2 * value(pixel(r, x), c) + value(pixel(r, x + 1), c) + 2) >> 2;
        },
        [&](int r, int x, const row_ring& ring) {
            working_pixel& p = pixel(r, x);
            int dev[3];
            for (int c = 0; c < 3; ++c)
                dev[c] = -apply_foveon_curve(k.curves[7].get(),
                                             value(p, c) - ((ring[1][x][c] + 2 * ring[2][x][c] + ring[3][x][c]) >> 2));
            // Taking an eighth of the total from each channel moves part of the correction from
            // brightness to hue: (8, 0, 0) becomes (7, -1, -1).
            const int sum = (dev[0] + dev[1] + dev[2]) >> 3;
            for (int c = 0; c < 3; ++c)
                store(p, c, value(p, c) + dev[c] - sum);
        });

    smoothing_pass(
        [&](int r, triple* out) {
            for (int x = 2; x < w - 2; ++x)
                for (int c = 0; c < 3; ++c) {
                    int s = 2;
                    for (int d = -2; d <= 2; ++d)
                        s += value(pixel(r, x + d), c);
                    out[x][c] = s >> 2;
                }
        },
        [&](int r, int x, const row_ring& ring) {
            working_pixel& p = pixel(r, x);
            int total[3];
            for (int c = 0; c < 3; ++c)
                total[c] = ring[0][x][c] + ring[1][x][c] + ring[2][x][c] + ring[3][x][c] + ring[4][x][c];
            // The totals are 25 sites divided by 4, or 6.25 times the mean, and 375 is 60 times
            // 6.25 to match the 60 in s. So j scales the neighbourhood's colour to this site's
            // brightness: with all values at 100, t is 2250, s is 360, j is 10485 and the target
            // is 100 again.
            const int t = 375 + total[0] + total[1] + total[2];
            const int s = std::max(60 + value(p, 0) + value(p, 1) + value(p, 2), 0);
            const int j = t > 375 ? shl32(s, 16) / t : s * 174;
            for (int c = 0; c < 3; ++c)
                store(p, c,
                      value(p, c) + apply_foveon_curve(k.curves[6].get(),
                                                       ((int64_t{mul32(j, total[c])} + 0x8000) >> 16) - value(p, c)));
        });

    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            working_pixel& p = pixel(r, x);
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = value(p, c) - apply_foveon_curve(k.curves[c].get(), value(p, c));
            // The first curve pulls small values towards 0; the second does the same to each
            // channel's distance from the weighted mean s.
            const int s = (v[0] + 2 * v[1] + v[2]) >> 2;
            for (int c = 0; c < 3; ++c)
                v[c] -= apply_foveon_curve(k.curves[c].get(), v[c] - s);
            for (int c = 0; c < 3; ++c) {
                double out = 0;
                for (int i = 0; i < 3; ++i)
                    out += k.trans[c][i] * static_cast<double>(v[i]);
                // A NaN from damaged calibration clamps to nothing: it is stored as 0.
                store(p, c, out == out ? static_cast<int>(std::clamp(out, 0.0, 24000.0) + 0.5) : 0);
            }
        }

    const int qh = h / 4, qw = w / 4;
    owned_buffer<int16_t[][3]> quarter(
        static_cast<int16_t(*)[3]>(guarded_calloc(uint64_t(std::max(qh, 1)) * std::max(qw, 1), sizeof(int16_t[3]))));
    fail_memory(quarter.get(), "memory error");
    // Runs from the bottom up because each row blends in the finished row below it. The weights
    // 1840 and 16 * 141 = 2256 add up to 4096, so flat areas keep their level; the bottom row is a
    // plain block mean.
    for (int R = qh - 1; R >= 0; --R)
        for (int X = 0; X < qw; ++X) {
            int sum[3] = {};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += value(pixel(4 * R + y, 4 * X + x), c);
            for (int c = 0; c < 3; ++c)
                quarter[static_cast<size_t>(R) * qw + X][c] = static_cast<int16_t>(
                    R + 2 > qh ? sum[c] >> 4
                               : (quarter[static_cast<size_t>(R + 1) * qw + X][c] * 1840 + sum[c] * 141 + 2048) >> 12);
        }

    // The ring's storage is free again and serves as three row buffers.
    triple* rl = ring_storage.get();
    triple* lr = rl + w;
    triple* tb = lr + w;
    for (int r = 0; r < (h & ~3); ++r) {
        // Each quarter row is spread right to left once per four frame rows, then left to right
        // for each row. The weights 1485 and 6707 add up to 8192. Both runs start from 0, so the
        // model is darker near the side edges.
        if (r % 4 == 0) {
            int p[3] = {};
            for (int x = (w & ~3) - 1; x >= 0; --x)
                for (int c = 0; c < 3; ++c)
                    rl[x][c] = p[c] =
                        (quarter[static_cast<size_t>(r / 4) * qw + x / 4][c] * 1485 + p[c] * 6707 + 4096) >> 13;
        }
        int p[3] = {};
        for (int x = 0; x < (w & ~3); ++x)
            for (int c = 0; c < 3; ++c)
                lr[x][c] = p[c] = (rl[x][c] * 1485 + p[c] * 6707 + 4096) >> 13;
        // tb carries over from row to row, which smooths downwards; row 0 seeds it.
        for (int x = 0; x < (w & ~3); ++x)
            for (int c = 0; c < 3; ++c)
                tb[x][c] = r == 0 ? lr[x][c] : (tb[x][c] * 6707 + lr[x][c] * 1485 + 4096) >> 13;
        for (int x = 0; x < (w & ~3); ++x) {
            working_pixel& px = pixel(r, x);
            // The transform left no negative values, so the model has none either and i is at
            // least 30.
            const int i = 30 + tb[x][0] + tb[x][1] + tb[x][2];
            const int j = shl32(30 + value(px, 0) + value(px, 1) + value(px, 2), 16) / i;
            int d[3];
            for (int c = 0; c < 3; ++c)
                d[c] = apply_foveon_curve(k.curves[3 + c].get(),
                                          ((int64_t{mul32(tb[x][c], j)} + 0x8000) >> 16) - value(px, c));
            const int sum = (d[0] + d[1] + d[2]) >> 3;
            for (int c = 0; c < 3; ++c)
                store(px, c, std::max(value(px, c) + d[c] - sum, 0));
        }
    }
    ring_storage.reset();
    quarter.reset();
    for (auto& curve : k.curves)
        curve.reset();

    if (!k.has_active || !k.has_keep)
        return;
    // The active area lies inside the stored one in every camera file; a damaged one is cut to the frame.
    const int top = static_cast<int>(std::clamp<int64_t>(int64_t{k.active[1]} - k.keep[1], 0, h));
    const int left = std::clamp(k.active[0], 0, w);
    const int new_width = static_cast<int>(std::clamp<int64_t>(int64_t{k.active[2]} - k.active[0], 0, w - left));
    const int rows = static_cast<int>(std::clamp<int64_t>(int64_t{k.active[3]} - top - 2, 0, h - top));
    // Packs the rows to the new width in place. A row's destination does not lie beyond its
    // source, so going upwards destroys no row still to be moved, and memmove copes with the
    // overlap.
    for (int r = 0; r < rows; ++r)
        std::memmove(&image[static_cast<size_t>(r) * new_width], &image[static_cast<size_t>(top + r) * w + left],
                     static_cast<size_t>(new_width) * sizeof(working_pixel));
    // Set last, since the moves above rely on the old row length.
    height = static_cast<uint16_t>(rows);
    width = static_cast<uint16_t>(new_width);
}

} // namespace tolvex
