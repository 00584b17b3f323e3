// The result-code table and report_error. The table is the system's own wording: hosts show these texts to users.
// Codes outside the component's own range are folded into "Unexpected error" so a host sees only known codes.
#include "component/error_reporting.h"

#include "component/registration/registration.h"
#include "platform/com/text.h"
#include "tolvex3/runtime.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {

namespace {

const char* const messages[] = {
    "Unexpected error",                // 0x301
    "Open file error",                 // 0x302
    "Tolvex3 internal exception",      // 0x303
    "Unsupported file format",         // 0x304
    "Cannot decode file",              // 0x305
    "Image has no thumbnail",          // 0x306
    "Unsupported thumb format",        // 0x307
    "Error reading NEF curve",         // 0x308
    "Cannot use camera white balance", // 0x309
    "Internal memory operation error", // 0x30A
    "File not opened",                 // 0x30B
    "Cannot load thumbnail",           // 0x30C
    "Cannot decode thumbnail image",   // 0x30D
    "Memory manipulation error",       // 0x30E
};

void publish_error_info(const char* message, REFIID iid) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    create->SetGUID(iid);
    if (auto source = com::utf16_from_utf8(tolvex3_prog_id))
        create->SetSource(source->data());
    if (auto description = com::utf16_from_utf8(message))
        create->SetDescription(description->data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

} // namespace

const char* CTolvexATLError::error_message_text(unsigned low_byte) {
    if (low_byte < 1 || low_byte > sizeof messages / sizeof messages[0])
        return messages[0];
    return messages[low_byte - 1];
}

HRESULT CTolvexATLError::report_error(HRESULT code, REFIID iid, const char* description) {
    uint32_t value = static_cast<uint32_t>(code);
    if (value <= 0x80040300u || !(value & 0x40000u))
        return code;
    if (value < 0x80040302u || value > 0x8004030Du) {
        value = 0x80040301u;
        description = nullptr;
    }
    publish_error_info(description ? description : error_message_text(value & 0xFF), iid);
    return static_cast<HRESULT>(value);
}

} // namespace tolvex
