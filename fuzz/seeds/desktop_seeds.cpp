// Seeds for the desktop's targets: scenes with and without an embedded preview, turned and not, a file whose
// render is refused behind a good preview, each behind every size selector; and inputs of the thumbnailer.
#include <string>

#include "fuzz/seeds/seed_registry.h"
#include "tests/support/camera_files.h"
#include "tests/support/scene_files.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> scene(uint16_t thumbnail_width, uint16_t orientation) {
    test::scene_dng_options o;
    o.width = 64;
    o.height = 48;
    o.thumbnail_width = thumbnail_width;
    o.orientation = orientation;
    return test::scene_dng(o);
}

seed_list sized_picture_seeds() {
    seed_list seeds;
    const std::vector<uint8_t> files[] = {scene(48, 1), scene(0, 1), scene(40, 6), test::cr2_file(), test::nef_file()};
    for (const std::vector<uint8_t>& file : files)
        for (uint8_t selector : {0, 2, 5}) {
            std::vector<uint8_t> seed = {selector};
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back(std::move(seed));
        }
    return seeds;
}

seed_list file_uri_seeds() {
    seed_list seeds;
    for (const std::string input : {"file:///photos/IMG_0001.CR2", "file://localhost/a%20b.nef", "file:/x.dng",
                                    "relative/path.arw", "smb://server/share/a.dng", "file:///a%zz#b"})
        seeds.emplace_back(input.begin(), input.end());
    return seeds;
}

seed_generator sized_picture("sized_picture_fuzz", sized_picture_seeds);
seed_generator file_uri("file_uri_fuzz", file_uri_seeds);

} // namespace
} // namespace tolvex::fuzz
