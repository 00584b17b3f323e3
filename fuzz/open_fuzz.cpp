// Opens arbitrary bytes as a file through the component's processor: path conversion, the mapped file,
// identification and thumbnail extraction, then the close. The bytes sit in an anonymous memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "component/processor.h"
#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

int scratch_file() {
    static int fd = ::memfd_create("open_fuzz", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > fuzz::max_input_size)
        return 0;
    int fd = scratch_file();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1))
        return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::u16string wide(path.begin(), path.end());
    fuzz::inject_failure_from(data[0]);
    CRawProcessor processor;
    processor.open_and_identify(wide.data(), wide.size());
    inject_allocation_failure(0);
    owned_buffer<uint8_t[]> copy;
    int32_t copy_size = 0;
    processor.copy_thumbnail_bytes(&copy, &copy_size);
    processor.close_file();
    return 0;
}
