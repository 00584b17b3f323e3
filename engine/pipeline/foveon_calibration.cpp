// The first half of the Foveon processing: the camera's calibration block gives dark levels, white
// balance, a colour transform, noise curves and spatial gains, applied to every decoded site.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/memory.h"
#include "engine/core/numeric_conversions.h"
#include "engine/pipeline/foveon_calibration.h"

namespace tolvex {

namespace {

// Reinterprets the stored 16 bits as signed, so 65535 reads as -1. correct_sites can store
// negative results, and later reads need this same view to get them back.
int channel(const working_pixel& p, int c) {
    return static_cast<int16_t>(p[c]);
}

// Products of two 32-bit integers, kept to 32 bits as the hardware keeps them.
int32_t product32(int64_t a, int64_t b) {
    // The product is formed in 64 bits, where two 32-bit factors cannot overflow, and then cut to
    // its low 32 bits: 50000 * 50000 gives -1794967296.
    return static_cast<int32_t>(static_cast<uint32_t>(a * b));
}

// Dark level of one edge: per channel a column slope and an offset.
struct dark_edge {
    float term[3][2] = {}; // [c][0] slope, [c][1] offset
};

// Row 0 yields the top edge and row height - 1 the bottom one. A height of 1 would divide by zero;
// process_foveon turns away frames below 22 rows before this is reached.
dark_edge interpolate(const dark_edge& top, const dark_edge& bottom, int row, int height) {
    dark_edge d;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 2; ++i)
            d.term[c][i] =
                static_cast<float>(top.term[c][i] + row / (height - 1.0) * (bottom.term[c][i] - top.term[c][i]));
    return d;
}

} // namespace

// Averages the inclusive column range after adding cf times each site's step from its left
// neighbour. It reads row[i - 1], so range[0] must be at least 1, which process_foveon checks.
float c_tolvex_core::foveon_column_average(const working_pixel* row, int c, const int32_t range[2], float cf) {
    float sum = 0, smallest = 3.4e38f, largest = -3.4e38f;
    for (int i = range[0]; i <= range[1]; ++i) {
        float v = channel(row[i], c) + (channel(row[i], c) - channel(row[i - 1], c)) * cf;
        sum += v;
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    // Two columns need their own case because the divisor below would be 0.
    if (range[1] - range[0] == 1)
        return sum / 2;
    // The extremes are dropped from the mean. A single column still works out: for a value of 50,
    // (50 - 50 - 50) / -1 is 50 again.
    return (sum - smallest - largest) / (range[1] - range[0] - 1);
}

// Entry 0 is the curve's length and the result for magnitude i sits at i + 1. The curve is odd: -3
// gives -curve[4] and 3 gives curve[4]. Magnitudes at or past the length give 0. The magnitude is
// taken in 64 bits because negating the smallest int would overflow.
int c_tolvex_core::apply_foveon_curve(const int16_t* curve, int value) {
    const int64_t magnitude = value < 0 ? -int64_t{value} : value;
    if (magnitude >= curve[0])
        return 0;
    return value < 0 ? -curve[-value + 1] : curve[value + 1];
}

// Tabulates a response that starts out close to cf * i, levels off towards mul and is faded out by
// a raised cosine. The cosine's argument reaches pi at i = 4 * pi * max / cf, which is the length,
// so the table ends near 0 and joins the 0 that apply_foveon_curve returns beyond it. With max 10
// and cf 0.8 the length is 157.
owned_buffer<int16_t[]> c_tolvex_core::build_foveon_curve(double max, double mul, float cf) {
    if (cf == 0)
        cf = 0.8f;
    const double length = 4 * M_PI * max / cf;
    // Huge lengths are capped before the cast, and a negative or NaN length fails both comparisons
    // and becomes 0.
    const int n = length >= 2147483647.0 ? 2147483647 : length > 0 ? static_cast<int>(length) : 0;
    // Entry 0 keeps n in 16 bits, so no lookup reads past entry 32768; longer curves stop there.
    const int stored = std::min(n, 32768);
    owned_buffer<int16_t[]> curve(static_cast<int16_t*>(guarded_calloc(stored + 1u, sizeof(int16_t))));
    fail_memory(curve.get(), "memory error");
    curve[0] = static_cast<int16_t>(n);
    for (int i = 0; i < stored; ++i) {
        // The added 0.5 turns the truncation into rounding: 3.6 becomes 4.1 and is stored as 4.
        double v = mul * std::tanh(cf * i / mul) * (std::cos(cf * i / max / 4) + 1) / 2 + 0.5;
        curve[i + 1] = static_cast<int16_t>(truncate_to_i32(v));
    }
    return curve;
}

// Each channel gets its own height, dq / div, but all three share the largest one as max, so they
// have equal length and fade out together. Ratios of 2, 4 and 8 give three curves built with max
// 8. A zero divisor gives a height of 0 instead of a division by zero.
void c_tolvex_core::build_foveon_curves(owned_buffer<int16_t[]> out[3], const float dq[3], const float div[3],
                                        float cf) {
    float mul[3], largest = 0;
    for (int c = 0; c < 3; ++c) {
        mul[c] = div[c] ? dq[c] / div[c] : 0;
        largest = std::max(largest, mul[c]);
    }
    for (int c = 0; c < 3; ++c)
        out[c] = build_foveon_curve(largest, mul[c], cf);
}

namespace {

// The calibration values of the first half, read from the block; each flag says whether the file had it.
struct calibration_values {
    // One pair per masked column range, first and last column, both inclusive.
    int32_t shield_columns[2][2] = {};
    float post_poly[3][3][3] = {};
    float chroma_dq[3] = {}, color_dq[3] = {}, cf = 0;
    bool has_shield_columns = false, has_post_poly = false, has_chroma_dq = false, has_color_dq = false;
    dark_edge top, bottom;
    // Daylight mean of the transform's rows, carried into the noise curves.
    double dsum = 0;
};

// Only records what was found; a missing value is judged later, by the step that needs it. Without
// a ColumnFilter entry cf stays 0: the column filter terms then vanish, while build_foveon_curve
// substitutes 0.8 in its own copy.
void read_calibration(c_tolvex_core& e, foveon_calibration& k, calibration_values& v) {
    v.has_shield_columns = e.copy_camf_matrix(v.shield_columns, 4, "DarkShieldColRange");
    v.has_post_poly = e.copy_camf_matrix(v.post_poly, 27, "PostPolyMatrix");
    k.has_saturation = e.copy_camf_matrix(k.saturation, 3, "SaturationLevel");
    k.has_keep = e.copy_camf_matrix(k.keep, 4, "KeepImageArea");
    k.has_active = e.copy_camf_matrix(k.active, 4, "ActiveImageArea");
    v.has_chroma_dq = e.copy_camf_matrix(v.chroma_dq, 3, "ChromaDQ");
    v.has_color_dq = e.copy_camf_matrix(
        v.color_dq, 3, e.find_camf_parameter("IncludeBlocks", "ColorDQ") ? "ColorDQ" : "ColorDQCamRGB");
    if (e.find_camf_parameter("IncludeBlocks", "ColumnFilter"))
        e.copy_camf_matrix(&v.cf, 1, "ColumnFilter");
}

// The dark level of the top and bottom edges: stored, or measured over the masked rectangles.
bool dark_drift(c_tolvex_core& e, calibration_values& v) {
    float drift[12] = {};
    if (e.find_camf_parameter("IncludeBlocks", "DarkDrift") && e.copy_camf_matrix(drift, 12, "DarkDrift")) {
        // The twelve floats are two edges of three slope and offset pairs, the top edge first, in
        // the same layout as dark_edge::term.
        std::memcpy(v.top.term, drift, sizeof v.top.term);
        std::memcpy(v.bottom.term, drift + 6, sizeof v.bottom.term);
        return true;
    }
    // The measured fallback fills only the offsets with mean site values. The slopes stay 0, so
    // the dark level then does not vary along a row.
    for (int edge = 0; edge < 2; ++edge) {
        int32_t shield[4] = {};
        if (!e.copy_camf_matrix(shield, 4, edge ? "DarkShieldBottom" : "DarkShieldTop"))
            return false;
        // Sites of the rectangle that lie outside the frame do not exist and are not counted.
        const int left = std::max(shield[0], 0), right = std::min<int32_t>(shield[2], e.width - 1);
        const int first = std::max(shield[1], 0), last = std::min<int32_t>(shield[3], e.height - 1);
        dark_edge& d = edge ? v.bottom : v.top;
        int64_t sites = 0;
        for (int r = first; r <= last; ++r)
            for (int x = left; x <= right; ++x, ++sites)
                for (int c = 0; c < 3; ++c)
                    d.term[c][1] += channel(e.image[static_cast<size_t>(r) * e.width + x], c);
        // A rectangle wholly outside the frame has no sites; its offsets stay 0 rather than
        // becoming 0 / 0.
        if (sites)
            for (int c = 0; c < 3; ++c)
                d.term[c][1] /= static_cast<float>(sites);
    }
    return true;
}

// White balance from the named illuminant's matrix and its correction, then the output transform.
bool balance_and_transform(c_tolvex_core& e, foveon_calibration& k, calibration_values& v) {
    const char* balance = e.find_camf_parameter("WhiteBalanceIlluminants", e.model2);
    float camera_xyz[3][3] = {}, correct[3][3] = {};
    if (!balance || !e.copy_camf_matrix(camera_xyz, 9, balance) ||
        !e.copy_camf_matrix(correct, 9, e.find_camf_parameter("WhiteBalanceCorrections", e.model2)))
        return false;
    float last[3][3] = {}, diag[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int m = 0; m < 3; ++m)
                last[i][j] += correct[i][m] * camera_xyz[m][j];
    // This is the adjugate of last, its inverse without the division by the determinant. That
    // common scale can be left out because div is normalised to a largest value of 1 below.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            diag[c][i] = last[(i + 1) % 3][(c + 1) % 3] * last[(i + 2) % 3][(c + 2) % 3] -
                         last[(i + 1) % 3][(c + 2) % 3] * last[(i + 2) % 3][(c + 1) % 3];
    // The weights add up to 1 and form the target white; div becomes the camera response that last
    // maps onto a multiple of it.
    for (int c = 0; c < 3; ++c)
        k.div[c] = static_cast<float>(0.3127 * diag[c][0] + 0.329 * diag[c][1] + 0.3583 * diag[c][2]);
    // A neutral listed for this model replaces the computed divisors.
    const std::string neutral = std::string(e.model2) + "RGBNeutral";
    if (e.find_camf_parameter("IncludeBlocks", neutral.c_str()))
        e.copy_camf_matrix(k.div, 3, neutral.c_str());
    // Starting from 0 makes divisors that are all zero or negative end in failure here. Otherwise
    // {0.5, 1.25, 1} becomes {0.4, 1, 0.8}.
    const float largest_div = std::max({0.0f, k.div[0], k.div[1], k.div[2]});
    if (largest_div == 0)
        return false;
    for (float& d : k.div)
        d /= largest_div;

    // Chains the balance, the camera matrix and the output matrix. Scaling column j by div[j]
    // undoes the division by div that correct_sites applies to each site.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            k.trans[i][j] = 0;
            for (int m = 0; m < 3; ++m)
                k.trans[i][j] += e.camera_to_rgb[i][m] * last[m][j] * k.div[j];
        }
    // A row's sum is its output for the input (1, 1, 1). Scaling the rows to the common sum dsum
    // makes equal inputs give equal outputs. From here on last is only scratch space for the
    // scaled rows.
    double trsum[3];
    for (int i = 0; i < 3; ++i)
        trsum[i] = k.trans[i][0] + k.trans[i][1] + k.trans[i][2];
    v.dsum = (6 * trsum[0] + 11 * trsum[1] + 3 * trsum[2]) / 20;
    for (int i = 0; i < 3; ++i)
        if (trsum[i])
            for (int j = 0; j < 3; ++j)
                last[i][j] = static_cast<float>(k.trans[i][j] * v.dsum / trsum[i]);
    // Mixes the rows with 32/30 on the diagonal and -1/30 elsewhere. The weights add up to 1, so
    // greys are unchanged, while channel differences grow by 33/30: (30, 0, 0) becomes (32, -1,
    // -1).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int l = 0; l < 3; ++l)
                sum += (l == i ? 32 : -1) * last[l][j] / 30;
            k.trans[i][j] = sum;
        }
    return true;
}

// Must follow balance_and_transform, which supplies both k.div and the starting value of dsum.
bool noise_curves(c_tolvex_core& e, foveon_calibration& k, calibration_values& v) {
    if (!v.has_color_dq || !v.has_chroma_dq)
        return false;
    e.build_foveon_curves(k.curves, v.color_dq, k.div, v.cf);
    for (float& q : v.chroma_dq)
        q /= 3;
    e.build_foveon_curves(k.curves + 3, v.chroma_dq, k.div, v.cf);
    // chroma_dq was divided by 3 above, so this adds the mean of the three ratios: values of 3
    // with divisors 1, 0.5 and 1 add 1 + 2 + 1 = 4. The two overall curves take their height and
    // length from the result.
    for (int c = 0; c < 3; ++c)
        if (k.div[c])
            v.dsum += v.chroma_dq[c] / k.div[c];
    k.curves[6] = e.build_foveon_curve(v.dsum, v.dsum, v.cf);
    k.curves[7] = e.build_foveon_curve(2 * v.dsum, 2 * v.dsum, v.cf);
    return true;
}

// The dark level of every row, from the masked columns, then cleaned and smoothed down the frame.
void row_blacks(const c_tolvex_core& e, const calibration_values& v, float (*black)[3]) {
    const int height = e.height, width = e.width;
    for (int r = 0; r < height; ++r) {
        const dark_edge d = interpolate(v.top, v.bottom, r, height);
        const working_pixel* row = e.image.get() + static_cast<size_t>(r) * width;
        // Weighs the two masked ranges 1 to 3 and subtracts the interpolated dark level. A quarter
        // of the slope fits ranges at the left and right edges, where correct_sites weighs the
        // slope by -0.5 and about 0.5: (-0.5 + 3 * 0.5) / 4 = 0.25.
        for (int c = 0; c < 3; ++c)
            black[r][c] = (c_tolvex_core::foveon_column_average(row, c, v.shield_columns[0], v.cf) +
                           c_tolvex_core::foveon_column_average(row, c, v.shield_columns[1], v.cf) * 3 - d.term[c][0]) /
                              4 -
                          d.term[c][1];
    }

    // The outermost rows are replaced by copies from further in: rows 0 to 7 take rows 8 to 15,
    // and the last 11 take the 11 before them. At the minimum height of 22 the second copy reads
    // from row 0.
    std::memcpy(black[0], black[8], 8 * sizeof black[0]);
    std::memcpy(black[height - 11], black[height - 22], 11 * sizeof black[0]);
    // The window keeps the unfiltered values of rows r - 1 to r + 1, since black[r] is overwritten
    // on the way. Each inner row becomes the median of the three: 5, 9, 6 turns the 9 into 6.
    float window[3][3];
    std::memcpy(window, black[0], sizeof window);
    int r = 1;
    for (; r < height - 1; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float previous = window[0][c], current = window[1][c], next = window[2][c];
            if (current > previous) {
                if (current > next)
                    black[r][c] = std::max(previous, next);
            } else if (current < next) {
                black[r][c] = std::min(previous, next);
            }
        }
        std::memmove(window[0], window[1], 2 * sizeof window[0]);
        if (r + 2 < height)
            std::memcpy(window[2], black[r + 2], sizeof window[2]);
    }
    // After the loop the window holds the unfiltered last two rows, and r is the last row.
    for (int c = 0; c < 3; ++c)
        black[r][c] = (window[0][c] + window[1][c]) / 2;
    for (int c = 0; c < 3; ++c)
        black[0][c] = (black[1][c] + black[3][c]) / 2;

    // About 0.041, the share by which each row follows its input. The downward pass also sums the
    // smoothed rows; the upward pass then runs the same filter from the bottom, which counters the
    // lag of the first, and takes the mean out of its input.
    const float smoothing = static_cast<float>(1 - std::exp(-1 / 24.0));
    float fsum[3] = {black[0][0], black[0][1], black[0][2]};
    for (r = 1; r < height; ++r)
        for (int c = 0; c < 3; ++c)
            fsum[c] += black[r][c] = (black[r][c] - black[r - 1][c]) * smoothing + black[r - 1][c];
    float level[3] = {black[height - 1][0], black[height - 1][1], black[height - 1][2]};
    for (float& f : fsum)
        f /= height;
    for (r = height; r--;)
        for (int c = 0; c < 3; ++c)
            level[c] = black[r][c] = (black[r][c] - fsum[c] - level[c]) * smoothing + level[c];

    int64_t total[3] = {};
    int64_t sites = 0;
    for (r = 2; r < height; r += 4)
        for (int x = 2; x < width; x += 4, ++sites)
            for (int c = 0; c < 3; ++c)
                total[c] += channel(e.image[static_cast<size_t>(r) * width + x], c);
    // Gives back half the removed mean and adds one hundredth of the average over the sampled
    // sites: an average of 500 adds 5.
    if (sites)
        for (r = 0; r < height; ++r)
            for (int c = 0; c < 3; ++c)
                black[r][c] += static_cast<float>(fsum[c] / 2 + total[c] / (sites * 100.0));
}

// The gains of one frame row, interpolated between the grid rows around it.
void gain_row_of(int r, int height, const float* grid, uint32_t columns, uint32_t rows, float (*gain)[3]) {
    // Maps the frame's rows onto 0 to rows - 1. The last row would land on the last grid row,
    // which has none below it, so it steps back one and uses weight 1 instead.
    const float f = static_cast<float>(r / (height - 1.0) * (rows - 1));
    uint32_t grid_row = static_cast<uint32_t>(f);
    if (grid_row == rows - 1)
        --grid_row;
    const float weight = f - grid_row;
    for (uint32_t i = 0; i < columns; ++i)
        for (int c = 0; c < 3; ++c)
            gain[i][c] = grid[(grid_row * columns + i) * 3 + c] * (1 - weight) +
                         grid[((grid_row + 1) * columns + i) * 3 + c] * weight;
}

// Every site: dark level and column filter removed, the polynomial response corrected, the spatial
// gain and the neutral divisor applied.
void correct_sites(c_tolvex_core& e, const foveon_calibration& k, const calibration_values& v, const float (*black)[3],
                   const float* gain_grid, uint32_t columns, uint32_t rows, float (*gain_row)[3]) {
    const int height = e.height, width = e.width;
    // Rounded up so that columns - 1 cells span the width: 2640 sites and 12 grid columns give 240
    // sites a cell.
    const uint32_t sgx = (width + columns - 2) / (columns - 1);
    for (int r = 0; r < height; ++r) {
        const dark_edge d = interpolate(v.top, v.bottom, r, height);
        gain_row_of(r, height, gain_grid, columns, rows, gain_row);
        working_pixel* row = e.image.get() + static_cast<size_t>(r) * width;
        // The row is overwritten in place, so the unmodified left neighbour is kept here. The
        // first column has a difference of 0.
        int previous[3] = {channel(row[0], 0), channel(row[0], 1), channel(row[0], 2)};
        for (int x = 0; x < width; ++x) {
            int q[3];
            for (int c = 0; c < 3; ++c) {
                const int p = channel(row[x], c);
                const int diff = p - previous[c];
                previous[c] = p;
                q[c] = static_cast<int32_t>(static_cast<uint32_t>(
                    p + int64_t{floor_to_i32((diff + (product32(diff, diff) >> 14)) * v.cf - d.term[c][1] -
                                             d.term[c][0] * (static_cast<float>(x) / width - 0.5) - black[r][c])}));
            }
            // Second and third order terms, with 16384 standing for 1: row 0 holds the squares,
            // row 1 the products q0q1, q2q0, q1q2 and row 2 the cubes. post_poly supplies nine
            // coefficients per output channel.
            int w[3][3];
            for (int c = 0; c < 3; ++c) {
                w[0][c] = product32(q[c], q[c]) >> 14;
                w[2][c] = product32(q[c], w[0][c]) >> 14;
                w[1][2 - c] = product32(q[(c + 1) % 3], q[(c + 2) % 3]) >> 14;
            }
            const uint32_t cell = x / sgx, offset = x % sgx;
            for (int c = 0; c < 3; ++c) {
                float response = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        response += v.post_poly[c][i][j] * w[i][j];
                // The right-hand gain weighs 0 at a cell's first column, where it may lie past the grid.
                float g = gain_row[cell][c] * (sgx - offset);
                if (offset)
                    g += gain_row[cell + 1][c] * offset;
                g /= sgx;
                // The cap keeps large results positive when channel reads them as signed; negative
                // results are not clamped.
                q[c] = std::min(floor_to_i32((q[c] + std::floor(response)) * g / k.div[c]), 32000);
                row[x][c] = static_cast<uint16_t>(q[c]);
            }
        }
    }
}

// Defective sites named by the block, rebuilt from the neighbours their word marks. False when the kept
// area they are given in is missing.
bool repair_defects(c_tolvex_core& e, const foveon_calibration& k) {
    uint32_t dims[3] = {1, 1, 1};
    owned_buffer<uint32_t[]> bad = e.find_camf_matrix(dims, "BadPixels");
    if (!bad)
        return true;
    if (!k.has_keep)
        return false;
    static const int neighbour[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    // The list is dims[0] words long, but never longer than the matrix holds (another dimension may be 0).
    const uint64_t words = std::min<uint64_t>(dims[0], uint64_t{dims[0]} * dims[1] * dims[2]);
    for (uint64_t i = 0; i < words; ++i) {
        // A word packs the row in its top 12 bits, the column in the next 12 and a neighbour mask
        // in the low 8. 0x06403242 means row 100, column 50 and mask 0x42, the sites above and
        // below. The keep area's origin turns this into frame coordinates.
        const int64_t col = int64_t{bad[i] >> 8 & 0xFFF} - k.keep[0];
        const int64_t row = int64_t{bad[i] >> 20} - k.keep[1];
        // Border sites are skipped because any of the eight neighbours may be read.
        if (row < 1 || row > e.height - 2 || col < 1 || col > e.width - 2)
            continue;
        float sum[3] = {};
        int count = 0;
        for (int j = 0; j < 8; ++j)
            if (bad[i] >> j & 1) {
                const working_pixel& n =
                    e.image[static_cast<size_t>(row + neighbour[j][0]) * e.width + col + neighbour[j][1]];
                for (int c = 0; c < 3; ++c)
                    sum[c] += channel(n, c);
                ++count;
            }
        // A word that marks no neighbour leaves its site alone. Repairs are made in place, so a
        // later entry may average an already repaired site.
        if (count)
            for (int c = 0; c < 3; ++c)
                e.image[static_cast<size_t>(row) * e.width + col][c] =
                    static_cast<uint16_t>(static_cast<int>(sum[c] / count));
    }
    return true;
}

} // namespace

// The order matters: row_blacks has to measure the masked columns before correct_sites rewrites
// every site, and the defects are rebuilt from corrected neighbours.
void c_tolvex_core::process_foveon() {
    if (!image || !width || !height)
        return;
    foveon_calibration k;
    calibration_values v;
    read_calibration(*this, k, v);
    // Values a damaged file lacks end the processing where they are first needed; the picture keeps
    // what it has reached by then.
    if (!dark_drift(*this, v) || !balance_and_transform(*this, k, v) || !noise_curves(*this, k, v))
        return;

    uint32_t dims[3] = {1, 1, 1};
    owned_buffer<uint32_t[]> spatial_gain = find_camf_matrix(dims, "SpatialGain");
    // The gains are triples on a grid of at least two rows and columns; a frame of one row cannot be
    // interpolated between its edges, nor its row table cleaned in fewer than 22 rows.
    const uint32_t columns = dims[1], rows = dims[2];
    if (!spatial_gain || columns < 2 || rows < 2 || height < 22 || uint64_t{dims[0]} < 3 ||
        uint64_t{3} * columns * rows > uint64_t{dims[0]} * dims[1] * dims[2])
        return;
    owned_buffer<float[][3]> gain_row(static_cast<float(*)[3]>(guarded_calloc(columns, sizeof(float[3]))));
    fail_memory(gain_row.get(), "memory error");

    if (!v.has_shield_columns)
        return;
    // foveon_column_average reads one column left of the range and does no checks of its own.
    for (const int32_t* range : v.shield_columns)
        if (range[0] < 1 || range[1] < range[0] || range[1] >= width)
            return;
    owned_buffer<float[][3]> black(static_cast<float(*)[3]>(guarded_calloc(height, sizeof(float[3]))));
    fail_memory(black.get(), "memory error");
    row_blacks(*this, v, black.get());

    if (!v.has_post_poly)
        return;
    // The matrix arrives as 32-bit words whose bits are read as floats here.
    correct_sites(*this, k, v, black.get(), reinterpret_cast<const float*>(spatial_gain.get()), columns, rows,
                  gain_row.get());
    if (repair_defects(*this, k))
        finish_foveon(k);
}

} // namespace tolvex
