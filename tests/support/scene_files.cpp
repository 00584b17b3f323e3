// The synthetic scene and its DNG. The camera's colour space is linear sRGB with a colour cast the as-shot
// neutral undoes, so a correct pipeline shows the scene's own colours; photon noise keeps the lossless
// coding as busy as a real sensor's.
#include "tests/support/scene_files.h"

#include <algorithm>
#include <cmath>

#include "tests/support/jpeg_encoder.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::test {

namespace {

constexpr double pi = 3.14159265358979323846;

std::array<double, 3> hsv(double h, double s, double v) {
    h = (h - std::floor(h)) * 6;
    int i = static_cast<int>(h);
    double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

// Display values to light: the patches and the wheel are chosen as a person sees colours.
std::array<double, 3> linear(std::array<double, 3> c) {
    for (double& x : c)
        x = std::pow(x, 2.2);
    return c;
}

std::array<double, 3> mix(std::array<double, 3> a, std::array<double, 3> b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

uint64_t mixed_bits(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Roughly normal with unit deviation: the sum of four uniform values, centred and scaled.
double noise(uint64_t key) {
    uint64_t bits = mixed_bits(key);
    double sum = 0;
    for (int i = 0; i < 4; ++i, bits >>= 16)
        sum += static_cast<double>(bits & 0xFFFF) / 65535.0;
    return (sum - 2) * 1.732;
}

std::vector<uint16_t> bayer_frame(const scene_dng_options& o) {
    const double aspect = static_cast<double>(o.width) / o.height;
    const double range = scene_white_level - scene_black_level;
    std::vector<uint16_t> frame(size_t{o.width} * o.height);
    for (uint32_t y = 0; y < o.height; ++y)
        for (uint32_t x = 0; x < o.width; ++x) {
            // RGGB: red on even rows and columns, blue on odd ones.
            const int c = (y & 1) + (x & 1);
            const auto light = scene_colour((x + 0.5) / o.width, (y + 0.5) / o.height, aspect);
            const double signal = light[c] * scene_as_shot_neutral[c] * range * 0.8;
            const double spread = std::sqrt(std::max(signal, 0.0) * 0.4) + 3;
            const double value =
                scene_black_level + signal + spread * noise((uint64_t{o.seed} << 40) ^ (uint64_t{y} << 20) ^ x);
            frame[size_t{y} * o.width + x] = static_cast<uint16_t>(std::clamp(value, 0.0, double{scene_white_level}));
        }
    return frame;
}

// Tiles of 256 x 256 photosites, two samples per coded column as cameras write them; the parts of edge tiles
// beyond the frame repeat its last row and column.
std::vector<std::vector<uint8_t>> lossless_tiles(const std::vector<uint16_t>& frame, uint32_t width, uint32_t height,
                                                 uint32_t tile) {
    ljpeg_settings settings;
    settings.precision = 14;
    settings.components = 2;
    std::vector<std::vector<uint8_t>> tiles;
    std::vector<uint16_t> samples(size_t{tile} * tile);
    for (uint32_t ty = 0; ty < height; ty += tile)
        for (uint32_t tx = 0; tx < width; tx += tile) {
            for (uint32_t y = 0; y < tile; ++y)
                for (uint32_t x = 0; x < tile; ++x) {
                    uint32_t sy = std::min(ty + y, height - 1), sx = std::min(tx + x, width - 1);
                    // Padding keeps the colour of its position in the pattern.
                    if (sy != ty + y)
                        sy -= (sy ^ (ty + y)) & 1;
                    if (sx != tx + x)
                        sx -= (sx ^ (tx + x)) & 1;
                    samples[size_t{y} * tile + x] = frame[size_t{sy} * width + sx];
                }
            tiles.push_back(
                encode_lossless_jpeg(samples, static_cast<int>(tile / 2), static_cast<int>(tile), settings));
        }
    return tiles;
}

// The scene as a display shows it, sRGB-encoded, for the JPEG preview. With a seed, each value carries noise
// of about twelve 8-bit steps, standing for a photograph's fine texture: a 24-MP picture then compresses to
// about 10 MB at quality 92, as a camera's finest JPEG does.
std::vector<uint8_t> display_pixels(uint32_t width, uint32_t height, double aspect, uint32_t noise_seed = 0) {
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (double v : scene_colour((x + 0.5) / width, (y + 0.5) / height, aspect)) {
                v = std::clamp(v, 0.0, 1.0);
                v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                if (noise_seed) {
                    const uint64_t key =
                        uint64_t{noise_seed} << 40 ^ uint64_t { y } << 20 ^ (pixels.size() % 3) << 18 ^ x;
                    v = std::clamp(v + noise(key) * 12 / 255, 0.0, 1.0);
                }
                pixels.push_back(static_cast<uint8_t>(std::lround(v * 255)));
            }
    return pixels;
}

} // namespace

std::array<double, 3> scene_colour(double u, double v, double aspect) {
    const double x = u * aspect, y = v;
    // Sky to a hazy horizon, then a field that turns from green to brown toward the front.
    std::array<double, 3> c = v < 0.55 ? mix({0.03, 0.09, 0.42}, {0.50, 0.64, 0.86}, v / 0.55)
                                       : mix({0.07, 0.22, 0.04}, {0.22, 0.13, 0.05}, (v - 0.55) / 0.45);
    // The sun with its glow, brighter than the sensor's white.
    const double sun = std::hypot(x - 0.78 * aspect, y - 0.17);
    if (sun < 0.05)
        return {4.0, 3.7, 3.1};
    if (v < 0.55 && sun < 0.2)
        c = mix(c, {1.0, 0.86, 0.6}, std::pow(1 - sun / 0.2, 2));
    // A hue wheel: hue by angle, saturation by radius.
    const double wheel_x = x - 0.76 * aspect, wheel_y = y - 0.66, radius = std::hypot(wheel_x, wheel_y);
    if (radius < 0.2)
        return linear(hsv(std::atan2(wheel_y, wheel_x) / (2 * pi) + 0.5, radius / 0.2, 0.85));
    // Twenty-four patches: three rows of hues at falling saturation, then a row of greys.
    const double px = (u - 0.04) / 0.48, py = (v - 0.6) / 0.32;
    if (px >= 0 && px < 1 && py >= 0 && py < 1) {
        const int column = static_cast<int>(px * 6), row = static_cast<int>(py * 4);
        const double in_x = px * 6 - column, in_y = py * 4 - row;
        if (in_x > 0.08 && in_x < 0.92 && in_y > 0.08 && in_y < 0.92) {
            if (row == 3)
                return linear({0.12 + 0.16 * column, 0.12 + 0.16 * column, 0.12 + 0.16 * column});
            return linear(hsv(column / 6.0 + row / 18.0, 0.85 - 0.25 * row, 0.8));
        }
        return {0.02, 0.02, 0.02};
    }
    // A grey ramp along the bottom edge.
    if (v > 0.95)
        return {u * 0.9, u * 0.9, u * 0.9};
    return c;
}

std::vector<uint8_t> scene_dng(const scene_dng_options& o) {
    constexpr uint32_t tile = 256;
    tiff_ifd raw;
    raw.add(254, tiff_long, {0});
    raw.add_image(o.width, o.height, 14, 1, 7);
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    raw.add(50714, tiff_short, {scene_black_level});
    raw.add(50717, tiff_short, {scene_white_level});
    raw.add_tiles(tile, tile, lossless_tiles(bayer_frame(o), o.width, o.height, tile));

    tiff_ifd exif;
    exif.add_reals(33434, tiff_rational, {1.0 / 250});
    exif.add_reals(33437, tiff_rational, {8.0});
    exif.add(34855, tiff_short, {200});
    exif.add_ascii(36867, "2024:06:21 12:00:00");
    exif.add_reals(37386, tiff_rational, {35.0});

    // The camera sees linear sRGB: its colour matrix is the one from XYZ (D65) to linear sRGB.
    const std::vector<double> xyz_to_srgb = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                             0.0415, 0.0557,  -0.2040, 1.0570};
    tiff_ifd first;
    first.add(254, tiff_long, {1});
    if (o.thumbnail_width) {
        const double aspect = static_cast<double>(o.width) / o.height;
        const uint32_t w = o.thumbnail_width, h = static_cast<uint32_t>(std::lround(w / aspect));
        std::vector<uint8_t> preview =
            encode_jpeg(display_pixels(w, h, aspect), static_cast<int>(w), static_cast<int>(h), jpeg_layout::colour);
        first.add_image(w, h, 8, 3, 6, 6).add_block_offsets(513, {preview});
        first.add(514, tiff_long, {static_cast<int64_t>(preview.size())});
    }
    first.add_ascii(271, "Tolvex");
    first.add_ascii(272, "Scene Builder");
    first.add(274, tiff_short, {o.orientation});
    first.add_ascii(305, "tolvex3 scene builder");
    first.add_ascii(306, "2024:06:21 12:00:00");
    first.add_ascii(315, "Tolvex3");
    first.add_dng_version();
    first.add_ascii(50708, "Tolvex Scene Builder");
    first.add_dng_matrix(50721, xyz_to_srgb);
    first.add(50778, tiff_short, {21});
    first.add_reals(50728, tiff_rational, {scene_as_shot_neutral.begin(), scene_as_shot_neutral.end()});
    first.add_directories(330, {raw});
    first.add_directories(34665, {exif});
    return tiff_file(first);
}

std::vector<uint8_t> scene_jpeg(const scene_dng_options& o) {
    const double aspect = static_cast<double>(o.width) / o.height;
    return encode_jpeg(display_pixels(o.width, o.height, aspect, std::max<uint32_t>(o.seed, 1)), o.width, o.height,
                       jpeg_layout::colour, false, 92);
}

} // namespace tolvex::test
