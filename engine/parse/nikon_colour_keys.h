// The two substitution tables that key the encrypted colour block of Nikon maker notes: the first is
// indexed by the camera's serial number, the second by the XOR of the block's leading bytes.
#pragma once

#include <cstdint>

namespace tolvex {

extern const uint8_t nikon_serial_keys[256];
extern const uint8_t nikon_count_keys[256];

} // namespace tolvex
