// The frame component: every value a filler sets is what the host reads back, the buffer is zero-filled
// writable memory of the size asked for, and frames come from the runtime like any registered class.
#include <gtest/gtest.h>

#include "platform/frame/frame_server.h"
#include "tests/support/com_host.h"
#include "tests/support/frame_host.h"

namespace tolvex::frame {
namespace {

// Runs frames along two routes: straight from create_frame for the value and buffer tests, and
// through the class factory or CoCreateInstance for the server tests. The server tests watch
// can_unload_now, whose answer depends on factories, frames and locks held anywhere in the
// process. It therefore has to be S_OK before and after them, and a reference left over from one
// test would upset the next. The helper uses EXPECT, not ASSERT, because a function that returns a
// value cannot contain a fatal assertion.
tolvex3::com_ptr<IUncompressedFrame> new_frame() {
    tolvex3::com_ptr<IUncompressedFrame> frame;
    EXPECT_EQ(create_frame(IID_IUncompressedFrame, frame.put_void()), S_OK);
    return frame;
}

TEST(Frame, KeepsEveryValueOfItsLayout) {
    auto frame = new_frame();
    frame->put_ColorSpace(FRAME_COLORSPACE_BGRA32_BOTTOM_UP);
    frame->put_Width(640);
    frame->put_Height(480);
    frame->put_AspectRatioX(640);
    frame->put_AspectRatioY(480);
    frame->put_Mode(0);
    // Four bytes per pixel make the row 640 * 4 = 2560 bytes, the number read back below.
    frame->put_Stride(0, 640 * 4);
    ULONG color_space = 0, width = 0, height = 0, x = 0, y = 0;
    LONG mode = -1, stride = 0;
    frame->get_ColorSpace(&color_space);
    frame->get_Width(&width);
    frame->get_Height(&height);
    frame->get_AspectRatioX(&x);
    frame->get_AspectRatioY(&y);
    frame->get_Mode(&mode);
    frame->get_Stride(0, &stride);
    // Compared with a literal, not with the constant put in above, so a changed value of the
    // constant would fail here.
    EXPECT_EQ(color_space, 0x80000040u);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(x, 640u);
    EXPECT_EQ(y, 480u);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(stride, 2560);
    // FRAME_PLANE_COUNT is one past the last plane index, the smallest index that has to be
    // refused.
    EXPECT_EQ(frame->put_Stride(FRAME_PLANE_COUNT, 1), E_INVALIDARG);
    EXPECT_EQ(frame->put_Plane(FRAME_PLANE_COUNT, nullptr), E_INVALIDARG);
    EXPECT_EQ(frame->get_Width(nullptr), E_POINTER);
}

TEST(Frame, AllocatesZeroFilledBuffersAndStartsPlaneZeroThere) {
    auto frame = new_frame();
    // Start values that are neither null nor zero show that both getters really write their answer
    // when nothing has been allocated.
    BYTE* buffer = reinterpret_cast<BYTE*>(1);
    ULONG size = 7;
    frame->get_Buffer(&buffer);
    frame->get_BufferSize(&size);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);

    // 3 * 2 * 3 is 18 bytes. The size is asserted before the loop, since the loop reads as far as
    // the reported size.
    ASSERT_EQ(frame->AllocateBuffer(3 * 2 * 3), S_OK);
    frame->get_Buffer(&buffer);
    frame->get_BufferSize(&size);
    ASSERT_EQ(size, 18u);
    for (ULONG i = 0; i < size; ++i)
        EXPECT_EQ(buffer[i], 0);
    // Index 17 is the last of the 18 bytes, so the write reaches the very end of the buffer.
    buffer[17] = 0xAB;
    BYTE* plane = nullptr;
    frame->get_Plane(0, &plane);
    EXPECT_EQ(plane, buffer);
    // Moves plane zero off the start of the buffer, so that the next allocation has something to
    // put back.
    frame->put_Plane(0, buffer + 4);
    frame->get_Plane(0, &plane);
    EXPECT_EQ(plane, buffer + 4);

    // A new allocation replaces the old buffer and plane.
    ASSERT_EQ(frame->AllocateBuffer(4), S_OK);
    frame->get_BufferSize(&size);
    frame->get_Buffer(&buffer);
    frame->get_Plane(0, &plane);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(plane, buffer);
}

TEST(FrameServer, CountsWhatKeepsItLoadedAndRefusesAggregation) {
    EXPECT_EQ(can_unload_now(), S_OK);
    tolvex3::com_ptr<IClassFactory> factory;
    ASSERT_EQ(get_class_object(CLSID_UncompressedFrame, IID_IClassFactory, factory.put_void()), S_OK);
    // The factory alone, with no frame made yet, is enough to keep the server loaded.
    EXPECT_EQ(can_unload_now(), S_FALSE);
    void* out = nullptr;
    // An interface id serves here as a class id the server does not offer.
    EXPECT_EQ(get_class_object(IID_IUnknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    tolvex3::com_ptr<IUncompressedFrame> frame;
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.get()), IID_IUnknown, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUncompressedFrame, frame.put_void()), S_OK);
    // The lock is taken before both references go, so the S_FALSE below can come only from the
    // lock.
    factory->LockServer(1);
    factory.reset();
    frame.reset();
    EXPECT_EQ(can_unload_now(), S_FALSE);
    // The first factory is gone, so a second one undoes the lock: the lock belongs to the server,
    // not to the factory that took it.
    tolvex3::com_ptr<IClassFactory> again;
    get_class_object(CLSID_UncompressedFrame, IID_IClassFactory, again.put_void());
    again->LockServer(0);
    again.reset();
    EXPECT_EQ(can_unload_now(), S_OK);
}

TEST(FrameServer, IsCreatedThroughTheRuntimeWithEveryServerContext) {
    test::apartment apartment;
    test::temporary_registry registry;
    ASSERT_EQ(TolvexRegisterServer(test::frame_library_path().c_str()), S_OK);
    CLSID by_name{};
    ASSERT_EQ(CLSIDFromProgID(u"Tolvex3.UncompressedFrame", &by_name), S_OK);
    EXPECT_EQ(by_name, CLSID_UncompressedFrame);

    tolvex3::com_ptr<IUncompressedFrame> frame;
    ASSERT_EQ(CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame,
                               frame.put_void()),
              S_OK);
    ASSERT_EQ(frame->AllocateBuffer(12), S_OK);
    frame.reset();

    // A host may serve frames itself, ahead of the registry.
    {
        // Lives only in this block. The S_FALSE comes before any frame is created, and the S_OK
        // after the block needs this object to be gone.
        test::in_process_frames own;
        EXPECT_EQ(can_unload_now(), S_FALSE);
        ASSERT_EQ(CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame,
                                   frame.put_void()),
                  S_OK);
        frame.reset();
    }
    EXPECT_EQ(can_unload_now(), S_OK);
    EXPECT_EQ(TolvexUnregisterServer(test::frame_library_path().c_str()), S_OK);
}

} // namespace
} // namespace tolvex::frame
