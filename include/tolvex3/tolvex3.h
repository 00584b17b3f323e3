// The component's interfaces, identifiers and result codes: everything a host needs to drive Tolvex3.
// Create the object by ProgID "ZymTolvex3.Tolvex3" (or CLSID_Tolvex3) through the runtime of tolvex3/runtime.h.
#pragma once

#include "tolvex3/unknown.h"

inline constexpr CLSID CLSID_Tolvex3 = {0x230036C9, 0x246F, 0x444B, {0xBD, 0xEB, 0x83, 0xD9, 0x0E, 0x01, 0x49, 0x6A}};
inline constexpr IID IID_ITolvex3 = {0xA78A6FF4, 0x1CB2, 0x41C6, {0xBE, 0x03, 0xDD, 0x30, 0x25, 0x41, 0xDB, 0xF1}};
inline constexpr IID IID_ITolvex3Metadata = {
    0xCF0CC930, 0xD0DB, 0x493B, {0xA5, 0xDA, 0xA0, 0x6A, 0x7E, 0x2B, 0x67, 0x67}};
inline constexpr IID IID_ITolvex3Thumbnail = {
    0xD7CA53B0, 0x15F4, 0x4A93, {0x8D, 0xE6, 0x88, 0x3A, 0x86, 0x79, 0x49, 0xB4}};
// The outgoing event interface; it has no methods and nothing is ever fired on it.
inline constexpr IID DIID__ITolvex3Events = {
    0x433B846D, 0xEB45, 0x4E73, {0x87, 0xD1, 0x70, 0x38, 0x8B, 0x8D, 0x4E, 0x95}};
inline constexpr GUID LIBID_Tolvex3Lib = {0x821DB73E, 0xB4BD, 0x4243, {0x8D, 0x0C, 0x6A, 0x03, 0xDA, 0x43, 0xC3, 0x6A}};
inline constexpr GUID APPID_Tolvex3 = {0x79E21B87, 0xABF7, 0x4627, {0x9E, 0x1A, 0x07, 0xBA, 0x59, 0xAE, 0xDB, 0x01}};

// Result codes of the component; each carries a fixed message in the error info.
inline constexpr HRESULT TOLVEX_E_UNEXPECTED = static_cast<HRESULT>(0x80040301u);         // "Unexpected error"
inline constexpr HRESULT TOLVEX_E_OPEN_FILE = static_cast<HRESULT>(0x80040302u);          // "Open file error"
inline constexpr HRESULT TOLVEX_E_INTERNAL_EXCEPTION = static_cast<HRESULT>(0x80040303u); // identification failed
inline constexpr HRESULT TOLVEX_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x80040304u); // "Unsupported file format"
inline constexpr HRESULT TOLVEX_E_CANNOT_DECODE = static_cast<HRESULT>(0x80040305u);      // "Cannot decode file"
inline constexpr HRESULT TOLVEX_E_NO_THUMBNAIL = static_cast<HRESULT>(0x80040306u);       // "Image has no thumbnail"
inline constexpr HRESULT TOLVEX_E_UNSUPPORTED_THUMB = static_cast<HRESULT>(0x80040307u);  // "Unsupported thumb format"
inline constexpr HRESULT TOLVEX_E_READ_CURVE = static_cast<HRESULT>(0x80040308u);         // tone-curve read failure
inline constexpr HRESULT TOLVEX_E_CAMERA_WB = static_cast<HRESULT>(0x80040309u); // "Cannot use camera white balance"
inline constexpr HRESULT TOLVEX_E_MEMORY_OPERATION = static_cast<HRESULT>(0x8004030Au);    // decoder ran out of memory
inline constexpr HRESULT TOLVEX_E_FILE_NOT_OPENED = static_cast<HRESULT>(0x8004030Bu);     // "File not opened"
inline constexpr HRESULT TOLVEX_E_LOAD_THUMBNAIL = static_cast<HRESULT>(0x8004030Cu);      // "Cannot load thumbnail"
inline constexpr HRESULT TOLVEX_E_DECODE_THUMBNAIL = static_cast<HRESULT>(0x8004030Du);    // thumbnail not decodable
inline constexpr HRESULT TOLVEX_E_MEMORY_MANIPULATION = static_cast<HRESULT>(0x8004030Eu); // buffer copy failed

// The main interface (default, dual): open a file, exchange settings, previews and the thumbnail.
struct ITolvex3 : IDispatch {
    virtual HRESULT OpenFile(BSTR fileName) = 0;                                 // DISPID 1
    virtual HRESULT CloseFile() = 0;                                             // 3
    virtual HRESULT ApplyXML(BSTR bsSettingXML, LONG lMode) = 0;                 // 4
    virtual HRESULT GetXML(BSTR* bsSettingXML, LONG lMode) = 0;                  // 5
    virtual HRESULT GetMetaData(BSTR* bsMetaDataXML) = 0;                        // 6
    virtual HRESULT GetPreviewImage(IUnknown** piUncFrame) = 0;                  // 7
    virtual HRESULT GetThumbnailImage(IUnknown** piUncFrame) = 0;                // 8
    virtual HRESULT RenderImage(IUnknown** piUncFrame) = 0;                      // 9
    virtual HRESULT SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) = 0;  // 100
    virtual HRESULT GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) = 0; // 101

  protected:
    ~ITolvex3() = default;
};

// The directory list of a file, for hosts that read EXIF and maker data themselves (dual).
struct ITolvex3Metadata : IDispatch {
    virtual HRESULT GetMetaData(BSTR fileName) = 0;                 // DISPID 1
    virtual HRESULT IFDCount(ULONG dwReserved, ULONG* dwCount) = 0; // 2
    virtual HRESULT IFDTag(ULONG dwReserved, USHORT* dwTag) = 0;    // 3: dwReserved is the index
    virtual HRESULT IFDOffset(ULONG dwIndex, ULONG* dwOffset) = 0;  // 4
    virtual HRESULT BaseOffset(ULONG dwIndex, ULONG* dwOffset) = 0; // 5
    virtual HRESULT GetFlags(ULONG dwReserved, ULONG* dwFlags) = 0; // 6

  protected:
    ~ITolvex3Metadata() = default;
};

// Opens a file, delivers its embedded thumbnail and closes it again, in one call (dual).
struct ITolvex3Thumbnail : IDispatch {
    virtual HRESULT LoadThumbnail(BSTR fileName, IUnknown** piUncFrame) = 0; // DISPID 1

  protected:
    ~ITolvex3Thumbnail() = default;
};
