// Picture options and scaling. The format rules live here so that preview and thumbnail name and refuse
// outputs alike; the scaling is the one downscale of platform/imaging.
#include "cli/picture_output.h"

#include "cli/output_file.h"
#include "platform/imaging/downscale.h"

namespace tolvex::cli {

// The header's extern declaration gives this const array external linkage, which lets the commands
// splice it into their own help. Its numbers repeat what the code holds, so the default of 90 must
// follow picture_options::quality and the 1 to 100 must follow the range parsed below.
const char picture_options_help[] =
    "  -f, --format FORMAT    png, jpg, tif, ppm or bmp; without it, the extension of OUT decides (.png,\n"
    "                         .jpg or .jpeg, .tif or .tiff, .ppm, .bmp, in any case), and PNG when OUT has no\n"
    "                         extension or is '-'; an OUT whose extension names another format is refused,\n"
    "                         and without --format so is one whose extension names no format\n"
    "      --quality N        JPEG quality from 1 to 100 (default 90); JPEG only\n"
    "      --size N           scale the picture down by area averaging so that its longest side is N pixels\n"
    "                         (never enlarged; the other side rounded to the nearest pixel, at least 1)\n";

// The format is settled first because the quality check depends on it. With "-o a.jpg --quality
// 80" the extension gives JPEG, so 80 is accepted; the same quality without -o or --format meets
// PNG and is refused.
std::optional<picture_options> read_picture_options(const parsed_arguments& a, const std::optional<std::string>& output,
                                                    std::string& error) {
    picture_options o;
    std::optional<image_format> named;
    if (auto name = a.value("format")) {
        named = image_format_named(*name);
        if (!named) {
            error = "unknown format '" + *name + "' (png, jpg, tif, ppm or bmp)";
            return std::nullopt;
        }
    }
    // Stays empty for no output, for "-" and for a name without extension. It is also empty for an
    // unknown extension when --format is given, so "-o out.dat --format png" passes.
    std::optional<image_format> by_extension;
    if (output && *output != "-")
        if (std::optional<std::string_view> extension = extension_in(*output)) {
            by_extension = image_format_named(*extension);
            if (!by_extension && !named) {
                error = "'" + *output + "' names no picture format; end it in .png, .jpg, .tif, .ppm or .bmp, or " +
                        "give --format";
                return std::nullopt;
            }
        }
    // Formats are compared, not spellings, so "--format jpg" agrees with a name in .jpeg. Reading
    // the option's value again is sound here, since named is set only when it was given.
    if (named && by_extension && *named != *by_extension) {
        error = "--format " + *a.value("format") + " contradicts the name '" + *output + "'";
        return std::nullopt;
    }
    o.format = named ? *named : by_extension.value_or(image_format::png);
    if (auto text = a.value("quality")) {
        auto quality = parse_count(*text, 1, 100);
        if (!quality) {
            error = "--quality wants a number from 1 to 100, not '" + *text + "'";
            return std::nullopt;
        }
        if (o.format != image_format::jpeg) {
            error = std::string("--quality applies to JPEG only, and the picture is ") + extension_of(o.format);
            return std::nullopt;
        }
        o.quality = static_cast<int>(*quality);
    }
    if (auto text = a.value("size")) {
        // The minimum of 1 keeps 0 free to mean "no scaling" in max_side, and the maximum of 2^30
        // fits the 32-bit field.
        auto side = parse_count(*text, 1, 1 << 30);
        if (!side) {
            error = "--size wants a number of pixels from 1 to 1073741824, not '" + *text + "'";
            return std::nullopt;
        }
        o.max_side = static_cast<uint32_t>(*side);
    }
    return o;
}

// The result is a view that owns no pixels: it borrows from image or from storage, so both must
// outlive it and storage must not be resized meanwhile.
std::optional<byte_image> fit_picture(const byte_image& image, uint32_t max_side, std::vector<uint8_t>& storage) {
    const imaging::picture_size size = imaging::downscaled_size(image.width, image.height, max_side);
    if (max_side == 0 || (size.width == image.width && size.height == image.height))
        return image;
    // The downscale reads rows of three bytes top down; other layouts are packed that way first.
    std::vector<uint8_t> packed;
    const uint8_t* rows = image.first_row;
    // For a negative stride this cast gives a huge value, but the packing branch below then
    // replaces both stride and rows.
    size_t stride = static_cast<size_t>(image.stride);
    try {
        if (image.channels != 3 || image.stride < 0) {
            stride = size_t{image.width} * 3;
            packed.resize(stride * image.height);
            for (uint32_t y = 0; y < image.height; ++y) {
                const uint8_t* p = image.row(y);
                uint8_t* q = packed.data() + y * stride;
                // The source steps by its channel count and the target by 3, so a fourth byte is
                // skipped and the order of the other three is kept.
                for (uint32_t x = 0; x < image.width; ++x, p += image.channels, q += 3)
                    std::copy(p, p + 3, q);
            }
            rows = packed.data();
        }
        // Sized inside the try so that running out of memory here or while packing ends in nullopt
        // instead of an exception.
        storage.resize(size_t{size.width} * size.height * 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!imaging::downscale(rows, image.width, image.height, stride, storage.data(), size.width, size.height,
                            size_t{size.width} * 3))
        return std::nullopt;
    return byte_image{size.width, size.height, 3, storage.data(), static_cast<ptrdiff_t>(size.width) * 3};
}

// Scaling comes before the output is opened, so a failure there leaves the destination untouched.
// The scaled buffer is a local of this function because the fitted view may point into it until
// write_output returns.
exit_status write_picture(const std::string& path, const byte_image& image, const picture_options& options,
                          std::string& error) {
    std::vector<uint8_t> scaled;
    std::optional<byte_image> fitted = fit_picture(image, options.max_side, scaled);
    if (!fitted) {
        error = "no memory to scale the picture";
        return exit_status::decode_failed;
    }
    if (!write_output(
            path,
            [&](FILE* out) { return write_image(out, *fitted, options.format, options.quality, options.threads); },
            error))
        return exit_status::output_unwritable;
    return exit_status::success;
}

} // namespace tolvex::cli
