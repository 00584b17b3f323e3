// The frame object and its class factory. A frame owns one zero-filled pixel buffer and records the layout the
// filler describes; it checks nothing about that layout, since only the filler knows what it wrote.
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/com/object.h"
#include "platform/frame/frame_server.h"

namespace tolvex::frame {

namespace {

// Frames, class objects handed out, and server locks of this module.
std::atomic<long> live_objects{0};

// Also handed to the class factory, so class objects and server locks move the same counter as the
// frames.
void count_server(int change) {
    live_objects += change;
}

// The constructor and destructor move the module count in step, so each live frame keeps
// can_unload_now at S_FALSE.
class uncompressed_frame final
    : public com::reference_counted<uncompressed_frame, IUncompressedFrame, IID_IUncompressedFrame> {
  public:
    uncompressed_frame() { count_server(1); }
    ~uncompressed_frame() {
        std::free(buffer_);
        count_server(-1);
    }

    // Drops the old buffer before asking for the new one, so the two never coexist. Pointers
    // fetched earlier from get_Buffer or get_Plane into the old block are dead after this call,
    // even when it fails. Strides, size in pixels and the other layout fields keep their values.
    HRESULT AllocateBuffer(ULONG n) override {
        std::free(buffer_);
        buffer_ = nullptr;
        size_ = 0;
        // Cleared before the allocation, so a failed calloc leaves a frame with no buffer, size 0
        // and null planes instead of pointers into freed memory.
        for (auto& plane : planes_)
            plane = nullptr;
        // A request for 0 bytes still allocates one, so success gives a non-null buffer while
        // size_ records 0.
        auto* block = static_cast<BYTE*>(std::calloc(n ? n : 1, 1));
        if (!block)
            return E_OUTOFMEMORY;
        buffer_ = block;
        size_ = n;
        // Plane 0 starts at the buffer unless the filler says otherwise.
        planes_[0] = block;
        return S_OK;
    }
    // Hands out the frame's own pointer; the frame keeps ownership and frees it.
    HRESULT get_Buffer(BYTE** out) override { return get(buffer_, out); }
    HRESULT get_BufferSize(ULONG* out) override { return get(size_, out); }

    // Stores the pointer as given, null included, and takes no ownership. The next AllocateBuffer
    // overwrites it.
    HRESULT put_Plane(ULONG plane, BYTE* start) override {
        if (plane >= FRAME_PLANE_COUNT)
            return E_INVALIDARG;
        planes_[plane] = start;
        return S_OK;
    }
    HRESULT get_Plane(ULONG plane, BYTE** out) override {
        if (plane >= FRAME_PLANE_COUNT)
            return E_INVALIDARG;
        return get(planes_[plane], out);
    }
    HRESULT put_Stride(ULONG plane, LONG bytes) override {
        if (plane >= FRAME_PLANE_COUNT)
            return E_INVALIDARG;
        strides_[plane] = bytes;
        return S_OK;
    }
    // The index is checked before the out pointer, so a call with both wrong gets E_INVALIDARG,
    // not E_POINTER.
    HRESULT get_Stride(ULONG plane, LONG* out) override {
        if (plane >= FRAME_PLANE_COUNT)
            return E_INVALIDARG;
        return get(strides_[plane], out);
    }

    HRESULT put_ColorSpace(ULONG code) override { return put(color_space_, code); }
    HRESULT get_ColorSpace(ULONG* out) override { return get(color_space_, out); }
    HRESULT put_Width(ULONG pixels) override { return put(width_, pixels); }
    HRESULT get_Width(ULONG* out) override { return get(width_, out); }
    HRESULT put_Height(ULONG pixels) override { return put(height_, pixels); }
    HRESULT get_Height(ULONG* out) override { return get(height_, out); }
    HRESULT put_AspectRatioX(ULONG x) override { return put(aspect_x_, x); }
    HRESULT get_AspectRatioX(ULONG* out) override { return get(aspect_x_, out); }
    HRESULT put_AspectRatioY(ULONG y) override { return put(aspect_y_, y); }
    HRESULT get_AspectRatioY(ULONG* out) override { return get(aspect_y_, out); }
    HRESULT put_Mode(LONG mode) override { return put(mode_, mode); }
    HRESULT get_Mode(LONG* out) override { return get(mode_, out); }

  private:
    template <class T> static HRESULT get(T value, T* out) {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }
    // T is deduced from both arguments, so a setter's parameter must have exactly its field's
    // type.
    template <class T> static HRESULT put(T& field, T value) {
        field = value;
        return S_OK;
    }

    BYTE* buffer_ = nullptr;
    ULONG size_ = 0;
    BYTE* planes_[FRAME_PLANE_COUNT] = {};
    LONG strides_[FRAME_PLANE_COUNT] = {};
    ULONG color_space_ = 0;
    ULONG width_ = 0;
    ULONG height_ = 0;
    ULONG aspect_x_ = 0;
    ULONG aspect_y_ = 0;
    LONG mode_ = 0;
};

// Frames are plain memory and never part of an aggregate.
HRESULT create_frame_object(IUnknown* outer, REFIID iid, void** out) {
    // A non-null outer asks for aggregation and is refused before any frame is made.
    return outer ? CLASS_E_NOAGGREGATION : create_frame(iid, out);
}

} // namespace

HRESULT create_frame(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* frame = new (std::nothrow) uncompressed_frame;
    if (!frame)
        return E_OUTOFMEMORY;
    // A successful query gives the caller its own reference; the Release below gives up the
    // creating one. After a failed query nothing else holds the frame, so that same Release
    // disposes of it.
    HRESULT result = frame->QueryInterface(iid, out);
    frame->Release();
    return result;
}

HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The out pointer is already null here, so an unknown class leaves nothing stale behind.
    if (clsid != CLSID_UncompressedFrame)
        return CLASS_E_CLASSNOTAVAILABLE;
    return com::create_class_factory(create_frame_object, count_server, iid, out);
}

HRESULT can_unload_now() {
    return live_objects == 0 ? S_OK : S_FALSE;
}

} // namespace tolvex::frame
