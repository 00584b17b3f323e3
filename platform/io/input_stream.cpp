// Opening and reading of input streams: regular files are mapped read-only, anything else is refused.
// Reads copy from the mapping, so the engine's many small reads cost no system call.
#include "platform/io/input_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::io {

namespace {

// A path that runs through a non-directory, is too long or loops through symbolic links leads to
// no file, so it counts as a missing one.
open_failure failure_of(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return open_failure::no_such_file;
    case EISDIR:
        return open_failure::is_directory;
    case EACCES:
    case EPERM:
        return open_failure::permission_denied;
    default:
        return open_failure::unreadable;
    }
}

// The common exit of every failed open. Callers pass failure_of(errno) as an argument, so errno is
// read before close() can overwrite it.
std::unique_ptr<input_stream> refused(open_failure* why, open_failure reason, int fd = -1) {
    if (fd >= 0)
        ::close(fd);
    if (why)
        *why = reason;
    return nullptr;
}

} // namespace

std::unique_ptr<input_stream> input_stream::open_file(const std::string& utf8_path, open_failure* why) {
    if (why)
        *why = open_failure::none;
    int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return refused(why, failure_of(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refused(why, failure_of(errno), fd);
    // Opening a directory read-only succeeds on Linux, so directories are caught here rather than
    // by EISDIR.
    if (!S_ISREG(info.st_mode))
        return refused(why, S_ISDIR(info.st_mode) ? open_failure::is_directory : open_failure::not_regular_file, fd);
    std::unique_ptr<input_stream> stream(new input_stream());
    // mmap refuses a length of 0, so an empty file keeps the null data_ and zero size_ and reads
    // as being at its end.
    if (info.st_size > 0) {
        size_t length = static_cast<size_t>(info.st_size);
        void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED)
            return refused(why, open_failure::unreadable, fd);
        // The mapping outlives the descriptor, which can be closed below; a non-null mapping_ is
        // what makes the destructor unmap.
        stream->mapping_ = mapping;
        stream->mapping_length_ = length;
        stream->data_ = static_cast<const uint8_t*>(mapping);
        stream->size_ = length;
    }
    ::close(fd);
    return stream;
}

std::unique_ptr<input_stream> input_stream::from_bytes(std::vector<uint8_t> bytes) {
    std::unique_ptr<input_stream> stream(new input_stream());
    stream->owned_ = std::move(bytes);
    // Taken after the move, so that it points into the stream's own buffer.
    stream->data_ = stream->owned_.data();
    stream->size_ = stream->owned_.size();
    return stream;
}

std::unique_ptr<input_stream> input_stream::over_bytes(const uint8_t* bytes, size_t size) {
    std::unique_ptr<input_stream> stream(new input_stream());
    stream->data_ = bytes;
    stream->size_ = bytes ? size : 0;
    return stream;
}

input_stream::~input_stream() {
    if (mapping_)
        ::munmap(mapping_, mapping_length_);
}

size_t input_stream::read(void* destination, size_t item_size, size_t count) {
    if (item_size == 0 || count == 0)
        return 0;
    // A seek may have left the position past the end, where the plain subtraction would wrap.
    uint64_t available = position_ < size_ ? size_ - position_ : 0;
    uint64_t wanted = static_cast<uint64_t>(item_size) * count;
    // Dividing back reveals a product that overflowed; it is then capped, so the read takes
    // whatever is left.
    if (wanted / count != item_size)
        wanted = UINT64_MAX;
    uint64_t taken = wanted < available ? wanted : available;
    if (taken)
        std::memcpy(destination, data_ + position_, static_cast<size_t>(taken));
    // Moves by bytes, not whole items: with 10 bytes left, 3 items of 4 copy 10, return 2 and add
    // 2 to missing.
    position_ += taken;
    counts_.delivered += taken;
    if (taken < wanted) {
        at_end_ = true;
        // A request for more than the address space (a count no reader means) is not data the file lacks.
        counts_.missing += wanted == UINT64_MAX ? 1 : wanted - taken;
    }
    return static_cast<size_t>(taken / item_size);
}

size_t input_stream::read_ahead(void* destination, size_t count) {
    const uint64_t before = counts_.missing;
    const size_t taken = read(destination, 1, count);
    // With 100 bytes left, a block of 512 adds nothing to missing; the next one gets no bytes and
    // adds 512. The end flag is set both times.
    if (taken)
        counts_.missing = before;
    return taken;
}

int input_stream::seek(int64_t offset, seek_origin origin) {
    int64_t from = origin == seek_origin::start     ? 0
                   : origin == seek_origin::current ? static_cast<int64_t>(position_)
                                                    : static_cast<int64_t>(size_);
    // The overflow test is rearranged as a subtraction, since the sum itself could overflow.
    // Targets beyond size_ pass.
    if ((offset < 0 && from + offset < 0) || (offset > 0 && from > INT64_MAX - offset))
        return -1;
    position_ = static_cast<uint64_t>(from + offset);
    at_end_ = false;
    return 0;
}

} // namespace tolvex::io
