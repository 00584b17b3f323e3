// What identification found in a file, in the words people use for it: the container's name, how the samples
// are coded, the camera, the exposure. Every face that describes a file (the C interface, the command) reads this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvex {

class c_tolvex_core;

struct file_description {
    std::string make, model;
    // The container as people name it by its usual extension ("DNG", "CR2", "NEF"), or "raw" when only the
    // file's size told the camera.
    std::string format;
    // How the samples are stored ("lossless JPEG", "packed 12-bit").
    std::string coding;
    int raw_width = 0, raw_height = 0;
    int width = 0, height = 0;
    int preview_width = 0, preview_height = 0;
    int orientation = 0;
    int colors = 0;
    std::string color_letters;
    bool has_color_matrix = false;
    int64_t timestamp = 0;
    double iso = 0, shutter = 0, aperture = 0, focal_length = 0;
    int thumbnail_width = 0, thumbnail_height = 0;
    // The share of the frame's data the file held, known once decoded: 1 complete, less when cut short.
    double data_present = 1;
};

// The description of an identified engine; preview and thumbnail fields are the session's to fill.
file_description describe_engine(const c_tolvex_core& e);

// The EXIF Orientation value (1 ... 8) of a flip code as the preview applies it (by its low three bits):
// 0 -> 1 (as stored), 3 -> 3 (half turn), 5 -> 8 (quarter turn anticlockwise), 6 -> 6 (clockwise).
int exif_orientation(int flip);

} // namespace tolvex
