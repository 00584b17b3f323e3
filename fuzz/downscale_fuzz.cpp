// Downscales pictures of any size and content to any smaller size: no read outside the source, no write
// outside the output, and every output sample within the range its channel has in the source.
// Bytes 0-1: width - 1 (little-endian, below 1024); 2-3: the longest side wanted; 4: bit 0 takes bytes 2 and 3
// as output width and height instead; bit 1 pads source rows by 5 bytes. The rest: the pixels.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/imaging/downscale.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > fuzz::max_input_size)
        return 0;
    const uint32_t width = 1 + (data[0] | data[1] << 8) % 1024;
    const size_t padding = data[4] & 2 ? 5 : 0, stride = size_t{width} * 3 + padding;
    const uint8_t* pixels = data + 5;
    const size_t bytes = size - 5;
    if (bytes < size_t{width} * 3)
        return 0;
    const auto height = static_cast<uint32_t>((bytes - size_t{width} * 3) / stride + 1);
    imaging::picture_size out_size;
    if (data[4] & 1)
        out_size = {1 + data[2] % width, 1 + data[3] % height};
    else
        out_size = imaging::downscaled_size(width, height, 1 + (data[2] | data[3] << 8));
    // Exactly the bytes the output needs, so that any write past them is caught.
    std::vector<uint8_t> out(size_t{out_size.width} * out_size.height * 3);
    if (!imaging::downscale(pixels, width, height, stride, out.data(), out_size.width, out_size.height,
                            size_t{out_size.width} * 3))
        std::abort();
    uint8_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width * 3; ++x) {
            const uint8_t v = pixels[y * stride + x];
            low[x % 3] = std::min(low[x % 3], v);
            high[x % 3] = std::max(high[x % 3], v);
        }
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] < low[i % 3] || out[i] > high[i % 3])
            std::abort();
    return 0;
}
