// Small files of the containers that identification tells apart by their first bytes, each holding
// just what its reader and the camera's rules look at: for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// "ARECOYK" at 25, the date reversed at 33, multipliers 100, 200, 300, 400 at 60 (big-endian).
std::vector<uint8_t> contax_file();
// mark ("qktk" or "qktn") and a 480 x 640 frame record at 544.
std::vector<uint8_t> quicktake_file(const char* mark);
// The tagged Nokia header: NOKIA N95 with a second name, data at 512, 2592 x 1968 stored.
std::vector<uint8_t> nokia_tagged_file();
// "NOKIARAW" with its record at 300: 640 x 480 samples ending at 401000.
std::vector<uint8_t> nokia_raw_file();
// An ARRI header for a 2880 x 1620 ALEXA frame.
std::vector<uint8_t> arri_file();
// A RED header chunk (4096 x 2160), one frame, the end mark, and no tail record.
std::vector<uint8_t> red_file();
// A Rollei text header: thumbnail at 512 (80 x 60), 1316 x 1034 stored.
std::vector<uint8_t> rollei_file();
// A Sinar IA directory with META and RAW0 entries naming a "Sinar eMotion 75", 4992 x 6668 stored.
std::vector<uint8_t> sinar_ia_file();
// A CIFF file with one heap: the names record (Canon EOS D30) and the sensor-size record (2224 x 1456).
std::vector<uint8_t> ciff_file();
// A SMaL file of the given version (6 or 9 name a decoder) holding a width x height frame, 4096 bytes long.
std::vector<uint8_t> smal_file(uint8_t version, uint16_t width = 640, uint16_t height = 480);
// A RIFF file holding only a JUNK chunk.
std::vector<uint8_t> riff_file();
// An X3F file of a SIGMA DP1: one 2688 x 1792 image section in format 30, names, rotation 270.
std::vector<uint8_t> x3f_dp1_file();

} // namespace tolvex::test
