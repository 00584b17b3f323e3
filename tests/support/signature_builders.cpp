// Writers of the small container headers identification recognises by their first bytes.
// Offsets follow from the order the bytes are laid down, as the readers expect them.
#include "tests/support/signature_builders.h"

#include "tests/support/byte_writer.h"
#include "tests/support/container_builders.h"

namespace tolvex::test {

std::vector<uint8_t> contax_file() {
    byte_writer w(endian::big);
    // 25 + 7 + 1 puts the date at 33; its 19 characters and 8 filler bytes put the multipliers at
    // 60.
    w.fill(25).text("ARECOYK").fill(1).text("90:80:70 60:50:4002").fill(8);
    w.u32(100).u32(200).u32(300).u32(400).fill(64);
    return w.take();
}

std::vector<uint8_t> quicktake_file(const char* mark) {
    byte_writer w(endian::big);
    // 4 + 1 + 539 = 544 holds only for a mark of four characters.
    w.text(mark).u8(0).fill(539).u16(480).u16(640).u32(0).u16(30).fill(300);
    return w.take();
}

std::vector<uint8_t> nokia_tagged_file() {
    byte_writer w(endian::big);
    w.u16(1).u16(1).u16(0x40).text("NOKIA").fill(3).text("N95").fill(5).text("second name").fill(5);
    w.u16(512).u16(0).u16(2592).u16(1968).fill(600);
    return w.take();
}

std::vector<uint8_t> nokia_raw_file() {
    byte_writer w(endian::little);
    // The file is only 412 bytes long, so the samples its record describes are not in it.
    w.text("NOKIARAW").fill(292).u32(1000).u32(400000).u16(640).u16(480).fill(100);
    return w.take();
}

std::vector<uint8_t> arri_file() {
    byte_writer w(endian::little);
    w.text("ARRI").fill(16).u32(2880).u32(1620).fill(640).text("ALEXA").fill(100);
    return w.take();
}

std::vector<uint8_t> red_file() {
    byte_writer w(endian::big);
    // The leading 64 and 32 count the whole chunk, the length itself included: 4 + 4 + 44 + 8 + 4
    // = 64, where the next chunk starts.
    w.u32(64).text("RED1").fill(44).u32(4096).u32(2160).fill(4);
    w.u32(32).text("REDV").fill(24).u32(0xFFFFFFFF).fill(3);
    return w.take();
}

std::vector<uint8_t> rollei_file() {
    byte_writer w;
    w.text("DSC-Image\nHDR=512\nX  =1316\nY  =1034\nTX =80\nTY =60\nEOHD\n").fill(64);
    return w.take();
}

std::vector<uint8_t> sinar_ia_file() {
    byte_writer w(endian::little);
    w.text("PWAD").u32(2).u32(16).fill(4);
    // Directory entries take 16 bytes each, from byte 16 on. The fill below brings the name to 20
    // bytes into META's data at 64, and needs at most 84 bytes written before it.
    w.u32(64).u32(0).text("META").fill(4);
    w.u32(200).u32(0).text("RAW0").fill(4);
    w.fill(64 + 20 - w.size()).text("Sinar eMotion 75").fill(48).u16(4992).u16(6668).u32(0).u16(160).u16(120);
    w.fill(64);
    return w.take();
}

std::vector<uint8_t> ciff_file() {
    // A heap right after the 26-byte header: the names record, the sensor-size record, then the table.
    byte_writer heap(endian::little);
    heap.text("Canon").u8(0).text("Canon EOS D30").u8(0).fill(12);
    heap.u16(0).u16(2224).u16(1456).fill(2);
    // The names take 32 bytes and the size record 8, so the table starts at 40. Its entries hold
    // tag, length and offset from the heap's start; the heap's last four bytes say where the table
    // is.
    const uint32_t table = static_cast<uint32_t>(heap.size());
    heap.u16(2).u16(0x080A).u32(32).u32(0).u16(0x1031).u32(6).u32(32);
    heap.u32(table);
    byte_writer w(endian::little);
    w.text("II").u32(26).text("HEAPCCDR").fill(12).raw(heap.bytes());
    return w.take();
}

std::vector<uint8_t> smal_file(uint8_t version, uint16_t width, uint16_t height) {
    byte_writer w(endian::little);
    w.u16(0).u8(version);
    // Version 6 has its 4096 at byte 8; later versions have it at byte 3 with 1024 after it, so
    // the height lies at 12 or 11.
    if (version == 6)
        w.fill(5);
    w.u32(4096);
    if (version > 6)
        w.u32(1024);
    w.u16(height).u16(width);
    w.fill(4096 - w.size());
    return w.take();
}

std::vector<uint8_t> riff_file() {
    byte_writer w(endian::little);
    // The 12 counts "AVI ", "JUNK" and the zero size; the 16 filler bytes lie beyond it.
    w.text("RIFF").u32(12).text("AVI ").text("JUNK").u32(0).fill(16);
    return w.take();
}

std::vector<uint8_t> x3f_dp1_file() {
    x3f_section image{x3f_image, x3f_image_body(30, 2688, 1792, std::vector<uint8_t>(64, 0))};
    x3f_section properties{x3f_properties, x3f_property_body({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "DP1"}})};
    return x3f_file({image, properties}, 270);
}

} // namespace tolvex::test
