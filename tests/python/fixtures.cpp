// Writes the files the Python module's tests read into one folder, each made by the project's builders:
// camera files of several formats and orientations, and the refusals the tests expect a class of error for.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/camera_files.h"
#include "tests/support/sample_frames.h"
#include "tests/support/scene_files.h"
#include "tests/support/signature_builders.h"

namespace {

using namespace tolvex::test;

std::vector<uint8_t> scene(uint16_t orientation, uint32_t seed, uint16_t thumbnail_width) {
    scene_dng_options options;
    options.width = 96;
    options.height = 64;
    options.orientation = orientation;
    options.seed = seed;
    options.thumbnail_width = thumbnail_width;
    return scene_dng(options);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtures() {
    // A quarter of a file, which renders what it holds, and a file whose directories are all there but the
    // strip they point to, stored last, is not.
    std::vector<uint8_t> cut = scene(1, 3, 0);
    cut.resize(cut.size() / 4);
    std::vector<uint8_t> headers = uncompressed_dng_file(synthetic_frame(40, 30, 16, 7), 40, 30, 1);
    headers.resize(headers.size() - 40 * 30 * 2);
    scene_dng_options photograph;
    photograph.width = 96;
    photograph.height = 64;
    return {
        // Camera files.
        {"scene.dng", scene(1, 1, 48)},
        {"turned.dng", scene(6, 2, 40)},
        {"photo.cr2", cr2_file(64, 48)},
        {"photo.nef", nef_file(64, 48)},
        {"rgb.dng", uncompressed_dng_file(synthetic_frame(3 * 12, 24, 16, 3), 12, 24, 3)},
        // Refusals, and a file cut short.
        {"notes.txt", std::vector<uint8_t>(100, 'x')},
        {"photograph.jpg", scene_jpeg(photograph)},
        {"exif.jpg", exif_jpeg_file("Canon", "Canon PowerShot A1")},
        {"clip.r3d", red_file()},
        {"cut.dng", cut},
        {"headers.dng", headers},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: python_fixtures FOLDER\n", stderr);
        return 2;
    }
    try {
        for (const auto& [name, bytes] : fixtures())
            write_file(std::string(argv[1]) + "/" + name, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "python_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
