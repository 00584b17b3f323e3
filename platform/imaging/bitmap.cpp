// Turning a bitmap composes a placement (where each shown pixel sits in the stored rows) instead of moving
// pixels, so any sequence of turns costs one pass: the read-out that converts the pixels anyway.
#include "platform/imaging/bitmap.h"

#include <cstdlib>

namespace tolvex::imaging {

void bitmap::free_deleter::operator()(uint8_t* p) const {
    std::free(p);
}

bitmap::bitmap(uint32_t stored_width, uint32_t stored_height, pixel_format format, bool inverted_ink, uint8_t* pixels)
    : stored_width_(stored_width), stored_height_(stored_height), format_(format),
      inverted_ink_(inverted_ink), placement_{{1, 0, 0}, {0, 1, 0}}, pixels_(pixels) {}

void bitmap::turn(rotate_flip operation) {
    // The pixel (r, c) after the turn is the pixel (m[0] r + m[1] c + m[2], m[3] r + m[4] c + m[5]) before it.
    const int64_t h = height(), w = width();
    int64_t m[6] = {};
    switch (operation) {
    case rotate_flip::rotate_90:
        m[1] = -1, m[2] = h - 1, m[3] = 1;
        break;
    case rotate_flip::rotate_270:
        m[1] = 1, m[3] = -1, m[5] = w - 1;
        break;
    case rotate_flip::rotate_180:
        m[0] = -1, m[2] = h - 1, m[4] = -1, m[5] = w - 1;
        break;
    case rotate_flip::mirror_horizontal:
        m[0] = 1, m[4] = -1, m[5] = w - 1;
        break;
    case rotate_flip::mirror_vertical:
        m[0] = -1, m[2] = h - 1, m[4] = 1;
        break;
    }
    for (int64_t* p : {placement_.rows, placement_.columns}) {
        const int64_t a = p[0], b = p[1], c = p[2];
        p[0] = a * m[0] + b * m[3];
        p[1] = a * m[1] + b * m[4];
        p[2] = a * m[2] + b * m[5] + c;
    }
    if (operation == rotate_flip::rotate_90 || operation == rotate_flip::rotate_270)
        swapped_ = !swapped_;
}

void bitmap::orient(int flip) {
    switch (flip) {
    case 1:
        return turn(rotate_flip::mirror_horizontal);
    case 2:
        return turn(rotate_flip::mirror_vertical);
    case 3:
        return turn(rotate_flip::rotate_180);
    case 4:
        turn(rotate_flip::rotate_90);
        return turn(rotate_flip::mirror_horizontal);
    case 5:
        return turn(rotate_flip::rotate_270);
    case 6:
        return turn(rotate_flip::rotate_90);
    case 7:
        turn(rotate_flip::rotate_270);
        return turn(rotate_flip::mirror_horizontal);
    default:
        return;
    }
}

namespace {

constexpr int bytes_per_pixel(pixel_format f) {
    return f == pixel_format::grey8 ? 1 : f == pixel_format::bgr24 || f == pixel_format::rgb24 ? 3 : 4;
}

uint8_t ink_product(unsigned a, unsigned b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

} // namespace

template <pixel_format F, bool Rgb> void bitmap::copy_rows(uint8_t* destination, size_t stride) const {
    constexpr int bpp = bytes_per_pixel(F);
    constexpr int out_bpp = Rgb ? 3 : 4;
    // Blue, green and red land at these places of an output pixel.
    constexpr int b = Rgb ? 2 : 0, r = Rgb ? 0 : 2;
    const int64_t row_bytes = int64_t{stored_width_} * bpp;
    const auto& p = placement_;
    const int64_t column_step = p.rows[1] * row_bytes + p.columns[1] * bpp;
    const uint32_t rows = height(), columns = width();
    // A quarter turn reads stored columns: in bands of 32 shown columns, every shown row reads 32 stored rows
    // side by side, each of which the next shown row continues, so the cache lines are used up.
    const uint32_t band = swapped_ ? 32 : columns;
    for (uint32_t first = 0; first < columns; first += band) {
        const uint32_t end = columns - first < band ? columns : first + band;
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* in = pixels_.get() + (p.rows[0] * row + p.rows[2]) * row_bytes +
                                (p.columns[0] * row + p.columns[2]) * bpp + int64_t{first} * column_step;
            uint8_t* out = destination + row * stride + size_t{first} * out_bpp;
            for (uint32_t c = first; c < end; ++c, in += column_step, out += out_bpp) {
                if constexpr (F == pixel_format::grey8) {
                    out[0] = out[1] = out[2] = in[0];
                } else if constexpr (F == pixel_format::bgr24) {
                    out[b] = in[0];
                    out[1] = in[1];
                    out[r] = in[2];
                } else if constexpr (F == pixel_format::rgb24) {
                    out[r] = in[0];
                    out[1] = in[1];
                    out[b] = in[2];
                } else {
                    // Inverted ink stores 255 for none, so white paper is (255, 255, 255, 255).
                    const unsigned k = inverted_ink_ ? in[3] : 255u - in[3];
                    const auto channel = [&](unsigned ink) { return ink_product(inverted_ink_ ? ink : 255 - ink, k); };
                    out[b] = channel(in[2]);
                    out[1] = channel(in[1]);
                    out[r] = channel(in[0]);
                }
                if constexpr (!Rgb)
                    out[3] = 255;
            }
        }
    }
}

template <bool Rgb> void bitmap::copy_as(uint8_t* destination, size_t stride) const {
    switch (format_) {
    case pixel_format::grey8:
        return copy_rows<pixel_format::grey8, Rgb>(destination, stride);
    case pixel_format::bgr24:
        return copy_rows<pixel_format::bgr24, Rgb>(destination, stride);
    case pixel_format::rgb24:
        return copy_rows<pixel_format::rgb24, Rgb>(destination, stride);
    case pixel_format::cmyk32:
        return copy_rows<pixel_format::cmyk32, Rgb>(destination, stride);
    }
}

void bitmap::copy_bgra(uint8_t* destination, size_t stride) const {
    copy_as<false>(destination, stride);
}

void bitmap::copy_rgb(uint8_t* destination, size_t stride) const {
    copy_as<true>(destination, stride);
}

} // namespace tolvex::imaging
