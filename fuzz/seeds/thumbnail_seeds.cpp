// Seeds for the thumbnail target: P6 images and JPEG streams of every layout the builders make, behind
// selector bytes for several orientations.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/jpeg_encoder.h"

namespace tolvex::fuzz {
namespace {

// The bytes are taken by value, so the callers can put several selectors in front of the same
// image.
std::vector<uint8_t> with_selector(uint8_t selector, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), selector);
    return bytes;
}

seed_list thumbnail_seeds() {
    seed_list seeds;
    // The size in the header has to agree with the pixels appended below: 5 * 3 * 3 = 45 bytes.
    const std::string header = "P6\n5 3\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    const std::vector<uint8_t> rgb = test::distinct_pixels(5, 3, 3);
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    // The low bit is set for P6 input and the orientation sits above it, so 0, 5 and 6 become 1,
    // 11 and 13.
    for (uint8_t orientation : {0, 5, 6})
        seeds.push_back(with_selector(static_cast<uint8_t>(orientation << 1 | 1), ppm));
    struct jpeg_case {
        test::jpeg_layout layout;
        bool progressive;
    } cases[] = {{test::jpeg_layout::colour, false},
                 {test::jpeg_layout::colour, true},
                 {test::jpeg_layout::grey, false},
                 {test::jpeg_layout::cmyk, false}};
    // The channel count is derived from the layout, so the pixel buffer fits what the encoder is
    // told to write.
    for (const auto& c : cases) {
        const std::vector<uint8_t> jpeg = test::encode_jpeg(
            test::distinct_pixels(19, 11, test::jpeg_layout_channels(c.layout)), 19, 11, c.layout, c.progressive, 75);
        // The low bit stays clear for JPEG input: 0, 3 and 6 become 0, 6 and 12.
        for (uint8_t orientation : {0, 3, 6})
            seeds.push_back(with_selector(static_cast<uint8_t>(orientation << 1), jpeg));
    }
    return seeds;
}

seed_generator registered("thumbnail_delivery_fuzz", thumbnail_seeds);

} // namespace
} // namespace tolvex::fuzz
