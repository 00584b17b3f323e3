// Choosing between the embedded and the rendered preview and bringing either to the wanted size. Every step is
// a call of the C interface, which does its own checks of what the file says.
#include "desktop/sized_picture.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tolvex::desktop {

namespace {

void release_malloced(void* pixels) {
    std::free(pixels);
}

// The embedded preview decoded and reduced to at most wanted (0: as stored); false when it cannot be had.
bool embedded_preview(tolvex_file* file, int wanted, rgb_picture& out) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (tolvex_decode_thumbnail(file, wanted, &pixels, &width, &height) != TOLVEX_OK)
        return false;
    out = rgb_picture(pixels, width, height, tolvex_free);
    return true;
}

// The preview rendered with the file's defaults, at the size the session renders it.
int rendered_preview(tolvex_file* file, rgb_picture& out) {
    int width = 0, height = 0;
    if (const int status = tolvex_preview_size(file, &width, &height); status != TOLVEX_OK)
        return status;
    if (width <= 0 || height <= 0)
        return TOLVEX_STATUS_CANNOT_DECODE;
    // Two ints' product with 3 fits size_t; the session has already held a working image eight times larger.
    const size_t stride = static_cast<size_t>(width) * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * static_cast<size_t>(height)));
    if (!pixels)
        return TOLVEX_STATUS_OUT_OF_MEMORY;
    rgb_picture picture(pixels, width, height, release_malloced);
    if (const int status = tolvex_render_preview(file, nullptr, pixels, stride); status != TOLVEX_OK)
        return status;
    out = std::move(picture);
    return TOLVEX_OK;
}

// The picture reduced so that its longest side is wanted; unchanged when it is no longer than that.
int reduce(rgb_picture& picture, int wanted) {
    if (wanted <= 0 || picture.longest_side() <= wanted)
        return TOLVEX_OK;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    const int status = tolvex_downscale(picture.pixels(), picture.width(), picture.height(),
                                        static_cast<size_t>(picture.width()) * 3, wanted, &pixels, &width, &height);
    if (status == TOLVEX_OK)
        picture = rgb_picture(pixels, width, height, tolvex_free);
    return status;
}

// The longest side of the preview the file renders, as identification foresees it; 0 when unknown.
int rendered_longest_side(const tolvex_file* file) {
    tolvex_description description{};
    if (tolvex_describe(file, &description) != TOLVEX_OK)
        return 0;
    return std::max(description.preview_width, description.preview_height);
}

} // namespace

int sized_picture(tolvex_file* file, int wanted, rgb_picture& out, picture_source& source) {
    if (!file || wanted < 0)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    // Decoded at a scale that covers wanted and reduced to it, the embedded preview has wanted as its longest
    // side exactly when it was at least that large. Smaller, it still wins over a render smaller than itself.
    rgb_picture embedded;
    const bool have_embedded = wanted > 0 && embedded_preview(file, wanted, embedded);
    if (have_embedded && embedded.longest_side() >= std::min(wanted, rendered_longest_side(file))) {
        out = std::move(embedded);
        source = picture_source::embedded;
        return TOLVEX_OK;
    }
    rgb_picture rendered;
    int status = rendered_preview(file, rendered);
    if (status == TOLVEX_OK)
        status = reduce(rendered, wanted);
    if (status == TOLVEX_OK) {
        out = std::move(rendered);
        source = picture_source::rendered;
        return TOLVEX_OK;
    }
    if (have_embedded || (wanted == 0 && embedded_preview(file, 0, embedded))) {
        out = std::move(embedded);
        source = picture_source::embedded;
        return TOLVEX_OK;
    }
    return status;
}

} // namespace tolvex::desktop
