// Seeds for the containers target: each builder-made container behind the selector byte of its reader.
// Starting from valid files lets the fuzzer reach the record tables instead of dying at the signatures.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/byte_writer.h"
#include "tests/support/container_builders.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> behind(uint8_t selector, std::vector<uint8_t> body) {
    body.insert(body.begin(), {selector, 0});
    return body;
}

seed_list container_seeds() {
    using namespace test;
    seed_list seeds;
    // A CIFF heap with one sub-heap holding a name record.
    byte_writer ciff(endian::little);
    ciff.text("Canon").u8(0).text("EOS D30").u8(0).fill(50);
    ciff.u16(1).u16(0x080A).u32(64).u32(0).u32(0);
    uint32_t sub_table = 64;
    ciff.u32(sub_table);
    uint32_t sub_length = static_cast<uint32_t>(ciff.size());
    ciff.u16(1).u16(0x300A).u32(sub_length).u32(0).u32(sub_length);
    ciff.u32(sub_length);
    seeds.push_back(behind(0, ciff.take()));

    byte_writer fuji(endian::big);
    fuji.u32(3).u16(0x100).u16(4).u16(100).u16(200).u16(0x121).u16(4).u16(90).u16(190);
    fuji.u16(0x130).u16(2).u8(0x80).u8(0);
    seeds.push_back(behind(0x81, fuji.take()));

    seeds.push_back(behind(2, phase_one_header(0, {{0x108, 64}, {0x109, 48}, {0x10E, 1}, {0x10F, 200}})));
    seeds.push_back(
        behind(3, x3f_file({{x3f_image, x3f_image_body(30, 64, 48, {0xFF, 0xD8, 0, 0})},
                            {x3f_camf, std::vector<uint8_t>(40)},
                            {x3f_properties, x3f_property_body({{"ISO", "100"}, {"CAMMANUF", "SIGMA"}})}})));
    std::string rollei = "DSC-Image\nDAT=24.12.2003\nHDR=512\nX  =64\nY  =48\nTX =8\nTY =6\nEOHD\n";
    seeds.push_back(behind(5, std::vector<uint8_t>(rollei.begin(), rollei.end())));
    seeds.push_back(behind(8, cine_file(3, 90, 16)));
    byte_writer riff(endian::little);
    std::string date = "Mon Mar 03 10:20:30 2008";
    riff.text("RIFF").u32(static_cast<uint32_t>(12 + date.size())).text("AVI ").text("IDIT");
    riff.u32(static_cast<uint32_t>(date.size())).text(date);
    seeds.push_back(behind(9, riff.take()));
    return seeds;
}

seed_generator registered("containers_fuzz", container_seeds);

} // namespace
} // namespace tolvex::fuzz
