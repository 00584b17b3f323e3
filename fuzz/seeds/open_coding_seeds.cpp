// More seeds for the open target: a small whole file for each coding that identification can choose,
// so that every decoder and the rules of its makers are reached from the first run on.
#include <cstring>

#include "fuzz/seeds/seed_registry.h"
#include "tests/support/ciff_writer.h"
#include "tests/support/container_builders.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/foveon_encoder.h"
#include "tests/support/kodak_encoders.h"
#include "tests/support/maker_raw_files.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/phase_one_encoder.h"
#include "tests/support/sample_frames.h"
#include "tests/support/signature_builders.h"
#include "tests/support/sony_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::fuzz {
namespace {

using namespace test;

// The open refuses a frame larger than the file can hold in its coding: small headers are padded with
// varied bytes up to a size that admits their frame.
std::vector<uint8_t> padded(std::vector<uint8_t> file, size_t size) {
    for (size_t i = file.size(); i < size; ++i)
        file.push_back(static_cast<uint8_t>(i * 37 >> 3));
    return file;
}

std::vector<uint8_t> varied_bytes(size_t count) {
    return padded({}, count);
}

// One raw directory in IFD0 under the given names: the frame, its coding and a strip of data.
std::vector<uint8_t> tiff_raw_file(const char* make, const char* model, uint16_t width, uint16_t height, uint16_t bits,
                                   uint16_t samples, uint16_t compression, uint16_t photometric,
                                   const std::vector<uint8_t>& strip, endian order = endian::little) {
    tiff_ifd first;
    first.add_ascii(271, make).add_ascii(272, model);
    first.add_image(width, height, bits, samples, compression, photometric).add_strip(strip);
    return tiff_file(first, order);
}

seed_list maker_coding_seeds() {
    seed_list seeds;
    const int w = 64, h = 48;
    const auto frame = synthetic_frame(w, h, 12, 3);
    nikon_meta meta;
    const uint16_t chain_seeds[2][2] = {{2048, 2048}, {2048, 2048}};
    std::memcpy(meta.seeds, chain_seeds, sizeof chain_seeds);
    seeds.push_back(nef_compressed_file(nikon_meta_block(meta, endian::big),
                                        nikon_encode(frame, w, h, chain_seeds, 2).bytes, w, h, 12));
    auto pef = pentax_encode(frame, w, h, endian::big);
    seeds.push_back(pef_file(pef.maker_data, pef.bytes, w, h));
    seeds.push_back(rw2_file(panasonic_encode(synthetic_frame(70, h, 12, 4), 70, h).bytes, 70, h));
    seeds.push_back(orf_file(olympus_encode(frame, w, h, w), w, h));
    seeds.push_back(arw_file(arw_encode(frame, w, h), w, h - 8));
    const uint16_t knots[4] = {1000 << 2, 2000 << 2, 3000 << 2, 3500 << 2};
    seeds.push_back(arw2_file(arw2_encode(synthetic_frame(w, h, 11, 5), w, h).bytes, w, h, knots, 5));
    seeds.push_back(srf_camera_file(synthetic_frame(3360, 22, 14, 6), 3360, 22, 3, 4));
    return seeds;
}

seed_list canon_coding_seeds() {
    const int w = 256, h = 24;
    ciff_heap properties;
    properties.data(0x1031, ciff_sensor_size(w, h)).data(0x1835, ciff_u32(1));
    return {canon_camera_file("PowerShot S30", encode_crw_raw_data(synthetic_frame(w, h, 10, 7), w, h, {1, false}),
                              properties)};
}

seed_list tiff_coding_seeds() {
    seed_list seeds;
    const uint16_t w = 64, h = 32;
    // Kodak's codings, told apart by compression and photometric interpretation.
    std::vector<uint8_t> bytes(size_t{w} * h);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    seeds.push_back(tiff_raw_file("EASTMAN KODAK COMPANY", "KODAK DCS Pro 14N", w, h, 8, 1, 262, 32803,
                                  kodak_262_encode(bytes, w, h, 0), endian::big));
    for (uint16_t photometric : {2, 6, 32803})
        seeds.push_back(tiff_raw_file("EASTMAN KODAK COMPANY", "KODAK DCS720X", w, h, 12, photometric == 2 ? 3 : 1,
                                      65000, photometric, varied_bytes(size_t{w} * h * 2), endian::big));
    seeds.push_back(
        tiff_raw_file("Kodak", "DC50", 768, 512, 8, 1, 1, 32803, varied_bytes(0x4D00 + 768 * 512 / 64), endian::big));
    // Uncompressed frames by sample depth, and a Hasselblad lossless-JPEG frame.
    for (uint16_t bits : {8, 12, 14, 16})
        seeds.push_back(tiff_raw_file("SONY", "DSLR-A100", w, h, bits, 1, 1, 32803, varied_bytes(w * h * bits / 8u)));
    seeds.push_back(tiff_raw_file("Hasselblad", "H3D", w, h, 16, 1, 7, 32803, varied_bytes(w * h * 2u)));
    return seeds;
}

seed_list container_coding_seeds() {
    seed_list seeds;
    // X3F: tree-coded (formats 5 and 6) and plane-coded (30) pictures of a few pixels.
    std::vector<x3f_pixel> pixels;
    for (int i = 0; i < 16 * 24; ++i)
        pixels.push_back(
            {static_cast<int16_t>(100 + i % 5), static_cast<int16_t>(200 - i % 3), static_cast<int16_t>(50 + i % 4)});
    std::vector<int16_t> differences(1024);
    for (int i = 0; i < 1024; ++i)
        differences[i] = static_cast<int16_t>(i - 512);
    const x3f_section names{x3f_properties, x3f_property_body({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "SD10"}})};
    for (uint32_t format : {5u, 6u})
        seeds.push_back(
            x3f_file({{x3f_image,
                       x3f_image_body(format, 16, 24,
                                      x3f_tree_encode(pixels, 16, 24, x3f_complete_coding(differences), format == 5))},
                      names}));
    seeds.push_back(x3f_file({{x3f_image, x3f_image_body(30, 16, 24, x3f_planes_encode(pixels, 16, 24))},
                              {x3f_properties, x3f_property_body({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "DP1"}})}}));

    // Phase One: plain 16-bit samples, and the compressed row coding with its offset table.
    const uint32_t pw = 24, ph = 24;
    std::vector<uint8_t> plain = varied_bytes(pw * ph * 2);
    seeds.push_back(phase_one_header(
        0, {{0x108, pw}, {0x109, ph}, {0x10C, pw}, {0x10D, ph}, {0x10E, 1}, {0x10F, 24 + 16 * 6}}, plain));
    std::vector<std::vector<uint16_t>> rows(ph, std::vector<uint16_t>(pw));
    for (uint32_t r = 0; r < ph; ++r)
        for (uint32_t c = 0; c < pw; ++c)
            rows[r][c] = static_cast<uint16_t>(500 + r * 30 + c * (c & 1 ? 3 : -2));
    std::vector<uint32_t> offsets;
    byte_writer coded(endian::little);
    coded.raw(phase_one_compress(rows, endian::little, offsets));
    const uint32_t data = 24 + 16 * 7, table = data + static_cast<uint32_t>(coded.size());
    for (uint32_t o : offsets)
        coded.u32(o);
    seeds.push_back(phase_one_header(
        0, {{0x108, pw}, {0x109, ph}, {0x10C, pw}, {0x10D, ph}, {0x10E, 3}, {0x10F, data}, {0x21C, table}},
        coded.take()));

    // SMaL, QuickTake and the 10-bit Nokia layout over varied data.
    seeds.push_back(smal_file(6, 32, 24));
    seeds.push_back(smal_file(9, 32, 24));
    seeds.push_back(padded(quicktake_file("qktk"), 40000));
    seeds.push_back(padded(quicktake_file("qktn"), 8000));
    seeds.push_back(padded(nokia_raw_file(), 401000));
    return seeds;
}

seed_generator makers("open_fuzz", maker_coding_seeds);
seed_generator canon("open_fuzz", canon_coding_seeds);
seed_generator tiff("open_fuzz", tiff_coding_seeds);
seed_generator containers("open_fuzz", container_coding_seeds);

} // namespace
} // namespace tolvex::fuzz
