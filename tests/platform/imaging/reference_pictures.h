// Reference pictures for tests of JPEG decoding and thumbnail delivery: libjpeg-turbo's own decode of a
// stream as blue-green-red-alpha pixels, and turns done by moving pixels one by one.
#pragma once

#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/imaging/bitmap.h"

namespace tolvex::test {

// Rows of blue-green-red-alpha pixels, top row first.
struct picture {
    int width = 0, height = 0;
    std::vector<std::array<uint8_t, 4>> pixels;
    std::array<uint8_t, 4>& at(int row, int column) { return pixels[static_cast<size_t>(row) * width + column]; }
    const std::array<uint8_t, 4>& at(int row, int column) const {
        return pixels[static_cast<size_t>(row) * width + column];
    }
    bool operator==(const picture&) const = default;
};

// The bytes as libjpeg-turbo decodes them: grey spread to three channels, CMYK as inverted ink (plain ink
// when adobe_ink is false), alpha 255.
inline picture reference_decode(const std::vector<uint8_t>& jpeg, bool adobe_ink = true) {
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sampling = 0, colour_space = 0;
    if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &w, &h, &sampling, &colour_space) != 0) {
        tjDestroy(handle);
        throw std::runtime_error("reference_decode: no JPEG header");
    }
    const bool cmyk = colour_space == TJCS_CMYK || colour_space == TJCS_YCCK;
    const int format = colour_space == TJCS_GRAY ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_BGR;
    const int channels = tjPixelSize[format];
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * channels);
    const int failed = tjDecompress2(handle, jpeg.data(), jpeg.size(), raw.data(), w, 0, h, format, 0);
    tjDestroy(handle);
    if (failed)
        throw std::runtime_error("reference_decode: the decoder refused the stream");
    auto ink = [](unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127) / 255); };
    picture p{w, h, std::vector<std::array<uint8_t, 4>>(static_cast<size_t>(w) * h)};
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint8_t* in = &raw[i * channels];
        if (channels == 1) {
            p.pixels[i] = {in[0], in[0], in[0], 255};
        } else if (channels == 3) {
            p.pixels[i] = {in[0], in[1], in[2], 255};
        } else {
            auto plain = [&](unsigned v) { return adobe_ink ? v : 255 - v; };
            const unsigned k = plain(in[3]);
            p.pixels[i] = {ink(plain(in[2]), k), ink(plain(in[1]), k), ink(plain(in[0]), k), 255};
        }
    }
    return p;
}

// The turn by its meaning: rotations clockwise, mirrors about the vertical or horizontal axis.
inline picture turned(const picture& in, imaging::rotate_flip op) {
    using imaging::rotate_flip;
    const bool quarter = op == rotate_flip::rotate_90 || op == rotate_flip::rotate_270;
    picture out{quarter ? in.height : in.width, quarter ? in.width : in.height, in.pixels};
    for (int r = 0; r < out.height; ++r)
        for (int c = 0; c < out.width; ++c) {
            int sr = r, sc = c;
            switch (op) {
            case rotate_flip::rotate_90: // the left column becomes the top row, read bottom to top
                sr = in.height - 1 - c, sc = r;
                break;
            case rotate_flip::rotate_270:
                sr = c, sc = in.width - 1 - r;
                break;
            case rotate_flip::rotate_180:
                sr = in.height - 1 - r, sc = in.width - 1 - c;
                break;
            case rotate_flip::mirror_horizontal:
                sc = in.width - 1 - c;
                break;
            case rotate_flip::mirror_vertical:
                sr = in.height - 1 - r;
                break;
            }
            out.at(r, c) = in.at(sr, sc);
        }
    return out;
}

} // namespace tolvex::test
