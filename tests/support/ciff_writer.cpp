// The CIFF layout: record data first, then the table of (type, length, offset) records with offsets
// relative to the heap's start, preceded by the record count; the table's own offset ends the heap.
#include "tests/support/ciff_writer.h"

#include <cstring>

namespace tolvex::test {

// The record is copied into this heap at once, but its offset stays open until bytes() lays the
// data down. Returning *this lets calls be chained, and their order fixes the order of data and
// table entries.
ciff_heap& ciff_heap::data(uint16_t type, std::vector<uint8_t> bytes) {
    records_.push_back({type, true, 0, std::move(bytes), {}});
    return *this;
}

ciff_heap& ciff_heap::value(uint16_t type, uint32_t value) {
    records_.push_back({type, false, value, {}, {}});
    return *this;
}

// Stores a copy of child, so records added to child afterwards do not appear here. The one-element
// vector also marks the record as a nested heap for bytes().
ciff_heap& ciff_heap::heap(uint16_t type, const ciff_heap& child) {
    records_.push_back({type, true, 0, {}, {child}});
    return *this;
}

// Two passes: the first lays down the contents and notes where each landed, the second writes the
// table. With a 5-byte data record and one value record, the table starts at 5, takes 2 + 2 x 10
// bytes, and the closing offset 5 lies at 27.
std::vector<uint8_t> ciff_heap::bytes(endian order) const {
    byte_writer w(order);
    std::vector<uint32_t> offsets(records_.size(), 0);
    std::vector<uint32_t> lengths(records_.size(), 0);
    for (size_t i = 0; i < records_.size(); ++i) {
        const record& r = records_[i];
        if (!r.in_heap)
            continue;
        // A nested heap is written by a fresh writer, so its offsets count from its own start.
        std::vector<uint8_t> content = r.child.empty() ? r.bytes : r.child[0].bytes(order);
        offsets[i] = static_cast<uint32_t>(w.size());
        lengths[i] = static_cast<uint32_t>(content.size());
        w.raw(content);
    }
    uint32_t table = static_cast<uint32_t>(w.size());
    w.u16(static_cast<uint16_t>(records_.size()));
    for (size_t i = 0; i < records_.size(); ++i) {
        const record& r = records_[i];
        // For a value record the length field carries the value and the offset stays 0.
        w.u16(r.type).u32(r.in_heap ? lengths[i] : r.value).u32(offsets[i]);
    }
    w.u32(table);
    return w.take();
}

std::vector<uint8_t> ciff_file(const ciff_heap& root, endian order) {
    byte_writer w(order);
    // 2 + 4 + 8 + 4 + 8 bytes make the 26 that the second field announces as the heap's start.
    w.text(order == endian::little ? "II" : "MM").u32(26).text("HEAPCCDR").u32(0x00010002).fill(8);
    w.raw(root.bytes(order));
    return w.take();
}

// The file is little-endian, so multi-byte contents in properties must have been built in that
// order too.
std::vector<uint8_t> canon_camera_file(const std::string& model, std::vector<uint8_t> raw_data, ciff_heap properties) {
    properties.data(0x080A, ciff_make_model("Canon", "Canon " + model));
    ciff_heap root;
    root.data(0x2005, std::move(raw_data)).heap(0x300A, properties);
    return ciff_file(root);
}

std::vector<uint8_t> ciff_make_model(const std::string& make, const std::string& model) {
    byte_writer w;
    w.text(make, true).text(model, true);
    // The reader takes 64 bytes for each name, so the record never ends inside its own read.
    w.fill(64);
    return w.take();
}

// The width lies at byte 2 and the height at byte 4 of a 14-byte record. The order must match the
// one given to ciff_file, which copies record contents unchanged.
std::vector<uint8_t> ciff_sensor_size(uint16_t raw_width, uint16_t raw_height, endian order) {
    byte_writer w(order);
    w.u16(0).u16(raw_width).u16(raw_height).fill(8);
    return w.take();
}

std::vector<uint8_t> ciff_u32(uint32_t value, endian order) {
    byte_writer w(order);
    w.u32(value);
    return w.take();
}

// Gives the float's bit pattern for ciff_heap::value, so 1.0f becomes 0x3F800000; bytes() applies
// the byte order later.
uint32_t ciff_float_value(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace tolvex::test
