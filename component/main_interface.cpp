// The methods of ITolvex3. Each runs plain processor code and passes a failing code through report_error, so
// the host sees the component's own codes with their messages as error info.
#include <string_view>

#include "component/error_reporting.h"
#include "component/host_frame.h"
#include "component/tolvex3_object.h"
#include "tolvex3/runtime.h"
#include "tolvex3/uncompressed_frame.h"

namespace tolvex {

HRESULT CTolvex3::OpenFile(BSTR fileName) {
    HRESULT result = processor.open_and_identify(fileName, SysStringLen(fileName));
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3, processor.failure_description());
    result = processor.decode_and_prepare(&settings);
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3, processor.failure_description());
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
        return CTolvexATLError::report_error(result, IID_ITolvex3, processor.failure_description());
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
namespace {

// Whether name is the lower-case ASCII word, in any case.
bool parameter_named(BSTR name, std::u16string_view word) {
    if (!name || SysStringLen(name) != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char16_t c = name[i];
        if ((c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c) != word[i])
            return false;
    }
    return true;
}

} // namespace

// Two parameters change how the work is done, never its results; every other name or value changes nothing.
// "Threads" (any case), an integer from 0 to 4096: how many threads the next opens and previews may use (0: one
// for every processor, the default). "ReuseBuffers", an integer: non-zero keeps, on the calling thread, the last
// large buffer of one file for the next one, for hosts that open file after file (0, the default, does not).
HRESULT CTolvex3::SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) {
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
    if (parameter_named(ParamName, u"threads") && value >= 0 && value <= 4096)
        processor.file.set_threads(static_cast<unsigned>(value));
    else if (parameter_named(ParamName, u"reusebuffers") && value >= 0)
        processor.file.set_reuse_buffers(value != 0);
    return S_OK;
}

// Two names answer what a host that shows pictures of damaged files wants to say about them: "DataPresent",
// the share of the open file's raw data that the file held (1 when complete), and "ThumbnailDataPresent", the
// share of the last delivered thumbnail's picture. Both as VT_R8; every other name leaves the value alone.
HRESULT CTolvex3::GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) {
    if (!ParamValue || !ParamName)
        return S_OK;
    const std::u16string_view name(ParamName, SysStringLen(ParamName));
    double share;
    if (name == u"DataPresent")
        share = processor.file.data_present();
    else if (name == u"ThumbnailDataPresent")
        share = thumbnail_present;
    else
        return S_OK;
    VariantClear(ParamValue);
    ParamValue->vt = VT_R8;
    ParamValue->dblVal = share;
    return S_OK;
}

} // namespace tolvex
