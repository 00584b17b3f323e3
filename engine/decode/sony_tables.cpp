// Code of the ARW difference lengths, from fifteen zeros (17 bits follow) to the two-bit codes "10"
// and "11" (2 and 1 bits), in the order their windows appear.
#include "engine/decode/sony_tables.h"

namespace tolvex {

const uint16_t sony_arw_codes[18] = {0x0F11, 0x0F10, 0x0E0F, 0x0D0E, 0x0C0D, 0x0B0C, 0x0A0B, 0x090A, 0x0809,
                                     0x0708, 0x0607, 0x0506, 0x0405, 0x0304, 0x0303, 0x0300, 0x0202, 0x0201};

} // namespace tolvex
