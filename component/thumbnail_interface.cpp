// ITolvex3Thumbnail: open, deliver the embedded thumbnail, close, in one call. It shares the processor with
// OpenFile, so whatever was open before is closed afterwards.
#include "component/error_reporting.h"
#include "component/tolvex3_object.h"
#include "tolvex3/runtime.h"

namespace tolvex {

HRESULT CTolvex3::LoadThumbnail(BSTR fileName, IUnknown** piUncFrame) {
    if (!piUncFrame)
        return E_POINTER;
    HRESULT result = processor.open_and_identify(fileName, SysStringLen(fileName));
    if (FAILED(result))
        return CTolvexATLError::report_error(result, IID_ITolvex3Thumbnail, processor.failure_description());
    result = GetThumbnailImage(piUncFrame);
    processor.close_file();
    return result;
}

} // namespace tolvex
