// The picture the desktop's faces show of a raw file for a wanted size: the embedded preview when it is that
// large, otherwise the rendered preview; upright, 8-bit RGB, reduced by area averaging, through the C interface.
#pragma once

#include <memory>

#include "tolvex3/tolvex.h"

namespace tolvex::desktop {

// Packed rows of width x 3 bytes, red first, owning its pixels.
class rgb_picture {
  public:
    using release_routine = void (*)(void*);

    rgb_picture() = default;
    rgb_picture(unsigned char* pixels, int width, int height, release_routine release)
        : pixels_(pixels, release), width_(width), height_(height) {}

    unsigned char* pixels() { return pixels_.get(); }
    const unsigned char* pixels() const { return pixels_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int longest_side() const { return width_ > height_ ? width_ : height_; }

  private:
    std::unique_ptr<unsigned char, release_routine> pixels_{nullptr, nullptr};
    int width_ = 0;
    int height_ = 0;
};

enum class picture_source { embedded, rendered };

// The file's upright picture for a longest side of wanted: the embedded preview decoded at the smallest scale
// that covers wanted and reduced to it, when it is at least that large (or larger than the rendered preview
// would be); otherwise the preview rendered with the file's defaults and reduced to wanted (never enlarged).
// wanted 0 asks for the rendered preview as it is. When rendering fails, an embedded preview smaller than
// wanted is still better than nothing and is given. Returns a tolvex status; on success out holds the picture
// and source says where it came from.
int sized_picture(tolvex_file* file, int wanted, rgb_picture& out, picture_source& source);

} // namespace tolvex::desktop
