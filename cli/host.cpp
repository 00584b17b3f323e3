// Finding and registering the servers, creating the component, and reading what it delivers. The command
// uses the libraries it was built with, so a registration left by another build is replaced, never used.
#include "cli/host.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/com/registry.h"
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

// The build's own library first, then the places an installation puts it beside the command.
std::string find_library(const char* built, const char* file_name) {
    std::string directory = executable_directory();
    // The first candidate that exists wins. For a command in /opt/x/bin, the built path is
    // followed by /opt/x/lib and then /opt/x/bin.
    for (const std::string& candidate :
         {std::string(built), directory + "/../lib/" + file_name, directory + "/" + file_name}) {
        std::string path = resolved(candidate);
        if (!path.empty())
            return path;
    }
    return {};
}

bool registered_as(const com::registry& entries, const CLSID& clsid, const std::string& library) {
    // A registered path whose file is gone resolves to an empty string, which differs from the
    // library found, so the server is registered again.
    auto server = entries.value("CLSID\\" + com::guid_to_string(clsid) + "\\InprocServer32");
    return server && resolved(*server) == library;
}

} // namespace

server_libraries find_server_libraries() {
    return {find_library(TOLVEX_COMPONENT_LIBRARY, "libtolvex3.so"),
            find_library(TOLVEX_FRAME_LIBRARY, "libtolvex3frame.so")};
}

HRESULT ensure_registered(std::string& problem) {
    server_libraries libraries = find_server_libraries();
    if (libraries.component.empty() || libraries.frame.empty()) {
        problem = "cannot find the component libraries (libtolvex3.so, libtolvex3frame.so)";
        return CO_E_DLLNOTFOUND;
    }
    com::registry entries;
    // A registry that cannot be read counts as an empty one: both servers then go through
    // registration, whose result decides whether the command can go on.
    if (FAILED(com::read_registry(entries)))
        entries = com::registry();
    const struct {
        const CLSID& clsid;
        const std::string& library;
    } servers[] = {{CLSID_Tolvex3, libraries.component}, {CLSID_UncompressedFrame, libraries.frame}};
    for (const auto& server : servers) {
        if (registered_as(entries, server.clsid, server.library))
            continue;
        HRESULT result = TolvexRegisterServer(server.library.c_str());
        if (FAILED(result)) {
            problem = "cannot register " + server.library + " in " + com::registry_file_path();
            return result;
        }
    }
    return S_OK;
}

HRESULT create_component(com_ptr<ITolvex3>& out, std::string& problem) {
    CLSID clsid{};
    HRESULT result = CLSIDFromProgID(u"ZymTolvex3.Tolvex3", &clsid);
    if (SUCCEEDED(result))
        result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITolvex3, out.put_void());
    if (FAILED(result))
        problem = "cannot create the component ZymTolvex3.Tolvex3";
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
