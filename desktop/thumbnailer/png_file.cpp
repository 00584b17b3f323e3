// PNG files through libpng's simplified writer, favouring speed over size: a thumbnail is small, and the
// manager that asked for it stores it again with its own metadata.
#include "desktop/thumbnailer/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolvex::desktop {

bool write_png_file(const std::string& path, const rgb_picture& picture, std::string& error) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width());
    image.height = static_cast<png_uint_32>(picture.height());
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    const bool written = png_image_write_to_stdio(&image, out, 0, picture.pixels(), picture.width() * 3, nullptr) != 0;
    const bool closed = std::fclose(out) == 0;
    if (written && closed)
        return true;
    error = "cannot write " + path + ": " + (written ? std::strerror(errno) : image.message);
    std::remove(path.c_str());
    return false;
}

} // namespace tolvex::desktop
