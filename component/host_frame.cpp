// Creation and description of host frames, in the call order the host relies on.
// Every frame goes through the host's frame component, so hosts see frames they could have made themselves.
#include "component/host_frame.h"

#include <climits>

#include "tolvex3/runtime.h"

namespace tolvex {

HRESULT create_host_frame(ULONG color_space, uint64_t width, uint64_t height, uint64_t stride, host_frame& out) {
    // A picture beyond the frame's 32-bit sizes (or its signed stride) cannot be described to it.
    if (width > UINT32_MAX || height > UINT32_MAX || stride > INT32_MAX || stride * height > UINT32_MAX)
        return E_OUTOFMEMORY;
    IUncompressedFrame* frame = nullptr;
    HRESULT result = CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame,
                                      reinterpret_cast<void**>(&frame));
    if (FAILED(result))
        return result;
    frame->put_ColorSpace(color_space);
    frame->put_Width(static_cast<ULONG>(width));
    frame->put_Height(static_cast<ULONG>(height));
    frame->put_AspectRatioX(static_cast<ULONG>(width));
    frame->put_AspectRatioY(static_cast<ULONG>(height));
    frame->put_Mode(0);
    frame->put_Stride(0, static_cast<LONG>(stride));
    result = frame->AllocateBuffer(static_cast<ULONG>(stride * height));
    if (FAILED(result)) {
        frame->Release();
        return result;
    }
    out.frame = frame;
    frame->get_Buffer(&out.buffer);
    frame->get_BufferSize(&out.size);
    return S_OK;
}

} // namespace tolvex
