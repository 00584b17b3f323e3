// The registry file: parsing and writing its text form, locating it, and replacing it atomically under a lock.
// Readers never lock: a rename swaps in the new file whole, so a reader sees the old content or the new.
#include "platform/com/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tolvex::com {

namespace {

// 16 MiB, or 16777216 bytes; read_file refuses anything larger before allocating memory for it.
constexpr size_t max_file_size = 16u << 20;

// Folds ASCII only and ignores the locale, so the order of keys cannot change between processes.
// Bytes above 0x7F stay as they are.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    return true;
}

// Keys are written between brackets on one line, so brackets and control characters would break
// the file's form. Empty path components are refused as well: a leading, trailing or doubled
// backslash.
bool valid_key_path(std::string_view key) {
    if (key.empty() || key.front() == '\\' || key.back() == '\\')
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || c == 0x7F || c == '[' || c == ']')
            return false;
        // Reading key[i + 1] stays in range because a key ending in a backslash was already turned
        // away.
        if (c == '\\' && key[i + 1] == '\\')
            return false;
    }
    return true;
}

// "@" is reserved as the written form of the empty name, the key's default value, and "=" is
// refused because parse splits a line at the first one. The empty name itself is valid.
bool valid_value_name(std::string_view name) {
    if (name == "@")
        return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '=' || c == '"')
            return false;
    }
    return true;
}

void append_quoted(std::string& out, std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Remaining control characters become two hex digits, so a value always stays on one
            // line: byte 0x1B is written as \x1B. Bytes from 0x80 up pass through unchanged.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

int hex_value(char c) {
    c = lower(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The text between quotes with escapes resolved; nullopt unless the whole of text is one quoted string.
std::optional<std::string> unquote(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The escaped character must lie before the closing quote. In the three characters "\" the
        // backslash is at i = 1, and 1 + 2 reaches the size, so the text is rejected as
        // unterminated.
        if (i + 2 >= text.size())
            return std::nullopt;
        char e = text[++i];
        switch (e) {
        case '\\':
        case '"':
            out += e;
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Here i is at the x, and both digits must come before the closing quote. For "\x4"
            // the x is at 2 and the size is 5, so 2 + 3 fails the test.
            if (i + 3 >= text.size())
                return std::nullopt;
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Also strips a carriage return, so files with CRLF line ends parse the same.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads a whole file of bounded size; ENOENT leaves out empty and succeeds.
HRESULT read_file(const std::string& path, std::string& out, struct stat* info) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return REGDB_E_READREGDB;
        // A zeroed record, and with it inode 0, tells read_registry that there was no file to
        // cache.
        if (info)
            *info = {};
        return S_OK;
    }
    struct stat st {};
    HRESULT result = S_OK;
    // The type and size are taken from the open descriptor, so they describe the very file that is
    // read below, even if the path is renamed over meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_file_size) {
        result = REGDB_E_READREGDB;
    } else {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
        if (info)
            *info = st;
    }
    ::close(fd);
    return result;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may accept only part of the text, so the loop continues from done until all of
        // it is out.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool make_directories(const std::string& directory) {
    if (directory.empty())
        return true;
    std::string partial;
    size_t start = 0;
    // Creates each ancestor in turn: "/a/b" gives an empty prefix, which is skipped, then "/a",
    // then "/a/b". An existing directory reports EEXIST and is accepted.
    while (start <= directory.size()) {
        size_t slash = directory.find('/', start);
        if (slash == std::string::npos)
            slash = directory.size();
        partial = directory.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        start = slash + 1;
    }
    return true;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    // A file directly under the root keeps its slash: "/registry" gives "/", while "/a/b" gives
    // "/a" and a bare name gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The last parse of each file, kept while the file is unchanged; creation reads the registry for every object.
struct cached_registry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has size -1, so the initial entry cannot match anything.
    off_t size = -1;
    struct timespec modified {};
    registry content;
};
// Guards cache, which all threads share; hold it for both comparing and replacing the entry.
std::mutex cache_mutex;
cached_registry cache;

// Since update_registry replaces the file by renaming, a new version normally shows up as a
// different inode. Size and modification time also catch a file edited in place.
bool same_file(const cached_registry& c, const std::string& path, const struct stat& st) {
    return c.path == path && c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
           c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

bool case_insensitive_less::operator()(std::string_view a, std::string_view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not char is
        // signed. When one path is a prefix of the other, the shorter comes first.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

// Lenient by design of its loop: a line that cannot be understood is skipped and the rest still
// loads. When a name is repeated under a key, the last value wins.
registry registry::parse(std::string_view text) {
    registry r;
    std::string current;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Cleared before the header is checked, so values after a malformed header are dropped
            // instead of landing in the previous key.
            current.clear();
            if (line.back() == ']' && r.create_key(line.substr(1, line.size() - 2)))
                current = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // The first equals sign separates name and value, so a value may contain more: a="x=y"
        // gives the name a and the value x=y.
        size_t equals = line.find('=');
        if (current.empty() || equals == std::string_view::npos)
            continue;
        std::string_view name = trim(line.substr(0, equals));
        auto value = unquote(trim(line.substr(equals + 1)));
        if (!value)
            continue;
        r.set_value(current, name == "@" ? std::string_view() : name, *value);
    }
    return r;
}

std::string registry::serialize() const {
    std::string out = "# Tolvex3 registry: [key] lines, then name=\"value\" lines (@ is the key's default value).\n";
    for (const auto& [key, values] : keys_) {
        out += '\n';
        out += '[';
        out += key;
        out += "]\n";
        for (const auto& [name, value] : values) {
            out += name.empty() ? std::string("@") : name;
            out += '=';
            append_quoted(out, value);
            out += '\n';
        }
    }
    return out;
}

bool registry::create_key(std::string_view key) {
    if (!valid_key_path(key))
        return false;
    // try_emplace leaves a key that already exists alone, values included.
    keys_.try_emplace(std::string(key));
    return true;
}

bool registry::set_value(std::string_view key, std::string_view name, std::string_view value) {
    if (!valid_key_path(key) || !valid_value_name(name))
        return false;
    // Creates the key when it is missing, so callers need no create_key first.
    auto& values = keys_[std::string(key)];
    values.insert_or_assign(std::string(name), std::string(value));
    return true;
}

std::optional<std::string> registry::value(std::string_view key, std::string_view name) const {
    auto k = keys_.find(key);
    if (k == keys_.end())
        return std::nullopt;
    auto v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

// A key also exists when only something below it is stored: with just "A\B" present, "A" is
// reported as a key although value finds nothing there.
bool registry::has_key(std::string_view key) const {
    if (keys_.count(key))
        return true;
    std::string prefix = std::string(key) + '\\';
    auto it = keys_.lower_bound(prefix);
    return it != keys_.end() && starts_with_ignoring_case(it->first, prefix);
}

void registry::delete_tree(std::string_view key) {
    keys_.erase(std::string(key));
    // The subtree is found by prefix, not by walking on from the key itself, because other keys
    // can sort in between: "Key1" comes after "Key" but before "Key\A". The trailing backslash
    // also keeps "Key1" from being deleted along with "Key".
    std::string prefix = std::string(key) + '\\';
    auto it = keys_.lower_bound(prefix);
    while (it != keys_.end() && starts_with_ignoring_case(it->first, prefix))
        it = keys_.erase(it);
}

std::vector<std::string> registry::key_paths() const {
    std::vector<std::string> out;
    for (const auto& entry : keys_)
        out.push_back(entry.first);
    return out;
}

// The first usable setting wins, and variables set to an empty string count as unset.
// XDG_CONFIG_HOME must be an absolute path. An empty result means no location is known, which
// callers report as an error.
std::string registry_file_path() {
    if (const char* explicit_path = std::getenv("TOLVEX_REGISTRY"); explicit_path && *explicit_path)
        return explicit_path;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/tolvex3/registry";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tolvex3/registry";
    return {};
}

// A missing file reads as an empty registry and succeeds, so a fresh installation needs no setup.
HRESULT read_registry(registry& out) {
    std::string path = registry_file_path();
    if (path.empty())
        return REGDB_E_READREGDB;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        std::lock_guard lock(cache_mutex);
        if (same_file(cache, path, st)) {
            out = cache.content;
            return S_OK;
        }
    }
    std::string text;
    // Overwrites st with the details of the file actually opened, so the cache entry stored below
    // pairs the content with its own identity even if a rename happened after the stat above.
    HRESULT result = read_file(path, text, &st);
    if (FAILED(result))
        return result;
    out = registry::parse(text);
    if (st.st_ino != 0) {
        std::lock_guard lock(cache_mutex);
        cache = {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, out};
    }
    return S_OK;
}

// Reads, changes and rewrites the file while holding the lock, so concurrent updates do not
// overwrite each other's changes. The file is written afresh by serialize, so comments and lines
// that parse skipped are not carried over.
HRESULT update_registry(const std::function<void(registry&)>& change) {
    std::string path = registry_file_path();
    if (path.empty())
        return REGDB_E_WRITEREGDB;
    std::string directory = directory_of(path);
    if (!make_directories(directory))
        return REGDB_E_WRITEREGDB;
    // The lock is a separate file because the rename below replaces the registry's inode; a lock
    // on the registry itself would stay with the old one.
    int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return REGDB_E_WRITEREGDB;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    HRESULT result = REGDB_E_WRITEREGDB;
    std::string text;
    if (SUCCEEDED(read_file(path, text, nullptr))) {
        registry content = registry::parse(text);
        change(content);
        // Placed beside the registry because rename is atomic only within one file system.
        std::string temporary = path + ".XXXXXX";
        int fd = ::mkstemp(temporary.data());
        if (fd >= 0) {
            // The data is flushed before the rename, so a crash cannot leave the registry's name
            // on a file whose content never reached the disk.
            bool written = write_all(fd, content.serialize()) && ::fsync(fd) == 0;
            // close stands first in the expression so that it runs even when writing failed.
            written = ::close(fd) == 0 && written;
            if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
                // Flushing the directory makes the rename itself durable. By now the new content
                // is in place, so failure here does not change the result.
                int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dir >= 0) {
                    ::fsync(dir);
                    ::close(dir);
                }
                result = S_OK;
            } else {
                ::unlink(temporary.c_str());
            }
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return result;
}

HRESULT write_registry_entries(const std::vector<registry_entry>& entries) {
    auto apply = [&](registry& r) {
        bool valid = true;
        for (const auto& e : entries)
            valid = (e.name ? r.set_value(e.key, *e.name, e.value) : r.create_key(e.key)) && valid;
        return valid;
    };
    // A malformed entry writes nothing at all rather than half a registration.
    registry probe;
    // A trial on an empty registry is enough, because validity depends on the entry alone and not
    // on what is stored. That is why the result of the second run can be ignored.
    if (!apply(probe))
        return E_INVALIDARG;
    return update_registry([&](registry& r) { apply(r); });
}

// All trees go in a single update, so readers see either all of them or none. Keys that do not
// exist are ignored.
HRESULT remove_registry_trees(const std::vector<std::string>& keys) {
    return update_registry([&](registry& r) {
        for (const auto& key : keys)
            r.delete_tree(key);
    });
}

std::string module_path_containing(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    // The folder is made canonical but the name is kept as loaded: a library loaded by its versioned name is
    // registered by it, so the entry outlives an update that replaces the file behind that name.
    std::string loaded = info.dli_fname;
    const size_t slash = loaded.rfind('/');
    char resolved[PATH_MAX];
    if (slash == std::string::npos || slash == 0)
        return ::realpath(loaded.c_str(), resolved) ? std::string(resolved) : std::string();
    if (!::realpath(loaded.substr(0, slash).c_str(), resolved))
        return {};
    return resolved + loaded.substr(slash);
}

} // namespace tolvex::com
