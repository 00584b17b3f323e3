// The frame in which pixels reach the host: a buffer with its layout (colour space, size, strides, aspect).
// The component creates one per delivery by CLSID_UncompressedFrame and hands it over with one reference.
#pragma once

#include "tolvex3/unknown.h"

inline constexpr CLSID CLSID_UncompressedFrame = {
    0xA474B1B4, 0x67C3, 0x4AE0, {0x93, 0xF3, 0x6F, 0x1D, 0xB4, 0x90, 0x7A, 0xAD}};
inline constexpr IID IID_IUncompressedFrame = {
    0x52E1E6AB, 0x2145, 0x4193, {0x8D, 0xDE, 0x48, 0x6B, 0xAD, 0x4D, 0x60, 0xFD}};

// Colour-space codes the component writes.
inline constexpr ULONG FRAME_COLORSPACE_BGR24 = 512;                    // blue, green, red; top row first
inline constexpr ULONG FRAME_COLORSPACE_BGRA32 = 64;                    // blue, green, red, alpha; top row first
inline constexpr ULONG FRAME_COLORSPACE_BGRA32_BOTTOM_UP = 0x80000040u; // as 64, bottom row first

// Planes a frame can describe; plane 0 is the only one the component uses.
inline constexpr ULONG FRAME_PLANE_COUNT = 4;

struct IUncompressedFrame : IUnknown {
    // Replaces the pixel buffer by a zero-filled one of n bytes; E_OUTOFMEMORY when it cannot be had.
    virtual HRESULT AllocateBuffer(ULONG n) = 0;
    virtual HRESULT get_Buffer(BYTE** buffer) = 0;
    virtual HRESULT get_BufferSize(ULONG* size) = 0;
    virtual HRESULT put_Plane(ULONG plane, BYTE* start) = 0;
    virtual HRESULT get_Plane(ULONG plane, BYTE** start) = 0;
    virtual HRESULT put_Stride(ULONG plane, LONG bytes_per_row) = 0;
    virtual HRESULT get_Stride(ULONG plane, LONG* bytes_per_row) = 0;
    virtual HRESULT put_ColorSpace(ULONG code) = 0;
    virtual HRESULT get_ColorSpace(ULONG* code) = 0;
    virtual HRESULT put_Width(ULONG pixels) = 0;
    virtual HRESULT get_Width(ULONG* pixels) = 0;
    virtual HRESULT put_Height(ULONG pixels) = 0;
    virtual HRESULT get_Height(ULONG* pixels) = 0;
    virtual HRESULT put_AspectRatioX(ULONG x) = 0;
    virtual HRESULT get_AspectRatioX(ULONG* x) = 0;
    virtual HRESULT put_AspectRatioY(ULONG y) = 0;
    virtual HRESULT get_AspectRatioY(ULONG* y) = 0;
    virtual HRESULT put_Mode(LONG mode) = 0;
    virtual HRESULT get_Mode(LONG* mode) = 0;

  protected:
    ~IUncompressedFrame() = default;
};
