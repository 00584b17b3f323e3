// JPEG pictures for fixtures: pixels the test chooses, compressed by libjpeg-turbo's own encoder, so that
// decoding paths meet grey, colour and CMYK streams, baseline and progressive, of any size.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

enum class jpeg_layout {
    grey,   // one byte per pixel
    colour, // red, green, blue; stored as YCbCr with 4:2:0 chroma
    cmyk,   // four ink bytes; stored as YCCK with an Adobe marker
};

int jpeg_layout_channels(jpeg_layout layout);

// Compresses width x height pixels of the layout's channels, rows packed.
std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t>& pixels, int width, int height, jpeg_layout layout,
                                 bool progressive = false, int quality = 90);

// Pixels in which neighbours differ and no two rows or columns are alike, so a wrong turn shows.
std::vector<uint8_t> distinct_pixels(int width, int height, int channels);

} // namespace tolvex::test
