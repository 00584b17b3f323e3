// The methods of ITolvex3. Each runs plain processor code and passes a failing code through report_error, so
// the host sees the component's own codes with their messages as error info.
#include "component/error_reporting.h"
#include "component/tolvex3_object.h"
#include "tolvex3/runtime.h"

namespace tolvex {

HRESULT CTolvex3::OpenFile(BSTR fileName) {
    HRESULT result = processor.open_and_identify(fileName, SysStringLen(fileName));
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3);
    result = processor.decode_and_prepare(&settings);
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3);
    return S_OK;
}

HRESULT CTolvex3::CloseFile() {
    processor.close_file();
    return S_OK;
}

// The settings document is not built yet: both directions answer E_NOTIMPL after checking their pointer.
HRESULT CTolvex3::ApplyXML(BSTR bsSettingXML, LONG) {
    return bsSettingXML ? E_NOTIMPL : E_POINTER;
}

HRESULT CTolvex3::GetXML(BSTR* bsSettingXML, LONG) {
    if (!bsSettingXML)
        return E_POINTER;
    *bsSettingXML = nullptr;
    return E_NOTIMPL;
}

// The main interface's metadata call is kept for hosts that call it; the directory list is ITolvex3Metadata's.
HRESULT CTolvex3::GetMetaData(BSTR*) {
    return S_OK;
}

// Preview rendering is not built yet, so no backup image can exist: every call finds nothing open.
HRESULT CTolvex3::GetPreviewImage(IUnknown**) {
    return CTolvexATLError::report_error(TOLVEX_E_FILE_NOT_OPENED, IID_ITolvex3);
}

HRESULT CTolvex3::GetThumbnailImage(IUnknown** piUncFrame) {
    if (!piUncFrame)
        return E_POINTER;
    *piUncFrame = nullptr;
    owned_buffer<uint8_t[]> bytes;
    int32_t size = 0;
    if (FAILED(processor.copy_thumbnail_bytes(&bytes, &size)))
        return E_FAIL;
    // Thumbnail delivery into a frame is not built yet; until it is, no thumbnail can be loaded.
    return TOLVEX_E_LOAD_THUMBNAIL;
}

// Hands out the reference the component holds for it (none is ever set), with one reference for the caller.
HRESULT CTolvex3::RenderImage(IUnknown** piUncFrame) {
    if (!piUncFrame)
        return E_POINTER;
    *piUncFrame = rendered_image_;
    if (rendered_image_)
        rendered_image_->AddRef();
    return S_OK;
}

// No additional parameter exists: any name is accepted and nothing changes.
HRESULT CTolvex3::SetAdditionalParam(BSTR, VARIANT) {
    return S_OK;
}

HRESULT CTolvex3::GetAdditionalParam(BSTR, VARIANT*) {
    return S_OK;
}

} // namespace tolvex
