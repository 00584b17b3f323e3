// The frame object and its class factory. A frame owns one zero-filled pixel buffer and records the layout the
// filler describes; it checks nothing about that layout, since only the filler knows what it wrote.
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/frame/frame_server.h"

namespace tolvex::frame {

namespace {

// Frames, class objects handed out, and server locks of this module.
std::atomic<long> live_objects{0};

class uncompressed_frame final : public IUncompressedFrame {
  public:
    uncompressed_frame() { ++live_objects; }
    ~uncompressed_frame() {
        std::free(buffer_);
        --live_objects;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IUncompressedFrame) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IUncompressedFrame*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT AllocateBuffer(ULONG n) override {
        std::free(buffer_);
        buffer_ = nullptr;
        size_ = 0;
        for (auto& plane : planes_)
            plane = nullptr;
        auto* block = static_cast<BYTE*>(std::calloc(n ? n : 1, 1));
        if (!block)
            return E_OUTOFMEMORY;
        buffer_ = block;
        size_ = n;
        // Plane 0 starts at the buffer unless the filler says otherwise.
        planes_[0] = block;
        return S_OK;
    }
    HRESULT get_Buffer(BYTE** out) override { return get(buffer_, out); }
    HRESULT get_BufferSize(ULONG* out) override { return get(size_, out); }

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
    template <class T> static HRESULT put(T& field, T value) {
        field = value;
        return S_OK;
    }

    std::atomic<ULONG> references_{1};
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

class frame_factory final : public IClassFactory {
  public:
    frame_factory() { ++live_objects; }
    ~frame_factory() { --live_objects; }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_frame(iid, out);
    }
    HRESULT LockServer(BOOL lock) override {
        live_objects += lock ? 1 : -1;
        return S_OK;
    }

  private:
    std::atomic<ULONG> references_{1};
};

} // namespace

HRESULT create_frame(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* frame = new (std::nothrow) uncompressed_frame;
    if (!frame)
        return E_OUTOFMEMORY;
    HRESULT result = frame->QueryInterface(iid, out);
    frame->Release();
    return result;
}

HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_UncompressedFrame)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) frame_factory;
    if (!factory)
        return E_OUTOFMEMORY;
    HRESULT result = factory->QueryInterface(iid, out);
    factory->Release();
    return result;
}

HRESULT can_unload_now() {
    return live_objects == 0 ? S_OK : S_FALSE;
}

} // namespace tolvex::frame
