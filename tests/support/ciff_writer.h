// Writes Canon CIFF files: the 26-byte header, then a heap of typed records (data in the heap,
// values kept in the record itself, nested heaps), its record table and the table's offset at its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

class ciff_heap {
  public:
    // A record whose data lie in the heap, in the order added: the first one starts the heap.
    ciff_heap& data(uint16_t type, std::vector<uint8_t> bytes);
    // A record whose value is its length field, as the 0x5xxx records keep theirs.
    ciff_heap& value(uint16_t type, uint32_t value);
    // A nested heap; its type needs 0x28 or 0x30 in the high byte for a reader to enter it.
    ciff_heap& heap(uint16_t type, const ciff_heap& child);

    std::vector<uint8_t> bytes(endian order) const;

  private:
    struct record {
        uint16_t type;
        bool in_heap;
        uint32_t value;
        std::vector<uint8_t> bytes;
        // A nested heap, serialised with its parent in the parent's byte order.
        std::vector<ciff_heap> child;
    };
    std::vector<record> records_;
};

// The container header and root: the root heap starts at byte 26, so the data of its first record
// (a CRW file's raw data) does too.
std::vector<uint8_t> ciff_file(const ciff_heap& root, endian order = endian::little);

// A file as a Canon camera writes it: the raw data first, then a properties heap (0x300A) holding the
// names "Canon" and "Canon <model>" besides the given records.
std::vector<uint8_t> canon_camera_file(const std::string& model, std::vector<uint8_t> raw_data,
                                       ciff_heap properties = {});

// Record contents the readers look for.
std::vector<uint8_t> ciff_make_model(const std::string& make, const std::string& model);
std::vector<uint8_t> ciff_sensor_size(uint16_t raw_width, uint16_t raw_height, endian order = endian::little);
std::vector<uint8_t> ciff_u32(uint32_t value, endian order = endian::little);
uint32_t ciff_float_value(float value);

} // namespace tolvex::test
