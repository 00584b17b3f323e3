// What the desktop's faces show of arbitrary files: opened from memory, the embedded or the rendered preview
// chosen and reduced to a wanted size. Never a crash or a read outside the file, and a picture given is of
// the size it says and no larger than asked.
// Byte 0 picks the wanted longest side (0 for the whole render); the rest is the file.
#include <cstdlib>

#include "desktop/sized_picture.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > fuzz::max_input_size)
        return 0;
    const int sizes[] = {0, 1, 16, 64, 100, 160, 256, 1000};
    const int wanted = sizes[data[0] % 8];
    tolvex_file* file = nullptr;
    if (tolvex_open_memory(data + 1, size - 1, &file) != TOLVEX_OK)
        return 0;
    desktop::rgb_picture picture;
    desktop::picture_source source{};
    if (desktop::sized_picture(file, wanted, picture, source) == TOLVEX_OK) {
        if (!picture.pixels() || picture.width() <= 0 || picture.height() <= 0 ||
            (wanted > 0 && picture.longest_side() > wanted))
            std::abort();
        // Every byte of the picture is read, so one it does not own is caught.
        unsigned sum = 0;
        for (size_t i = 0; i < size_t(picture.width()) * size_t(picture.height()) * 3; ++i)
            sum += picture.pixels()[i];
        static volatile unsigned sink;
        sink = sum;
    }
    tolvex_close(file);
    return 0;
}
