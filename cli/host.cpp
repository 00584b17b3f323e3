// Finding and loading the servers, creating the component, and reading what it delivers. The command uses the
// libraries installed or built with it, loaded into the process, so a registration left by another build or
// version never decides which component it runs.
#include "cli/host.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/com/text.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Locates the two server libraries, makes the registry name them, creates the component through
// its ProgID, and turns a delivered frame into a byte_image. Paths are compared in resolved form,
// so symbolic links and relative parts make no difference, and an empty string stands for a path
// that cannot be resolved. Registration has to come before creation, which looks the class up by
// name; error info is cleared before a component call and taken right after it.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string executable_directory() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// The library where an installation puts it relative to the command, else the build's own. The path keeps
// the library's versioned name rather than its file's, so a registration outlives an update of that version.
std::string find_library(const char* name, const char* build_directory) {
    for (const std::string& directory :
         {executable_directory() + "/" TOLVEX_INSTALLED_LIBRARY_DIRECTORY, std::string(build_directory)}) {
        std::string path = resolved(directory);
        if (!path.empty() && ::access((path += '/').append(name).c_str(), F_OK) == 0)
            return path;
    }
    return {};
}

// The classes this process registered, revoked when it ends, so that every class object is released.
struct loaded_servers {
    HRESULT result = S_OK;
    std::string problem;
    std::vector<DWORD> cookies;
    loaded_servers() = default;
    loaded_servers(HRESULT r, std::string p) : result(r), problem(std::move(p)) {}
    loaded_servers(loaded_servers&& other) noexcept
        : result(other.result), problem(std::move(other.problem)), cookies(std::move(other.cookies)) {}
    loaded_servers(const loaded_servers&) = delete;
    ~loaded_servers() {
        for (DWORD cookie : cookies)
            CoRevokeClassObject(cookie);
    }
};

loaded_servers load_each_server() {
    server_libraries libraries = find_server_libraries();
    if (libraries.component.empty() || libraries.frame.empty())
        return {CO_E_DLLNOTFOUND, "cannot find the component libraries (libtolvex3.so, libtolvex3frame.so)"};
    const struct {
        const CLSID& clsid;
        const std::string& library;
    } servers[] = {{CLSID_Tolvex3, libraries.component}, {CLSID_UncompressedFrame, libraries.frame}};
    loaded_servers loaded;
    for (const auto& server : servers) {
        DWORD cookie = 0;
        if (HRESULT result = TolvexLoadServerClass(server.library.c_str(), server.clsid, &cookie); FAILED(result)) {
            loaded.result = result;
            loaded.problem = "cannot load " + server.library;
            return loaded;
        }
        loaded.cookies.push_back(cookie);
    }
    return loaded;
}

} // namespace

server_libraries find_server_libraries() {
    return {find_library(TOLVEX_COMPONENT_NAME, TOLVEX_COMPONENT_BUILD_DIRECTORY),
            find_library(TOLVEX_FRAME_NAME, TOLVEX_FRAME_BUILD_DIRECTORY)};
}

HRESULT load_servers(std::string& problem) {
    // The classes stay creatable for the life of the process, from every thread.
    static const loaded_servers loaded = load_each_server();
    problem = loaded.problem;
    return loaded.result;
}

HRESULT create_component(com_ptr<ITolvex3>& out, std::string& problem) {
    HRESULT result = CoCreateInstance(CLSID_Tolvex3, nullptr, CLSCTX_INPROC_SERVER, IID_ITolvex3, out.put_void());
    if (FAILED(result))
        problem = "cannot create the component";
    return result;
}

void clear_error_info() {
    SetErrorInfo(0, nullptr);
}

std::string take_error_description() {
    com_ptr<IErrorInfo> info;
    // GetErrorInfo hands over the object and clears the thread's slot. With nothing there it
    // returns S_FALSE, which is a success code, hence the comparison with S_OK.
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    unique_bstr description;
    if (FAILED(info->GetDescription(description.put())))
        return {};
    return com::utf8_from_bstr(description.get()).value_or(std::string());
}

HRESULT frame_pixels(IUnknown* frame, com_ptr<IUncompressedFrame>& held, byte_image& out) {
    if (!frame)
        return E_POINTER;
    HRESULT result = frame->QueryInterface(IID_IUncompressedFrame, held.put_void());
    if (FAILED(result))
        return result;
    ULONG colour_space = 0, width = 0, height = 0, size = 0;
    LONG stride = 0;
    BYTE* buffer = nullptr;
    held->get_ColorSpace(&colour_space);
    held->get_Width(&width);
    held->get_Height(&height);
    held->get_Stride(0, &stride);
    held->get_Buffer(&buffer);
    held->get_BufferSize(&size);
    int channels;
    bool bottom_up = false;
    switch (colour_space) {
    case FRAME_COLORSPACE_BGR24:
        channels = 3;
        break;
    case FRAME_COLORSPACE_BGRA32:
        channels = 4;
        break;
    case FRAME_COLORSPACE_BGRA32_BOTTOM_UP:
        channels = 4;
        bottom_up = true;
        break;
    default:
        return E_FAIL;
    }
    // Rows may be padded but not short: width 5 with 3 channels needs 15 bytes, so a stride of 16
    // passes, and 2 rows then need a buffer of 32. The products are formed in 64 bits so that
    // large dimensions do not wrap.
    const uint64_t row_bytes = uint64_t{width} * static_cast<uint64_t>(channels);
    if (!buffer || stride < 0 || static_cast<uint64_t>(stride) < row_bytes ||
        uint64_t{height} * static_cast<uint64_t>(stride) > size)
        return E_FAIL;
    out.width = width;
    out.height = height;
    out.channels = channels;
    out.stride = bottom_up ? -static_cast<ptrdiff_t>(stride) : static_cast<ptrdiff_t>(stride);
    // For a bottom-up frame of height 3 and stride 100, the top row is at buffer + 200 and the
    // stride is -100, so row(2) is back at buffer. The height test keeps height - 1 from wrapping
    // on an empty frame.
    out.first_row =
        bottom_up && height > 0 ? buffer + static_cast<size_t>(height - 1) * static_cast<size_t>(stride) : buffer;
    return S_OK;
}

// The result owns the string, so the caller keeps it in a variable for as long as the pointer from
// get() is in use.
unique_bstr path_argument(const std::string& path) {
    return unique_bstr(com::bstr_from_utf8(path));
}

} // namespace tolvex::cli
