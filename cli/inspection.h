// The processor driven inside the command, for what the component's interfaces do not show: the engine's
// fields after identification or after the decoder, the decoder's samples, the backup, the stored thumbnail.
#pragma once

#include <memory>
#include <string>

#include "component/processor.h"
#include "engine/core/engine.h"

namespace tolvex::cli {

struct inspection {
    CRawProcessor processor;
    // The result of the processor's open_and_identify.
    HRESULT identified = E_FAIL;
    // When identification failed the processor keeps nothing: this engine ran identification alone, so that
    // what it left can still be shown. Null when the file could not even be opened.
    std::unique_ptr<c_tolvex_core> leftover;

    // The engine to show: the processor's, or the leftover one; null when neither exists.
    c_tolvex_core* engine() const { return processor.engine ? processor.engine.get() : leftover.get(); }
};

// Opens path (UTF-8) as the first half of OpenFile does and returns that result, also kept in out.identified.
HRESULT inspect_file(const std::string& path, inspection& out);

} // namespace tolvex::cli
