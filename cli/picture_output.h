// What preview and thumbnail share about the pictures they write: the format (--format or the output's
// name), the JPEG quality and the longest side (--size), read from the command line, and the scaling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/image_files.h"
#include "cli/options.h"

namespace tolvex::cli {

struct picture_options {
    image_format format = image_format::png;
    int quality = 90;
    uint32_t max_side = 0; // 0: the size the component delivers
    // Threads the writer may use (PNG's compression).
    unsigned threads = 1;
};

// The option definitions behind picture_options, for the commands' own lists.
#define TOLVEX_PICTURE_OPTIONS                                                                                         \
    {"format", 'f', true}, {"quality", 0, true}, {                                                                     \
        "size", 0, true                                                                                                \
    }

// The help lines of those options, aligned as the commands' help texts are.
extern const char picture_options_help[];

// Reads --format, --quality and --size; output is the -o value if any. Without --format, the extension of
// output decides (none, or '-', means PNG); an extension that names no format, a --format that contradicts a
// format's extension, and a quality for another format than JPEG are refused with the reason in error.
std::optional<picture_options> read_picture_options(const parsed_arguments& arguments,
                                                    const std::optional<std::string>& output, std::string& error);

// The picture to write: image itself, or scaled by area averaging into storage so that its longest side is
// max_side (0 or a picture already that small: unchanged). Scaled pictures are three bytes a pixel (alpha
// dropped). nullopt when the scaling's memory cannot be had.
std::optional<byte_image> fit_picture(const byte_image& image, uint32_t max_side, std::vector<uint8_t>& storage);

// Fits image as options ask and writes it to path (see write_output). Returns success, output_unwritable, or
// decode_failed when the scaling's memory cannot be had, with the reason in error.
exit_status write_picture(const std::string& path, const byte_image& image, const picture_options& options,
                          std::string& error);

} // namespace tolvex::cli
