// JPEG fixtures through TurboJPEG's compressor: the library does the coding, we choose pixels and layout.
#include "tests/support/jpeg_encoder.h"

#include <turbojpeg.h>

#include <stdexcept>

namespace tolvex::test {

// Also gives encode_jpeg its bytes per pixel for the row pitch, so it has to agree with the pixel
// format chosen there.
int jpeg_layout_channels(jpeg_layout layout) {
    return layout == jpeg_layout::grey ? 1 : layout == jpeg_layout::colour ? 3 : 4;
}

std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t>& pixels, int width, int height, jpeg_layout layout,
                                 bool progressive, int quality) {
    const int format = layout == jpeg_layout::grey ? TJPF_GRAY : layout == jpeg_layout::colour ? TJPF_RGB : TJPF_CMYK;
    const int sampling = layout == jpeg_layout::grey     ? TJSAMP_GRAY
                         : layout == jpeg_layout::colour ? TJSAMP_420
                                                         : TJSAMP_444;
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The pitch is width times channels, so 5 CMYK pixels make a row of 20 bytes and padded rows
    // would be misread. As out starts null, the library allocates the output buffer, which has to
    // go back through tjFree on both paths below.
    const int failed = tjCompress2(handle, pixels.data(), width, width * jpeg_layout_channels(layout), height, format,
                                   &out, &size, sampling, quality, progressive ? TJFLAG_PROGRESSIVE : 0);
    tjDestroy(handle);
    if (failed) {
        tjFree(out);
        throw std::runtime_error("encode_jpeg: the compressor refused the picture");
    }
    std::vector<uint8_t> bytes(out, out + size);
    tjFree(out);
    return bytes;
}

std::vector<uint8_t> distinct_pixels(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    // The sum keeps only its low 8 bits, so values wrap: x = 3, y = 2, c = 1 gives 111 + 202 + 53
    // + 66 = 432, stored as 176.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(x * 37 + y * 101 + c * 53 + (x * y) % 7 * 11);
    return pixels;
}

} // namespace tolvex::test
