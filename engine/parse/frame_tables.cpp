// Frames of cameras whose files need only a size, margins and a sample layout: Canon compacts writing
// packed samples, and the CASIO and similar compacts whose files carry no description at all.
#include "engine/parse/camera_tables.h"

namespace tolvex {

// model, height, width, raw_height, raw_width, top, left, cfa, decoder_flags
const powershot_frame_row powershot_frame_table[powershot_frame_count] = {
    {"PowerShot SD300", 1752, 2344, 1766, 2400, 12, 12, 0, 0},
    {"PowerShot A460", 1960, 2616, 1968, 2664, 4, 4, 0, 0},
    {"PowerShot A530", 1984, 2620, 1992, 2672, 6, 10, 0, 0},
    {"PowerShot A610", 1960, 2616, 1968, 2672, 8, 12, 0, 0},
    {"PowerShot A620", 2328, 3112, 2340, 3152, 12, 36, 0, 0},
    {"PowerShot A470", 2328, 3096, 2346, 3152, 6, 12, 0, 0},
    {"PowerShot A720 IS", 2472, 3298, 2480, 3336, 5, 6, 0, 0},
    {"PowerShot A630", 2472, 3288, 2484, 3344, 6, 12, 0, 0},
    {"PowerShot A640", 2760, 3672, 2772, 3736, 6, 12, 0, 0},
    {"PowerShot A650", 3024, 4032, 3048, 4104, 12, 48, 0, 0},
    {"PowerShot S3 IS", 2128, 2840, 2136, 2888, 8, 44, 0, 0},
    {"PowerShot SX110 IS", 2760, 3684, 2772, 3720, 12, 6, 0, 40},
    {"PowerShot SX120 IS", 2742, 3664, 2778, 3728, 18, 16, 0x49494949, 40},
    {"PowerShot SX20 IS", 3024, 4032, 3048, 4080, 12, 24, 0, 40},
    {"PowerShot SX220 HS", 3043, 4072, 3060, 4168, 16, 92, 0, 8},
    {"PowerShot SX30 IS", 3254, 4366, 3276, 4464, 10, 25, 0x16161616, 40},
};

// model, size_key, height, width, raw_height, raw_width, left, raw_data_offset, white, cfa, decoder_flags,
// bits, orientation, decoder
const camera_frame_row camera_frame_table[camera_frame_count] = {
    {"PC-CAM 600", 0, 768, 1024, 0, 0, 0, 1024, 0, 0x49494949, 0, 0, 0, decoder_id::decode_eight_bit},
    {"QV-2000UX", 0, 1208, 1632, 0, 0, 0, 3264, 0, 0, 0, 0, 0, decoder_id::decode_eight_bit},
    {nullptr, 3217760, 1546, 2070, 0, 2080, 0, 0, 0, 0, 0, 0, 0, decoder_id::decode_eight_bit},
    {"QV-4000", 0, 1700, 2260, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, decoder_id::decode_unpacked},
    {"QV-5700", 0, 1924, 2576, 0, 3232, 0, 0, 0, 0, 0, 10, 0, decoder_id::none},
    {"QV-R41", 0, 1720, 2312, 0, 3520, 2, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"QV-R51", 0, 1926, 2580, 0, 3904, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"EX-S20", 0, 1208, 1620, 0, 2432, 0, 0, 0, 0, 0, 0, 3, decoder_id::none},
    {"EX-S100", 0, 1544, 2058, 0, 3136, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"EX-Z50", 0, 1931, 2570, 0, 3904, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"EX-Z500", 0, 1937, 2577, 0, 3904, 0, 0, 0, 0x16161616, 0, 0, 0, decoder_id::none},
    {"EX-Z55", 0, 1960, 2570, 0, 3904, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"EX-Z60", 0, 2145, 2833, 0, 3584, 0, 0, 0, 0x16161616, 0, 10, 0, decoder_id::none},
    {"EX-Z75", 0, 2321, 3089, 0, 4672, 0, 0, 0xFFF, 0, 0, 0, 0, decoder_id::none},
    {"EX-Z750", 0, 2319, 3087, 0, 4672, 0, 0, 0xFFF, 0, 0, 0, 0, decoder_id::none},
    {"EX-Z850", 0, 2468, 3279, 0, 4928, 0, 0, 0xFFF, 0, 0, 0, 0, decoder_id::none},
    {"EX-Z8", 0, 2467, 3281, 2502, 4992, 0, 0, 0xFFF, 0, 0, 0, 0, decoder_id::none},
    {nullptr, 15499264, 2752, 3672, 0, 5632, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"EX-ZR100", 0, 3044, 4072, 0, 4096, 0, 0, 0, 0, 80, 0, 0, decoder_id::none},
    {"EX-P505", 0, 1928, 2568, 0, 3852, 0, 0, 0xFFF, 0, 0, 0, 0, decoder_id::none},
    {nullptr, 9313536, 2142, 2844, 0, 4288, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
    {"EX-P700", 0, 2318, 3082, 0, 4672, 0, 0, 0, 0, 0, 0, 0, decoder_id::none},
};

} // namespace tolvex
