// Outputs are written beside their destination and renamed over it once complete; standard output and
// destinations that are not regular files (a device, a pipe) are written in place.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace tolvex::cli {

namespace {

struct path_parts {
    std::string directory; // with its slash, or empty for the working directory
    std::string name;
};

path_parts split(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A name beside the destination that no other output of this or another process picks.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    path_parts p = split(path);
    return p.directory + "." + p.name + ".tolvex-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

// The process's file-creation mask, read without changing it (umask would, for every thread at once).
mode_t creation_mask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

std::string shown(const std::string& path) {
    return path == "-" ? std::string("standard output") : path;
}

} // namespace

std::optional<output_file> output_file::open(const std::string& path, std::string& error) {
    output_file out;
    out.path_ = path;
    if (path == "-") {
        out.stream_ = stdout;
        return out;
    }
    struct stat st {};
    int fd;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        const std::string directory = split(path).directory;
        fd = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        out.unnamed_ = fd >= 0;
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            out.temporary_ = temporary_name(path);
            fd = ::open(out.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & ~creation_mask());
            if (fd < 0)
                out.temporary_.clear();
        }
    }
    if (fd < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    out.stream_ = ::fdopen(fd, "wb");
    if (!out.stream_) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        ::close(fd);
        out.discard();
        return std::nullopt;
    }
    return out;
}

output_file::output_file(output_file&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)), path_(std::move(other.path_)),
      unnamed_(std::exchange(other.unnamed_, false)), temporary_(std::move(other.temporary_)),
      committed_(std::exchange(other.committed_, true)) {
    other.temporary_.clear();
}

output_file::~output_file() {
    if (!committed_)
        discard();
}

void output_file::discard() {
    if (stream_ && stream_ != stdout)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool output_file::commit(std::string& error) {
    committed_ = true;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int saved = ok ? 0 : errno;
    // An unnamed file gets a temporary name first: linking cannot replace an existing file, renaming can.
    if (ok && unnamed_) {
        const std::string descriptor = "/proc/self/fd/" + std::to_string(::fileno(stream_));
        temporary_ = temporary_name(path_);
        if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            ok = false;
            saved = errno;
            temporary_.clear();
        }
    }
    if (stream_ != stdout && std::fclose(stream_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    stream_ = nullptr;
    if (ok && !temporary_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = "cannot write '" + shown(path_) + "': " + std::strerror(saved != 0 ? saved : EIO);
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }
    temporary_.clear();
    return ok;
}

bool write_output(const std::string& path, const std::function<bool(FILE*)>& write, std::string& error) {
    std::optional<output_file> out = output_file::open(path, error);
    if (!out)
        return false;
    if (!write(out->stream())) {
        // Dropping the unfinished output leaves nothing under the name.
        error = "cannot write '" + shown(path) + "'";
        return false;
    }
    return out->commit(error);
}

} // namespace tolvex::cli
