// For tests of frame deliveries: the test process serves frames itself, as a host with its own frame component
// would, so no frame library has to be registered. Needs an apartment and a link to tolvex_platform_frame.
#pragma once

#include "platform/frame/frame_server.h"
#include "tolvex3/com_ptr.h"

namespace tolvex::test {

class in_process_frames {
  public:
    in_process_frames() {
        tolvex3::com_ptr<IClassFactory> factory;
        frame::get_class_object(CLSID_UncompressedFrame, IID_IClassFactory, factory.put_void());
        CoRegisterClassObject(CLSID_UncompressedFrame, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &cookie_);
    }
    ~in_process_frames() { CoRevokeClassObject(cookie_); }
    in_process_frames(const in_process_frames&) = delete;
    in_process_frames& operator=(const in_process_frames&) = delete;

  private:
    DWORD cookie_ = 0;
};

} // namespace tolvex::test
