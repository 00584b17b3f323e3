// The command as a host of the component: the servers it was built or installed with, loaded into the process
// (or registered in the per-user registry file when asked), an apartment for every thread that creates objects,
// and the component's error texts.
#pragma once

#include <string>

#include "cli/image_files.h"
#include "tolvex3/com_ptr.h"
#include "tolvex3/runtime.h"
#include "tolvex3/tolvex3.h"
#include "tolvex3/uncompressed_frame.h"

namespace tolvex::cli {

// The thread's apartment for the scope's lifetime.
class apartment {
  public:
    apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~apartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    apartment(const apartment&) = delete;
    apartment& operator=(const apartment&) = delete;
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

// The absolute paths of the component library and of the frame server library; empty when one is missing.
struct server_libraries {
    std::string component;
    std::string frame;
};
server_libraries find_server_libraries();

// Loads these libraries into the process, once, and makes their classes creatable here without the registry
// file, which is neither read nor written. Needs the thread's apartment. The reason of a failure goes to problem.
HRESULT load_servers(std::string& problem);

// A component object created by class identifier, as any host creates it, once load_servers succeeded.
HRESULT create_component(tolvex3::com_ptr<ITolvex3>& out, std::string& problem);

// Forgets the thread's error info, so that what a failing call leaves is its own.
void clear_error_info();
// The description of the thread's current error info (which is then cleared), or empty.
std::string take_error_description();

// The pixels of a delivered frame; its layout is checked against its size. The view borrows the frame's
// buffer, so the frame must outlive it.
HRESULT frame_pixels(IUnknown* frame, tolvex3::com_ptr<IUncompressedFrame>& held, byte_image& out);

// UTF-16 of a command-line path for the component's methods; null when the bytes are not UTF-8.
tolvex3::unique_bstr path_argument(const std::string& path);

} // namespace tolvex::cli
