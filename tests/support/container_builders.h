// Writers for maker containers the tests and fuzz seeds need: X3F directories with their sections,
// Phase One headers and Phantom Cine headers. Each writes what the readers look for, nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvex::test {

// X3F section types.
constexpr uint32_t x3f_image = 0x47414D49, x3f_image2 = 0x32414D49, x3f_camf = 0x464D4143, x3f_properties = 0x504F5250;

struct x3f_section {
    uint32_t type;
    std::vector<uint8_t> body; // what follows the section's 4-byte mark
};

// "FOVb" header with the rotation at offset 36, the sections in order (the first at offset 64),
// the "SECd" directory after them and its offset in the last four bytes.
std::vector<uint8_t> x3f_file(const std::vector<x3f_section>& sections, uint32_t rotation = 0);
// Body of an image section: format, width, height; data starts 28 bytes into the section.
std::vector<uint8_t> x3f_image_body(uint32_t format, uint32_t wide, uint32_t high, const std::vector<uint8_t>& data);
// Body of a property section holding the name/value pairs as 16-bit characters.
std::vector<uint8_t> x3f_property_body(const std::vector<std::pair<std::string, std::string>>& pairs);

// A little-endian Phase One header at base: "IIII", the "Raw" mark, a table of (tag, data)
// entries with length 4 each, then tail (whose first byte lies at base + 24 + 16 x entries).
std::vector<uint8_t> phase_one_header(uint32_t base, const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                                      const std::vector<uint8_t>& tail = {});

// A Cine file with four images (table at 1800: offsets 5000, 9000, 13000), 1280 x 800 samples of
// the given bits, sensor code and rotation, multipliers 1.5 and 2.5, 12-bit white, 2 ms exposure.
std::vector<uint8_t> cine_file(uint32_t sensor, uint32_t rotation, uint16_t bits);

// A Fuji RAF file: the 84-byte header, a JPEG preview whose EXIF names the camera, the directory of
// (tag, value words) records, and raw_bytes of sample data; second_directory adds the offset of a
// second exposure's directory at 120 (pointing at the same records).
struct fuji_record {
    uint16_t tag;
    std::vector<uint16_t> words;
};
std::vector<uint8_t> fuji_raf_file(const std::string& make, const std::string& model,
                                   const std::vector<fuji_record>& records, size_t raw_bytes,
                                   bool second_directory = false);

} // namespace tolvex::test
