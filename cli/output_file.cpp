// Outputs are written beside their destination and renamed over it once complete; standard output and
// destinations that are not regular files (a device, a pipe) are written in place.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tolvex::cli {

namespace {

std::string temporary_pattern(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return directory + "." + name + ".tolvex-XXXXXX";
}

// mkstemp creates files only their owner can read; the finished file gets the mode a plain create would.
void apply_default_mode(int fd) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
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
        out.temporary_ = temporary_pattern(path);
        fd = ::mkstemp(out.temporary_.data());
        if (fd >= 0)
            apply_default_mode(fd);
        else
            out.temporary_.clear();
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
      temporary_(std::move(other.temporary_)), committed_(std::exchange(other.committed_, true)) {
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
        error = "cannot write '" + (path_ == "-" ? std::string("standard output") : path_) +
                "': " + std::strerror(saved != 0 ? saved : EIO);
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
        error = "cannot write '" + (path == "-" ? std::string("standard output") : path) + "'";
        return false;
    }
    return out->commit(error);
}

} // namespace tolvex::cli
