// A colourful synthetic scene as a camera would record it: a DNG whose lossless-JPEG tiles hold a Bayer
// frame of sky, sun, ground, colour patches, a hue wheel and a grey ramp, with a JPEG preview of the same
// scene, for the bundled sample, the command-line tests and batch measurements of any size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tolvex::test {

struct scene_dng_options {
    uint16_t width = 768; // photosites
    uint16_t height = 512;
    // TIFF Orientation tag value (1 = as stored).
    uint16_t orientation = 1;
    // Changes the photon noise only, so that copies of one scene are different files.
    uint32_t seed = 1;
    // Width of the embedded JPEG preview of the scene (its height keeps the aspect); 0 for none.
    uint16_t thumbnail_width = 0;
};

// Levels and white balance the file declares.
inline constexpr uint16_t scene_black_level = 256;
inline constexpr uint16_t scene_white_level = 16383;
inline constexpr std::array<double, 3> scene_as_shot_neutral = {0.52, 1.0, 0.68};

// Linear RGB of the scene at (u, v), both from 0 (left, top) to 1; the sun is brighter than white.
std::array<double, 3> scene_colour(double u, double v, double aspect);

// The whole DNG: IFD0 with the names, colour matrix and neutral (and the preview, stored as JPEG behind
// JPEGInterchangeFormat), EXIF exposure data, and the raw SubIFD.
std::vector<uint8_t> scene_dng(const scene_dng_options& options = {});

// The same scene as a camera's own JPEG of the full frame would hold it (display colours with texture,
// quality 92, 4:2:0 chroma): a yardstick for how long decoding an ordinary photograph of that size takes.
std::vector<uint8_t> scene_jpeg(const scene_dng_options& options = {});

} // namespace tolvex::test
