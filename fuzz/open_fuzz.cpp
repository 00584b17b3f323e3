// The whole open of the processor on arbitrary file bytes: identification, the sample buffers under the
// open's allocation budget, the decoder, assembly, white balance, the backup and the settings defaults.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "component/processor.h"
#include "fuzz/support/fuzz_support.h"
#include "settings/raw_settings.h"

using namespace tolvex;

namespace {

// The processor opens files by path: the input goes into one in-memory file reached through /proc.
struct memory_file {
    int fd = memfd_create("open_fuzz", 0);
    std::u16string path;
    memory_file() {
        std::string name = "/proc/self/fd/" + std::to_string(fd);
        path.assign(name.begin(), name.end());
    }
    bool hold(const uint8_t* data, size_t size) const {
        return fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const memory_file file;
    if (size > fuzz::max_input_size || !file.hold(data, size))
        return 0;
    CRawProcessor processor;
    CRawSettings settings;
    // The last byte, which few formats care about, picks an allocation to refuse.
    fuzz::inject_failure_from(size ? data[size - 1] : 0);
    if (processor.open_and_identify(file.path.data(), file.path.size()) == S_OK)
        processor.decode_and_prepare(&settings);
    fuzz::inject_failure_from(0);
    return 0;
}
