// Area-averaging reduction of 8-bit pictures of three bytes a pixel: the one routine every face uses to make a
// smaller picture (the command's --size, thumbnails, the C interface), exact and identical on every host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex::imaging {

struct picture_size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const picture_size&) const = default;
};

// The size a width x height picture takes when its longest side becomes max_side: that side is max_side, the
// other is its length times max_side / longest side, rounded to the nearest whole number (halves up) and at
// least 1. A picture whose longest side is max_side or less keeps its size: nothing is ever enlarged.
// A zero width, height or max_side gives 0 x 0.
picture_size downscaled_size(uint32_t width, uint32_t height, uint32_t max_side);

// Scales source (height rows of width pixels, stride bytes apart) to out (out_height rows of out_width pixels,
// out_stride bytes apart). Each output pixel is the average of the source area it covers when the output grid
// is laid over the source: a pixel the area covers in part counts by the share it covers. Channels are
// averaged apart, so any order of the three bytes is kept; each average is rounded to nearest, halves up.
// Rows may overlap (a stride of 0 repeats one row). Equal sizes copy the picture.
// Needs 1 <= out_width <= width, 1 <= out_height <= height and at most 2^48 source pixels; otherwise, or when
// the working memory (at most forty bytes per source column) cannot be had, nothing is written and false is
// returned.
bool downscale(const uint8_t* source, uint32_t width, uint32_t height, size_t stride, uint8_t* out, uint32_t out_width,
               uint32_t out_height, size_t out_stride);

} // namespace tolvex::imaging
