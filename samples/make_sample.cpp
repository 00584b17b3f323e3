// Writes the bundled sample (samples/scene.dng) and scene files of other sizes for measurements, from the
// project's own scene builder, and with --jpeg the scene as a camera's JPEG; samples/README.md tells how.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/support/byte_writer.h"
#include "tests/support/scene_files.h"

namespace {

// Reads the options into a scene description, builds the scene in memory as a DNG or a JPEG, and
// writes it to the one output path. The exit code is 0 on success, 1 when building or writing
// throws, and 2 for a command line that cannot be used.
int usage() {
    std::fputs(
        "Usage: make_sample [--width N] [--height N] [--orientation N] [--seed N] [--thumbnail N] [--jpeg] OUT\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    tolvex::test::scene_dng_options options;
    const char* out = nullptr;
    bool jpeg = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument and gives -1 when it is missing, has trailing characters or
        // is out of range. The option's condition then fails and, as its name starts with a dash,
        // the chain ends in usage().
        auto number = [&](long low, long high) -> long {
            if (i + 1 >= argc)
                return -1;
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            return *end == 0 && v >= low && v <= high ? v : -1;
        };
        long v = 0;
        // Clearing the lowest bit makes width and height even: 97 becomes 96. The upper limit of
        // 65534 still fits uint16_t.
        if (a == "--width" && (v = number(2, 65534)) > 0)
            options.width = static_cast<uint16_t>(v & ~1L);
        else if (a == "--height" && (v = number(2, 65534)) > 0)
            options.height = static_cast<uint16_t>(v & ~1L);
        else if (a == "--orientation" && (v = number(1, 8)) > 0)
            options.orientation = static_cast<uint16_t>(v);
        else if (a == "--seed" && (v = number(0, 0xFFFFFF)) >= 0)
            options.seed = static_cast<uint32_t>(v);
        else if (a == "--thumbnail" && (v = number(0, 4096)) >= 0)
            options.thumbnail_width = static_cast<uint16_t>(v);
        else if (a == "--jpeg")
            jpeg = true;
        else if (a[0] != '-' && !out)
            out = argv[i];
        else
            return usage();
    }
    if (!out)
        return usage();
    try {
        tolvex::test::write_file(out, jpeg ? tolvex::test::scene_jpeg(options) : tolvex::test::scene_dng(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
