// ITolvex3Metadata: identify a file far enough to list the directories its parsers entered, then answer by index.
// The list lives in the component, so it outlives the file, which is closed again at once.
#include <new>

#include "component/error_reporting.h"
#include "component/tolvex3_object.h"
#include "tolvex3/runtime.h"

namespace tolvex {

HRESULT CTolvex3::GetMetaData(BSTR fileName) {
    metadata_ifds.clear();
    HRESULT result = processor.open_and_identify(fileName, SysStringLen(fileName));
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3Metadata, processor.failure_description());
    if (!processor.file.is_open()) {
        processor.close_file();
        return E_FAIL;
    }
    const std::vector<ifd_record>& found = processor.file.ifd_records();
    if (found.empty()) {
        metadata_flags = 0;
        processor.close_file();
        return S_FALSE;
    }
    try {
        metadata_ifds = found;
        result = S_OK;
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    }
    processor.close_file();
    return result;
}

HRESULT CTolvex3::IFDCount(ULONG, ULONG* dwCount) {
    if (!dwCount)
        return E_POINTER;
    *dwCount = static_cast<ULONG>(metadata_ifds.size());
    return S_OK;
}

HRESULT CTolvex3::IFDTag(ULONG dwReserved, USHORT* dwTag) {
    if (!dwTag)
        return E_POINTER;
    *dwTag = 0xFFFF;
    if (dwReserved >= metadata_ifds.size())
        return E_INVALIDARG;
    *dwTag = metadata_ifds[dwReserved].tag;
    return S_OK;
}

HRESULT CTolvex3::IFDOffset(ULONG dwIndex, ULONG* dwOffset) {
    if (!dwOffset)
        return E_POINTER;
    *dwOffset = 0;
    if (dwIndex >= metadata_ifds.size())
        return E_INVALIDARG;
    *dwOffset = metadata_ifds[dwIndex].offset;
    return S_OK;
}

HRESULT CTolvex3::BaseOffset(ULONG dwIndex, ULONG* dwOffset) {
    if (!dwOffset)
        return E_POINTER;
    *dwOffset = 0;
    if (dwIndex >= metadata_ifds.size())
        return E_INVALIDARG;
    *dwOffset = metadata_ifds[dwIndex].base;
    return S_OK;
}

// "II": the flag word no operation sets, answered with S_FALSE until one does.
HRESULT CTolvex3::GetFlags(ULONG, ULONG* dwFlags) {
    if (!dwFlags)
        return E_POINTER;
    *dwFlags = 0x4949;
    if (metadata_flags == 0)
        return S_FALSE;
    *dwFlags = metadata_flags;
    return S_OK;
}

} // namespace tolvex
