// For tests of what a delivery does when the host's frame misbehaves: while one of these is alive the test
// process serves frames whose buffer cannot be allocated, or whose buffer is not the size asked for.
// Needs an apartment and a link to tolvex_platform_frame and tolvex_platform_com.
#pragma once

#include "platform/com/object.h"
#include "platform/frame/frame_server.h"
#include "tolvex3/com_ptr.h"

namespace tolvex::test {

// The first fault refuses the allocation before the real frame hears of it; the second lets it
// succeed with four bytes too many.
enum class frame_fault { allocation_fails, buffer_four_bytes_longer };

// Registers its own class object for CLSID_UncompressedFrame, so frames created through COM in
// this process come wrapped. The fault is shared by the whole process, so keep one instance alive
// at a time: a second would change the fault for the frames of both.
class faulty_frames {
  public:
    // The fault is set before the class object is registered, so a frame can't be served under an
    // old setting. COM holds its own reference to the factory until it is revoked, which lets the
    // local pointer go.
    explicit faulty_frames(frame_fault fault) {
        fault_in_use() = fault;
        tolvex3::com_ptr<IClassFactory> factory;
        com::create_class_factory(
            create, [](int) {}, IID_IClassFactory, factory.put_void());
        CoRegisterClassObject(CLSID_UncompressedFrame, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &cookie_);
    }
    // Revoking stops new wrapped frames. Those already handed out live on by their own reference
    // count and still read the fault.
    ~faulty_frames() { CoRevokeClassObject(cookie_); }
    faulty_frames(const faulty_frames&) = delete;
    faulty_frames& operator=(const faulty_frames&) = delete;

  private:
    // A real frame behind every operation but the faulty one.
    class faulty_frame final : public com::reference_counted<faulty_frame, IUncompressedFrame, IID_IUncompressedFrame> {
      public:
        // Takes over the reference create() obtained, so the real frame is released with its
        // wrapper.
        explicit faulty_frame(IUncompressedFrame* real) : real_(tolvex3::com_ptr<IUncompressedFrame>::adopt(real)) {}
        // The fault is looked up at each call, not when the frame is created. Under the second
        // fault a request for 100 bytes asks the real frame for 104.
        HRESULT AllocateBuffer(ULONG n) override {
            if (fault_in_use() == frame_fault::allocation_fails)
                return E_OUTOFMEMORY;
            return real_->AllocateBuffer(n + 4);
        }
        // From here on calls pass straight through, so the buffer and size a caller sees are the
        // real frame's own answers.
        HRESULT get_Buffer(BYTE** b) override { return real_->get_Buffer(b); }
        HRESULT get_BufferSize(ULONG* s) override { return real_->get_BufferSize(s); }
        HRESULT put_Plane(ULONG p, BYTE* s) override { return real_->put_Plane(p, s); }
        HRESULT get_Plane(ULONG p, BYTE** s) override { return real_->get_Plane(p, s); }
        HRESULT put_Stride(ULONG p, LONG b) override { return real_->put_Stride(p, b); }
        HRESULT get_Stride(ULONG p, LONG* b) override { return real_->get_Stride(p, b); }
        HRESULT put_ColorSpace(ULONG c) override { return real_->put_ColorSpace(c); }
        HRESULT get_ColorSpace(ULONG* c) override { return real_->get_ColorSpace(c); }
        HRESULT put_Width(ULONG w) override { return real_->put_Width(w); }
        HRESULT get_Width(ULONG* w) override { return real_->get_Width(w); }
        HRESULT put_Height(ULONG h) override { return real_->put_Height(h); }
        HRESULT get_Height(ULONG* h) override { return real_->get_Height(h); }
        HRESULT put_AspectRatioX(ULONG x) override { return real_->put_AspectRatioX(x); }
        HRESULT get_AspectRatioX(ULONG* x) override { return real_->get_AspectRatioX(x); }
        HRESULT put_AspectRatioY(ULONG y) override { return real_->put_AspectRatioY(y); }
        HRESULT get_AspectRatioY(ULONG* y) override { return real_->get_AspectRatioY(y); }
        HRESULT put_Mode(LONG m) override { return real_->put_Mode(m); }
        HRESULT get_Mode(LONG* m) override { return real_->get_Mode(m); }

      private:
        tolvex3::com_ptr<IUncompressedFrame> real_;
    };

    // A function-local static gives this header one variable across all translation units. It has
    // to be static because create() is a plain function with no instance to ask.
    static frame_fault& fault_in_use() {
        static frame_fault fault = frame_fault::allocation_fails;
        return fault;
    }
    static HRESULT create(IUnknown* outer, REFIID iid, void** out) {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUncompressedFrame* real = nullptr;
        // Calls the frame library directly: asking COM for the class would lead back to this
        // factory.
        HRESULT result = tolvex::frame::create_frame(IID_IUncompressedFrame, reinterpret_cast<void**>(&real));
        if (FAILED(result))
            return result;
        auto* wrapper = new faulty_frame(real);
        result = wrapper->QueryInterface(iid, out);
        // Drops the creator's reference. After a successful query the caller's own keeps the
        // wrapper alive; after a failed one this destroys the wrapper along with the real frame.
        wrapper->Release();
        return result;
    }

    DWORD cookie_ = 0;
};

} // namespace tolvex::test
