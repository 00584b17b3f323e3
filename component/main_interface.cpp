// The methods of ITolvex3. Each runs plain processor code and passes a failing code through report_error, so
// the host sees the component's own codes with their messages as error info.
#include "component/error_reporting.h"
#include "component/host_frame.h"
#include "component/tolvex3_object.h"
#include "tolvex3/runtime.h"
#include "tolvex3/uncompressed_frame.h"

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

// The main interface's metadata call is kept for hosts that call it; the directory list is ITolvex3Metadata's.
HRESULT CTolvex3::GetMetaData(BSTR*) {
    return S_OK;
}

// The preview's bytes are written straight into the frame's buffer: the frame is created once the stages have
// run, exactly where a copy from a separate buffer would be made.
HRESULT CTolvex3::GetPreviewImage(IUnknown** piUncFrame) {
    int32_t columns = 0, rows = 0;
    HRESULT result = processor.run_preview_stages(settings, &columns, &rows);
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3);
    const uint64_t size = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows) * 3;
    host_frame created;
    result = create_host_frame(FRAME_COLORSPACE_BGR24, static_cast<uint64_t>(columns), static_cast<uint64_t>(rows),
                               static_cast<uint64_t>(columns) * 3, created);
    if (FAILED(result))
        return result;
    IUncompressedFrame* frame = created.frame;
    BYTE* buffer = created.buffer;
    if (!buffer || created.size < size) {
        frame->Release();
        return TOLVEX_E_MEMORY_MANIPULATION;
    }
    processor.write_preview(buffer);
    if (!piUncFrame) {
        frame->Release();
        return E_POINTER;
    }
    // The reference from creation becomes the caller's.
    *piUncFrame = frame;
    return S_OK;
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
// "Threads" (any case) with an integer from 0 to 4096 sets how many threads the next opens and previews may use
// (0: one for every processor, the default); every other name or value changes nothing. Results are the same
// for every count.
HRESULT CTolvex3::SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) {
    static const char16_t threads_name[] = u"threads";
    const UINT length = SysStringLen(ParamName);
    bool named = ParamName && length == 7;
    for (UINT i = 0; named && i < length; ++i) {
        const char16_t c = ParamName[i];
        named = (c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c) == threads_name[i];
    }
    int64_t value = -1;
    switch (ParamValue.vt) {
    case VT_I2:
        value = ParamValue.iVal;
        break;
    case VT_I4:
        value = ParamValue.lVal;
        break;
    case VT_INT:
        value = ParamValue.intVal;
        break;
    case VT_UI4:
        value = ParamValue.ulVal;
        break;
    case VT_UINT:
        value = ParamValue.uintVal;
        break;
    default:
        break;
    }
    if (named && value >= 0 && value <= 4096)
        processor.file.set_threads(static_cast<unsigned>(value));
    return S_OK;
}

HRESULT CTolvex3::GetAdditionalParam(BSTR, VARIANT*) {
    return S_OK;
}

} // namespace tolvex
