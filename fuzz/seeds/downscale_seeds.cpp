// Seeds for the downscale target: small pictures of distinct pixels with headers asking for thumbnails, one
// pixel, odd output sizes and padded rows.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/jpeg_encoder.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> seed(uint16_t width, uint16_t wanted, uint8_t flags, int height) {
    const size_t stride = size_t{width} * 3 + (flags & 2 ? 5 : 0);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>((width - 1) & 0xFF), static_cast<uint8_t>((width - 1) >> 8),
                                  static_cast<uint8_t>(wanted & 0xFF), static_cast<uint8_t>(wanted >> 8), flags};
    const std::vector<uint8_t> pixels = test::distinct_pixels(static_cast<int>(stride), height, 1);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

seed_list downscale_seeds() {
    return {seed(64, 16, 0, 48), seed(97, 1, 0, 89),  seed(40, 0x0503, 1, 30),
            seed(33, 7, 2, 31),  seed(1000, 3, 0, 2), seed(1, 5, 0, 400)};
}

seed_generator registered("downscale_fuzz", downscale_seeds);

} // namespace
} // namespace tolvex::fuzz
