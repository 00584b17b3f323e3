// Test helper: writes a file and opens it through the processor the way OpenFile does, identification
// first, then the decode and preparation step.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "component/processor.h"
#include "settings/raw_settings.h"

namespace tolvex::test {

inline HRESULT open_written_file(CRawProcessor& p, CRawSettings& settings, const std::string& path,
                                 const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::u16string wide(path.begin(), path.end());
    HRESULT identified = p.open_and_identify(wide.data(), wide.size());
    return FAILED(identified) ? identified : p.decode_and_prepare(&settings);
}

} // namespace tolvex::test
