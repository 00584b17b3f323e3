// A minimal host for tests of the runtime, the frame server and the component: an apartment for the test's
// thread, a private registry file, and the paths of the server libraries the build produced.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tolvex3/com_ptr.h"
#include "tolvex3/runtime.h"

namespace tolvex::test {

// The thread joins an apartment for the scope's lifetime.
class apartment {
  public:
    explicit apartment(DWORD model = COINIT_APARTMENTTHREADED) { CoInitializeEx(nullptr, model); }
    ~apartment() { CoUninitialize(); }
    apartment(const apartment&) = delete;
    apartment& operator=(const apartment&) = delete;
};

// Points TOLVEX_REGISTRY at a fresh file in a temporary folder, and restores the variable afterwards.
class temporary_registry {
  public:
    temporary_registry() {
        if (const char* old = std::getenv("TOLVEX_REGISTRY"))
            previous_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-registry-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        path_ = folder_ + "/registry";
        ::setenv("TOLVEX_REGISTRY", path_.c_str(), 1);
    }
    ~temporary_registry() {
        if (previous_)
            ::setenv("TOLVEX_REGISTRY", previous_->c_str(), 1);
        else
            ::unsetenv("TOLVEX_REGISTRY");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    temporary_registry(const temporary_registry&) = delete;
    temporary_registry& operator=(const temporary_registry&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

  private:
    std::optional<std::string> previous_;
    std::string folder_;
    std::string path_;
};

#ifdef TOLVEX_BUILD_DIR
inline std::string component_library_path() {
    return TOLVEX_BUILD_DIR "/component/libtolvex3.so";
}
inline std::string frame_library_path() {
    return TOLVEX_BUILD_DIR "/platform/frame/libtolvex3frame.so";
}
#endif

} // namespace tolvex::test
