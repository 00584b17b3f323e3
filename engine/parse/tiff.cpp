// The TIFF header walk, entry headers, the linearisation table, the IFD-record list and the JPEG
// marker walk that finds TIFF and CIFF structures inside a JPEG file.
#include <algorithm>

#include "engine/parse/parse_bounds.h"

namespace tolvex {

namespace {

// Bytes per value by type code; codes from 14 up count as 0. Type 13 takes 8, so one value of it is
// always reached through an offset.
constexpr uint8_t type_sizes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 8};

// A CIFF heap may walk thousands of records; each one found in a JPEG segment is charged this much.
constexpr uint64_t ciff_heap_cost = 64 << 10;
// A JPEG header probe sets up a segment buffer of this size before it reads anything.
constexpr uint64_t jpeg_probe_cost = 64 << 10;

} // namespace

bool c_tolvex_core::charge_parse_work(uint64_t bytes) {
    if (tiff_parse_work + bytes > tiff_parse_budget) {
        tiff_parse_work = tiff_parse_budget;
        return false;
    }
    tiff_parse_work += bytes;
    return true;
}

void c_tolvex_core::store_ifd_record(uint32_t tag, int32_t base, int64_t offset) {
    if (ifd_records.size() < max_ifd_records)
        ifd_records.push_back({static_cast<uint16_t>(tag), static_cast<uint32_t>(base), static_cast<uint32_t>(offset)});
}

int c_tolvex_core::probe_ljpeg_header(ljpeg_descriptor& d) {
    if (!charge_parse_work(jpeg_probe_cost))
        return 0;
    const int64_t start = tell_file();
    int found = read_ljpeg_header(d, 1);
    charge_parse_work(static_cast<uint64_t>(std::max<int64_t>(tell_file() - start, 0)));
    return found;
}

void c_tolvex_core::probe_embedded_jpeg(tiff_directory& record) {
    seek_file(record.data_offset);
    ljpeg_descriptor d;
    if (probe_ljpeg_header(d)) {
        record.compression = 6;
        record.width = d.line_width;
        record.height = d.line_count;
        record.bits_per_sample = d.precision;
        record.samples = d.components;
        if (!d.subsampling && !(d.components & 1))
            record.width *= d.components;
    }
    // Some cameras put a TIFF header into the JPEG's first segment.
    const uint16_t saved_order = byte_order;
    read_tiff_file(static_cast<int32_t>(static_cast<uint32_t>(record.data_offset) + 12));
    byte_order = saved_order;
}

tiff_entry c_tolvex_core::read_entry_header(int32_t base) {
    tiff_entry entry;
    entry.tag = read_u16();
    entry.type = read_u16();
    entry.count = read_u32();
    entry.next = tell_file() + 4;
    // The product wraps as a 32-bit unsigned value does, so a huge count can look small.
    if (uint32_t{type_sizes[entry.type < 14 ? entry.type : 0]} * entry.count > 4)
        seek_file(static_cast<uint32_t>(read_u32() + static_cast<uint32_t>(base)));
    return entry;
}

int c_tolvex_core::read_tiff_file(int32_t base) {
    tiff_nesting_level level(*this);
    if (!level.entered())
        return 0;
    seek_file(static_cast<uint32_t>(base));
    byte_order = read_u16();
    if (byte_order != 0x4949 && byte_order != 0x4D4D)
        return 0;
    read_u16();
    // Every directory takes a slot of the ten-entry table, so a chain that points back ends there.
    while (uint32_t offset = read_u32()) {
        seek_file(static_cast<uint32_t>(offset + static_cast<uint32_t>(base)));
        if (read_tiff_directory(base))
            break;
    }
    return 1;
}

void c_tolvex_core::load_linear_table(uint32_t count) {
    // An empty table has no last value to repeat: it changes nothing. A table is charged as the 4096
    // entries it always writes.
    uint32_t n = std::min<uint32_t>(count, 0x1000);
    if (n == 0 || !charge_parse_work(2 * 0x1000))
        return;
    read_u16_array(tone_curve, n);
    for (uint32_t i = n; i < 0x1000; ++i)
        tone_curve[i] = tone_curve[i - 1];
    white_level = tone_curve[0xFFF];
}

int c_tolvex_core::read_jpeg_container(uint32_t offset) {
    tiff_nesting_level level(*this);
    if (!level.entered())
        return 0;
    seek_file(offset);
    if (get_byte() != 0xFF || get_byte() != 0xD8)
        return 0;
    // Each segment ends at or after its start (a length below 2 ends the walk at the next byte read),
    // and the walk stops at the first byte that is not a marker.
    while (get_byte() == 0xFF) {
        int marker = get_byte();
        if (marker == 0xDA)
            break;
        byte_order = 0x4D4D;
        int length = read_u16() - 2;
        int64_t start = tell_file();
        if (!charge_parse_work(static_cast<uint64_t>(std::max(length, 0)) + 4))
            break;
        if (marker == 0xC0 || marker == 0xC3) {
            get_byte();
            raw_height = read_u16();
            raw_width = read_u16();
        }
        byte_order = read_u16();
        uint32_t header_length = read_u32();
        if (read_u32() == 0x48454150 && charge_parse_work(ciff_heap_cost))
            read_ciff_heap(static_cast<uint32_t>(start + header_length), static_cast<uint32_t>(length - header_length));
        if (read_tiff_file(static_cast<int32_t>(start + 6)))
            select_raw_directory();
        seek_file(start + length);
    }
    return 1;
}

} // namespace tolvex
