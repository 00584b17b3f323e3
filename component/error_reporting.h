// The component's result codes and their messages, and the one routine every failing method passes its code
// through before returning, which publishes the message as the thread's error info.
#pragma once

#include "tolvex3/types.h"

namespace tolvex {

class CTolvexATLError {
  public:
    // Codes of other facilities, and those at or below 0x80040300, pass unchanged with no error info.
    // 0x80040302 ... 0x8004030D keep their code; every other code is reported as 0x80040301 "Unexpected error".
    // The error info names the calling interface iid and the class's ProgID as its source; its description is
    // the code's message, or description when one is given (a cause that says more than the code).
    static HRESULT report_error(HRESULT code, REFIID iid, const char* description = nullptr);
    // The message of the code whose low byte is given (1 ... 14); "Unexpected error" for any other byte.
    static const char* error_message_text(unsigned low_byte);
};

} // namespace tolvex
