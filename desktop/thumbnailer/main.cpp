// tolvex-thumbnailer: the thumbnail of one raw file as a PNG, called as a freedesktop thumbnailer entry calls it
// (tolvex-thumbnailer -s %s %u %o). It reads the input, writes the output and touches nothing else.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "desktop/sized_picture.h"
#include "desktop/thumbnailer/file_uri.h"
#include "desktop/thumbnailer/png_file.h"

namespace {

using namespace tolvex::desktop;

// The same numbers the tolvex command gives the same failures.
enum exit_status : int {
    // The help text lists these numbers too, so a change here has to be made there as well.
    success = 0,
    usage = 2,
    input_unreadable = 3,
    unsupported_file = 4,
    decode_failed = 5,
    output_unwritable = 7,
};

constexpr int default_size = 256;
// The help and the message for a bad SIZE spell this limit out, and the help the default as well;
// keep them in step.
constexpr int largest_size = 16384;

const char help[] = "Usage: tolvex-thumbnailer [-s SIZE] INPUT OUTPUT\n"
                    "\n"
                    "Writes the thumbnail of the camera raw file INPUT (a path or a file: URI) to OUTPUT as a PNG\n"
                    "picture whose longest side is SIZE pixels (default 256), turned upright. The preview the\n"
                    "camera embedded is used when it is at least that large; otherwise the file is rendered.\n"
                    "Pictures are never enlarged.\n"
                    "\n"
                    "  -s, --size SIZE   longest side of the thumbnail, 1 to 16384\n"
                    "  -h, --help        show this help\n"
                    "      --version     show the version\n"
                    "\n"
                    "Exit status: 0 written, 2 malformed command line, 3 INPUT unreadable, 4 not a camera file this\n"
                    "build supports, 5 the file could not be decoded, 7 OUTPUT cannot be written.\n";

int usage_error(const char* message) {
    std::fprintf(stderr, "tolvex-thumbnailer: %s\nTry 'tolvex-thumbnailer --help'.\n", message);
    return usage;
}

// Prints the library's message for status and returns the exit status for its class. Classes not
// named in the switch, running out of memory among them, end as decode_failed.
int failure(const std::string& input, int status) {
    std::fprintf(stderr, "tolvex-thumbnailer: %s: %s\n", input.c_str(), tolvex_message(status));
    switch (TOLVEX_STATUS_CLASS(status)) {
    case TOLVEX_STATUS_OPEN_FILE:
        return input_unreadable;
    case TOLVEX_STATUS_INTERNAL:
    case TOLVEX_STATUS_UNSUPPORTED_FORMAT:
    case TOLVEX_STATUS_CANNOT_DECODE:
        return unsupported_file;
    default:
        return decode_failed;
    }
}

bool read_size(const char* text, int& size) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The end checks refuse an empty text (end == text) and trailing characters: "256px" stops at
    // 'p'. strtol reports overflow only through errno, hence the reset before the call. size is
    // written only on success.
    if (errno || end == text || *end || value < 1 || value > largest_size)
        return false;
    size = static_cast<int>(value);
    return true;
}

int make_thumbnail(const std::string& input, const std::string& output, int size) {
    const std::optional<std::string> path = local_path_of(input);
    if (!path) {
        std::fprintf(stderr, "tolvex-thumbnailer: %s: not a local file\n", input.c_str());
        return input_unreadable;
    }
    tolvex_file* file = nullptr;
    if (const int status = tolvex_open(path->c_str(), &file); status != TOLVEX_OK)
        return failure(*path, status);
    rgb_picture picture;
    picture_source source;
    const int status = sized_picture(file, size, picture, source);
    // Closing before the status is looked at covers success and failure alike. The picture owns
    // its pixels, so it can still be written afterwards.
    tolvex_close(file);
    if (status != TOLVEX_OK)
        return failure(*path, status);
    std::string error;
    // The output is opened only now, with the picture complete, so a file that cannot be opened or
    // decoded leaves an existing OUTPUT as it was.
    if (!write_png_file(output, picture, error)) {
        std::fprintf(stderr, "tolvex-thumbnailer: %s\n", error.c_str());
        return output_unwritable;
    }
    return success;
}

} // namespace

int main(int argc, char** argv) {
    const option options[] = {
        {"size", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    int size = default_size;
    // Silences getopt's own messages, so that usage_error prints the only one.
    opterr = 0;
    // Options take effect in the order given: a later -s replaces an earlier one, and --help ends
    // the program before anything after it is looked at. 'V' is missing from the short options, so
    // only --version reaches its case.
    for (int c; (c = getopt_long(argc, argv, "s:h", options, nullptr)) != -1;) {
        switch (c) {
        case 's':
            if (!read_size(optarg, size))
                return usage_error("SIZE must be a whole number from 1 to 16384");
            break;
        case 'h':
            std::fputs(help, stdout);
            return success;
        case 'V':
            std::printf("tolvex-thumbnailer %s\n", TOLVEX_VERSION);
            return success;
        default:
            // A missing argument and an unknown option both arrive as '?'; optopt tells them
            // apart, holding 's' when SIZE is missing.
            return usage_error(optopt == 's' ? "-s needs a SIZE" : "unknown option");
        }
    }
    // optind is now the index of the first operand, so exactly two arguments must remain from
    // there.
    if (argc - optind != 2)
        return usage_error("expected INPUT and OUTPUT");
    return make_thumbnail(argv[optind], argv[optind + 1], size);
}
