// The box filter, separable and in integers: the source rows an output row covers are summed with their
// weights into one row of accumulators, which is then summed across with the column weights and divided once.
// The sums are exact, so the result does not depend on the order of the work or on the host.
#include "platform/imaging/downscale.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

namespace tolvex::imaging {

namespace {

constexpr uint64_t max_source_pixels = uint64_t{1} << 48;

// One axis of n source pixels onto m output pixels (m <= n). With g = gcd(n, m), a source pixel is m / g units
// long and an output pixel n / g units, so every overlap is a whole number of units and the weights of one
// output pixel add up to n / g.
struct axis {
    uint64_t source_length;
    uint64_t output_length;

    axis(uint32_t n, uint32_t m) {
        const uint64_t g = std::gcd(uint64_t{n}, uint64_t{m});
        source_length = m / g;
        output_length = n / g;
    }
};

// The source pixels output pixel i covers: the first, how many, and the weights of the first and the last;
// those between weigh a whole source_length. With one pixel, first_weight is the whole output_length.
struct span {
    uint32_t first;
    uint32_t count;
    uint32_t first_weight;
    uint32_t last_weight;
};

span span_of(const axis& a, uint32_t i) {
    const uint64_t begin = uint64_t{i} * a.output_length, end = begin + a.output_length;
    const uint64_t first = begin / a.source_length, last = (end - 1) / a.source_length;
    span s;
    s.first = static_cast<uint32_t>(first);
    s.count = static_cast<uint32_t>(last - first + 1);
    s.first_weight = static_cast<uint32_t>(std::min((first + 1) * a.source_length, end) - begin);
    s.last_weight = static_cast<uint32_t>(end - last * a.source_length);
    return s;
}

// Division by a fixed divisor d >= 2 as a multiplication and a shift, exact for every numerator below 2^62:
// with 2^(l - 1) <= d < 2^l and s = 62 + l, the multiplier floor(2^s / d) + 1 fits 64 bits and overestimates
// 2^s / d by less than 1, which moves such a quotient by less than 1 / d, never across a whole number. s is at
// least 64, so the quotient is the high half of the product shifted by s - 64.
class exact_divisor {
  public:
    explicit exact_divisor(uint64_t d) {
        const unsigned l = static_cast<unsigned>(std::bit_width(d));
        shift_ = l - 2;
        multiplier_ = static_cast<uint64_t>((static_cast<unsigned __int128>(1) << (62 + l)) / d + 1);
    }
    uint64_t divide(uint64_t n) const {
        return static_cast<uint64_t>(static_cast<unsigned __int128>(n) * multiplier_ >> 64) >> shift_;
    }

  private:
    uint64_t multiplier_;
    unsigned shift_;
};

// The rows an output row covers, summed with their weights into acc (count samples). The rows between the
// first and the last weigh alike, so they are summed plainly and weighed once, with the two ends.
template <class Acc>
void accumulate_rows(Acc* acc, const uint8_t* first, size_t stride, size_t count, const span& rows, Acc full_weight) {
    if (rows.count == 1) {
        for (size_t k = 0; k < count; ++k)
            acc[k] = rows.first_weight * first[k];
        return;
    }
    std::fill(acc, acc + count, Acc{0});
    const uint8_t* row = first;
    for (uint32_t y = 1; y + 1 < rows.count; ++y) {
        row += stride;
        for (size_t k = 0; k < count; ++k)
            acc[k] += row[k];
    }
    const uint8_t* last = row + stride;
    const Acc first_weight = rows.first_weight, last_weight = rows.last_weight;
    for (size_t k = 0; k < count; ++k)
        acc[k] = full_weight * acc[k] + first_weight * first[k] + last_weight * last[k];
}

// One output row from the accumulated source rows: each channel of each output pixel summed across its span
// with the column weights, then divided by the area's total weight, rounded to nearest.
template <class Acc> void write_output_row(const Acc* acc, const span* columns, uint32_t out_width,
                                           uint64_t full_weight, const exact_divisor& divisor, uint64_t half,
                                           uint8_t* out) {
    for (uint32_t i = 0; i < out_width; ++i) {
        const span& s = columns[i];
        const Acc* p = acc + size_t{s.first} * 3;
        uint64_t sum[3];
        for (int c = 0; c < 3; ++c)
            sum[c] = uint64_t{s.first_weight} * p[c];
        if (s.count > 1) {
            uint64_t middle[3] = {};
            const Acc* q = p + 3;
            for (uint32_t x = 1; x + 1 < s.count; ++x, q += 3)
                for (int c = 0; c < 3; ++c)
                    middle[c] += q[c];
            for (int c = 0; c < 3; ++c)
                sum[c] += full_weight * middle[c] + uint64_t{s.last_weight} * q[c];
        }
        for (int c = 0; c < 3; ++c)
            out[size_t{i} * 3 + static_cast<size_t>(c)] = static_cast<uint8_t>(divisor.divide(sum[c] + half));
    }
}

template <class Acc> bool downscale_with(const uint8_t* source, uint32_t width, size_t stride, uint8_t* out,
                                         uint32_t out_width, uint32_t out_height, size_t out_stride, const axis& across,
                                         const axis& down) {
    const size_t samples = size_t{width} * 3;
    std::unique_ptr<Acc[]> acc(new (std::nothrow) Acc[samples]);
    std::unique_ptr<span[]> columns(new (std::nothrow) span[out_width]);
    if (!acc || !columns)
        return false;
    for (uint32_t i = 0; i < out_width; ++i)
        columns[i] = span_of(across, i);
    const uint64_t total = across.output_length * down.output_length;
    const exact_divisor divisor(total);
    const Acc full_row = static_cast<Acc>(down.source_length);
    for (uint32_t j = 0; j < out_height; ++j) {
        const span rows = span_of(down, j);
        accumulate_rows<Acc>(acc.get(), source + size_t{rows.first} * stride, stride, samples, rows, full_row);
        write_output_row(acc.get(), columns.get(), out_width, across.source_length, divisor, total / 2,
                         out + size_t{j} * out_stride);
    }
    return true;
}

} // namespace

picture_size downscaled_size(uint32_t width, uint32_t height, uint32_t max_side) {
    if (width == 0 || height == 0 || max_side == 0)
        return {};
    const uint32_t longest = std::max(width, height);
    if (longest <= max_side)
        return {width, height};
    const uint64_t scaled = uint64_t{std::min(width, height)} * max_side;
    uint64_t other = scaled / longest;
    if (2 * (scaled % longest) >= longest)
        ++other;
    const auto shorter = static_cast<uint32_t>(std::max<uint64_t>(other, 1));
    return width >= height ? picture_size{max_side, shorter} : picture_size{shorter, max_side};
}

bool downscale(const uint8_t* source, uint32_t width, uint32_t height, size_t stride, uint8_t* out, uint32_t out_width,
               uint32_t out_height, size_t out_stride) {
    if (!source || !out || out_width == 0 || out_height == 0 || out_width > width || out_height > height ||
        uint64_t{width} * height > max_source_pixels)
        return false;
    if (out_width == width && out_height == height) {
        for (uint32_t y = 0; y < height; ++y)
            std::memmove(out + size_t{y} * out_stride, source + size_t{y} * stride, size_t{width} * 3);
        return true;
    }
    const axis across(width, out_width), down(height, out_height);
    // A row of accumulators holds 255 times an output row's weights; 32 bits suffice for all but very tall
    // reductions.
    if (255 * down.output_length <= UINT32_MAX)
        return downscale_with<uint32_t>(source, width, stride, out, out_width, out_height, out_stride, across, down);
    return downscale_with<uint64_t>(source, width, stride, out, out_width, out_height, out_stride, across, down);
}

} // namespace tolvex::imaging
