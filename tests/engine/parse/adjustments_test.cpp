// The per-camera rules on engines prepared as a container reader would leave them: one row per rule
// that shows its geometry, decoder and levels, then the rules that also read the file.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;

// What a container reader leaves: names, the stored (and maybe visible) frame, and a few fields.
struct camera {
    const char* make;
    const char* model;
    // The stored size comes first and width precedes height, the reverse of outcome. A visible
    // size of zero means the reader gave none, and the size fixups then take the stored one.
    uint16_t raw_width = 0, raw_height = 0, width = 0, height = 0;
    // The file size that size rules look up. It is separate from the real length of the bytes, so
    // most size rules can be tested without building a large file.
    uint32_t size_key = 0;
    // Separates Canon bodies that share a stored frame, such as the two 4832-wide rows.
    uint32_t unique_id = 0;
    // Some rules branch on this: Canon rows with 15 bits take the sRAW decoder, and the 5632-wide
    // SAMSUNG frame is cropped differently at 12 and 14 bits.
    int32_t bits = 0;
    uint32_t decoder_flags = 0;
    // Only the COOLPIX rows set it, to 400, where the expected black level is 255 for the P7100
    // and 0 for the P6000.
    float iso_speed = 0;
};

// Builds the engine in the order a reader would: state reset first, then the length and the header
// bytes from the file, and last the fields of the row, so that the reset cannot wipe them.
// file_length is the true size of bytes, zero by default; a test whose rule depends on the length
// overwrites it after this call.
std::unique_ptr<c_tolvex_core> prepared(const camera& c, std::vector<uint8_t> bytes = {}) {
    auto e = test::engine_over_bytes(std::move(bytes));
    e->reset_identification_state();
    e->file_length = static_cast<int64_t>(e->file->size());
    e->seek_file(0);
    // Bytes that the read below does not fill stay 0xFF, so with a short or empty file the header
    // does not look like one made of zeros.
    std::memset(e->header_bytes, 0xFF, sizeof e->header_bytes);
    e->read_bytes(e->header_bytes, 1, sizeof e->header_bytes);
    std::strcpy(e->make, c.make);
    std::strcpy(e->model, c.model);
    e->raw_width = c.raw_width, e->raw_height = c.raw_height, e->width = c.width, e->height = c.height;
    e->size_key = c.size_key;
    e->unique_id = c.unique_id;
    e->bits_per_sample = c.bits;
    e->decoder_flags = c.decoder_flags;
    e->iso_speed = c.iso_speed;
    return e;
}

// The order matters: the fixups first replace a missing visible size by the stored one, and the
// camera rules then crop from that size. The Canon row whose width is in no table shows it, ending
// at 4000 x 3000 without having given a visible size.
void run_rules(c_tolvex_core& e) {
    e.apply_size_fixups();
    e.apply_camera_rules();
}

// Fields a rule is expected to leave; unset ones are not looked at.
struct outcome {
    // Designated initialisers must follow the order of declaration, so the tables name height
    // before width and cfa before flags. A new field has to be placed with that in mind.
    std::optional<int> height = {}, width = {}, top = {}, left = {}, raw_height = {}, raw_width = {};
    // Unsigned, because patterns such as 0x94949494 do not fit a signed 32-bit integer.
    std::optional<uint32_t> cfa = {}, flags = {}, white = {}, black = {}, raw_data_offset = {};
    std::optional<int> colors = {}, bits = {}, orientation = {}, zeroes_are_bad = {};
    std::optional<decoder_id> decoder = {};
    // A null pointer plays the part of an unset optional here: the name is then not compared.
    const char* make = nullptr;
    const char* model = nullptr;
};

// Compares the fields that a row sets and skips the others. The checks are EXPECT and not ASSERT,
// so one run reports every wrong field of a row, and the trace adds the row's name to each
// failure.
void expect(const c_tolvex_core& e, const outcome& o, const std::string& name) {
    SCOPED_TRACE(name);
    auto check = [](const auto& expected, auto actual, const char* field) {
        // Tests whether a value is present, not whether it is nonzero: an expected cfa of 0 is
        // still compared.
        if (expected) {
            EXPECT_EQ(*expected, actual) << field;
        }
    };
    check(o.height, e.height, "height");
    check(o.width, e.width, "width");
    check(o.top, e.top_margin, "top_margin");
    check(o.left, e.left_margin, "left_margin");
    check(o.raw_height, e.raw_height, "raw_height");
    check(o.raw_width, e.raw_width, "raw_width");
    check(o.cfa, e.cfa_pattern, "cfa_pattern");
    check(o.flags, e.decoder_flags, "decoder_flags");
    check(o.white, e.white_level, "white_level");
    check(o.black, e.black_level, "black_level");
    check(o.raw_data_offset, e.raw_data_offset, "raw_data_offset");
    check(o.colors, e.colors, "colors");
    check(o.bits, e.bits_per_sample, "bits_per_sample");
    check(o.orientation, e.orientation, "orientation");
    check(o.zeroes_are_bad, e.zeroes_are_bad, "zeroes_are_bad");
    // Compared by routine name, so that a failure prints the names of both decoders instead of two
    // enumerator numbers.
    if (o.decoder) {
        EXPECT_STREQ(routine_name(*o.decoder), routine_name(e.raw_decoder)) << "raw_decoder";
    }
    // The text is compared, since EXPECT_EQ on two char pointers would compare addresses.
    if (o.make) {
        EXPECT_STREQ(o.make, e.make);
    }
    if (o.model) {
        EXPECT_STREQ(o.model, e.model);
    }
}

// One line of a table: the state before the rules, and the part of the state to check after them.
struct rule_case {
    const char* name;
    camera in;
    outcome out;
};

using enum decoder_id;

// Runs the size fixups alone, so that a later camera rule cannot hide or repair a wrong frame.
TEST(SizeFixups, CorrectKnownFramesOfEveryMaker) {
    // The K-x and K-m rows have the same stored frame and differ only in the model. The first must
    // be narrowed to 4309 and given a pattern, the second must keep all 4352 columns. The first
    // row shows the default: with no visible size given, the stored 1000 x 800 is used.
    const rule_case cases[] = {
        {"visible frame defaults to the stored one", {"X", "Y", 1000, 800}, {.height = 800, .width = 1000}},
        {"2624 x 3936", {"X", "Y", 3936, 2624}, {.height = 2616, .width = 3896}},
        {"3136 x 4864", {"X", "Y", 4864, 3136}, {.height = 3124, .width = 4688, .cfa = 0x16161616}},
        {"K-x", {"PENTAX", "K-x", 4352, 2868}, {.width = 4309, .cfa = 0x16161616}},
        {"K-m keeps its width", {"PENTAX", "K-m", 4352, 2868}, {.width = 4352, .cfa = 0xFFFFFFFF}},
        {"K-5 II", {"PENTAX", "K-5 II", 4992, 3284}, {.width = 4950, .left = 10, .cfa = 0x16161616}},
        {"K-7", {"PENTAX", "K-7", 4736, 3200}, {.height = 3122, .width = 4684, .top = 2, .cfa = 0x16161616}},
        {"645D",
         {"PENTAX", "645D", 7424, 5600},
         {.height = 5502, .width = 7328, .top = 29, .left = 48, .cfa = 0x61616161}},
        {"3014 x 4096", {"X", "Y", 4096, 3014}, {.height = 3014, .width = 4014}},
    };
    for (const rule_case& c : cases) {
        auto e = prepared(c.in);
        e->apply_size_fixups();
        expect(*e, c.out, c.name);
    }
}

// Covers rules keyed by model name, by stored width, by unique id and by file size. Neighbouring
// rows often share a frame and differ in the one input that has to change the result, so a new
// rule is best added with such a counterpart.
TEST(CameraRules, FirstListRulesOfCanonNikonAndOthers) {
    // Canon crops are the stored size less the margins, and sometimes a little more at the far
    // edge. The 3948-wide row keeps 3948 - 42 = 3906 columns and 2622 - 18 - 2 = 2602 rows. For
    // the 4832-wide frame the unique id selects a top margin of 51, giving 3228 - 51 = 3177 rows;
    // otherwise it is 26, giving 3202. The D100 with flags grows from 3034 to 3037 visible and
    // 3040 stored columns, while without flags it stays at 3037.
    const rule_case cases[] = {
        {"Canon sRAW",
         {"Canon", "EOS 50D", 3872, 2592, 0, 0, 0, 0, 15},
         {.height = 2592, .width = 3866, .cfa = 0, .decoder = decode_canon_sraw}},
        {"Canon sRAW stored upright", {"Canon", "EOS 5D", 1500, 2000, 0, 0, 0, 0, 15}, {.height = 1500, .width = 2000}},
        {"PowerShot 600",
         {"Canon", "PowerShot 600"},
         {.height = 613, .width = 854, .raw_width = 896, .cfa = 0xE1E4E1E4, .colors = 4, .decoder = decode_canon_600}},
        {"PowerShot A5 Zoom",
         {"Canon", "PowerShot A5 Zoom"},
         {.height = 773,
          .width = 960,
          .raw_width = 992,
          .cfa = 0x1E4E1E4E,
          .flags = 40,
          .colors = 4,
          .bits = 10,
          .zeroes_are_bad = 0,
          .decoder = decode_packed}},
        {"PowerShot A530",
         {"Canon", "PowerShot A530"},
         {.height = 1984,
          .width = 2620,
          .top = 6,
          .left = 10,
          .raw_height = 1992,
          .raw_width = 2672,
          .flags = 40,
          .bits = 10,
          .zeroes_are_bad = 1,
          .decoder = decode_packed,
          .model = "PowerShot A530"}},
        {"PowerShot SX30 IS",
         {"Canon", "PowerShot SX30 IS"},
         {.height = 3254,
          .width = 4366,
          .top = 10,
          .left = 25,
          .raw_height = 3276,
          .raw_width = 4464,
          .cfa = 0x16161616,
          .flags = 40,
          .bits = 0,
          .zeroes_are_bad = 1,
          .decoder = decode_packed}},
        {"PowerShot Pro90 IS",
         {"Canon", "PowerShot Pro90 IS", 1920, 1440},
         {.height = 1440, .width = 1896, .cfa = 0xB4B4B4B4, .colors = 4, .decoder = decode_lossless_jpeg}},
        {"PowerShot G1 by width",
         {"Canon", "PowerShot G1", 2144, 1560},
         {.height = 1550, .width = 2088, .top = 8, .left = 4, .cfa = 0xB4B4B4B4, .colors = 4}},
        {"Canon 3160 wide", {"Canon", "EOS 10D", 3160, 2340}, {.height = 2328, .width = 3112, .top = 12, .left = 44}},
        {"EOS D2000C takes black from the curve",
         {"Canon", "EOS D2000C", 1000, 800},
         {.cfa = 0x61616161, .black = 200}},
        {"Canon width in no table",
         {"Canon", "EOS X", 4000, 3000},
         {.height = 3000, .width = 4000, .top = 0, .left = 0, .decoder = decode_lossless_jpeg}},
        {"Canon 3516 cropped",
         {"Canon", "EOS 350D DIGITAL", 3516, 2328, 0, 0, 0, 0x80000189},
         {.height = 2314, .width = 3474, .top = 14, .left = 42}},
        {"Canon 3948 loses two rows",
         {"Canon", "EOS 400D", 3948, 2622},
         {.height = 2602, .width = 3906, .top = 18, .left = 42}},
        {"Canon 3744 early body",
         {"Canon", "EOS 5D", 3744, 2784, 0, 0, 0, 0x2700000},
         {.height = 2760, .width = 3684, .top = 16, .left = 8}},
        {"Canon 3744 later body",
         {"Canon", "EOS 5D", 3744, 2784, 0, 0, 0, 0x2720001},
         {.height = 2760, .width = 3684, .top = 12, .left = 52}},
        {"Canon 4832 by unique id",
         {"Canon", "EOS 500D", 4832, 3228, 0, 0, 0, 0x80000261},
         {.height = 3177, .width = 4770, .top = 51, .left = 62}},
        {"Canon 4832 other body", {"Canon", "EOS 500D", 4832, 3228}, {.height = 3202, .width = 4770, .top = 26}},
        {"Canon 5120", {"Canon", "EOS", 5120, 3465}, {.height = 3420, .width = 4916, .top = 45, .left = 142}},
        {"Canon 5344 as EOS-1D X",
         {"Canon", "EOS-1D X", 5344, 3516, 0, 0, 0, 0x80000269},
         {.height = 3414, .width = 5218, .top = 100, .left = 126}},
        {"Canon 5344 as EOS 550D",
         {"Canon", "EOS 550D", 5344, 3516, 0, 0, 0, 0x80000270},
         {.height = 3465, .width = 5202, .top = 51, .left = 142}},
        {"Canon 4480",
         {"Canon", "EOS", 4480, 3348},
         {.height = 3326, .width = 4432, .top = 10, .left = 12, .cfa = 0x49494949}},
        {"D1X", {"NIKON", "D1X", 4028, 1324}, {.width = 4024, .decoder = decode_packed}},
        {"D60", {"NIKON", "D60", 3904, 2616}, {.height = 2613, .width = 3900}},
        {"D3S", {"NIKON", "D3S", 4288, 2844}, {.width = 4284, .left = 2}},
        {"D40 prefix", {"NIKON", "D40", 3040, 2014}, {.width = 3039}},
        {"D100 with packed flags",
         {"NIKON", "D100", 3034, 2024, 0, 0, 0, 0, 12, 1},
         {.width = 3037, .raw_width = 3040}},
        {"D100 without flags", {"NIKON", "D100", 3037, 2024}, {.width = 3037, .raw_width = 3037}},
        {"D200", {"NIKON", "D200", 3904, 2616}, {.width = 3900, .left = 1, .cfa = 0x94949494}},
        {"D2X 3264 wide", {"NIKON", "D2X", 3264, 2000}, {.width = 3232}},
        {"D2Xs other width", {"NIKON", "D2Xs", 4320, 2868}, {.width = 4312}},
        {"COOLPIX P7100 at ISO 400",
         {"NIKON", "COOLPIX P7100", 3720, 2800, 0, 0, 0, 0, 12, 0, 400},
         {.cfa = 0x94949494, .flags = 24, .black = 255}},
        {"COOLPIX P6000 at ISO 400",
         {"NIKON", "COOLPIX P6000", 4000, 3000, 0, 0, 0, 0, 12, 0, 400},
         {.flags = 24, .black = 0}},
        {"Nikon 1", {"NIKON", "1 V1", 3900, 2616}, {.height = 2614}},
        {"E900 by size",
         {"NIKON", "E900", 0, 0, 0, 0, 1581060},
         {.height = 963,
          .width = 1287,
          .raw_width = 1632,
          .cfa = 0x1E1E1E1E,
          .flags = 6,
          .white = 1012,
          .colors = 4,
          .bits = 10,
          .decoder = decode_packed}},
        {"E950 by size takes its colour data",
         {"NIKON", "E950", 0, 0, 0, 0, 2465792},
         {.height = 1203,
          .width = 1616,
          .raw_width = 2048,
          .cfa = 0x4B4B4B4B,
          .flags = 6,
          .white = 989,
          .colors = 4,
          .bits = 10}},
        {"E4500", {"NIKON", "E4500"}, {.height = 1708, .width = 2288, .cfa = 0xB4B4B4B4, .flags = 6, .colors = 4}},
        {"E5000 by size", {"NIKON", "E5000", 0, 0, 0, 0, 7438336}, {.height = 1924, .width = 2576, .cfa = 0xB4B4B4B4}},
        {"COOLPIX S6 by size",
         {"NIKON", "COOLPIX S6", 0, 0, 0, 0, 8998912},
         {.height = 2118, .width = 2832, .flags = 30, .white = 0xF83}},
        {"RD175",
         {"Minolta", "RD175"},
         {.height = 986, .width = 1534, .cfa = 0x61616161, .raw_data_offset = 513, .decoder = decode_minolta_rd175}},
        {"KD-400Z",
         {"Konica", "KD-400Z", 2400, 1800},
         {.height = 1712, .width = 2312, .raw_width = 2336, .white = 991, .decoder = decode_unpacked}},
        {"KD-510Z",
         {"Konica", "KD-510Z"},
         {.height = 1956,
          .width = 2607,
          .raw_width = 2624,
          .cfa = 0x61616161,
          .white = 991,
          .raw_data_offset = 14,
          .decoder = decode_unpacked}},
        {"DiMAGE A200",
         {"MINOLTA", "DiMAGE A200"},
         {.cfa = 0x49494949, .white = 0xFFF, .bits = 12, .decoder = decode_packed}},
        {"DiMAGE A2 under the merged maker name",
         {"Minolta", "DiMAGE A2"},
         {.cfa = 0xFFFFFFFF, .bits = 12, .decoder = decode_packed}},
        {"DYNAX 7D", {"MINOLTA", "DYNAX 7D"}, {.white = 0xFFF, .decoder = decode_packed}},
        {"DiMAGE G400",
         {"MINOLTA", "DiMAGE G400"},
         {.height = 1716, .width = 2304, .cfa = 0x61616161, .white = 991, .raw_data_offset = 14}},
        {"DiMAGE G500 ends in the 510 frame",
         {"MINOLTA", "DiMAGE G500"},
         {.height = 1956, .width = 2607, .raw_width = 2624, .white = 991, .raw_data_offset = 14}},
        {"DiMAGE G7 keeps the container frame",
         {"MINOLTA", "DiMAGE G7", 2600, 1960},
         {.height = 1960, .width = 2600, .cfa = 0x61616161, .white = 991, .raw_data_offset = 14}},
        {"*ist D", {"PENTAX", "*ist D", 3040, 2024}, {.decoder = decode_unpacked}},
        {"*ist DS", {"PENTAX", "*ist DS", 3040, 2024}, {.height = 2022}},
        {"Optio S at 3178560 bytes",
         {"PENTAX", "Optio S", 0, 0, 0, 0, 3178560},
         {.height = 1540, .width = 2064, .decoder = decode_eight_bit}},
        {"Optio S at other sizes",
         {"PENTAX", "Optio S", 0, 0, 0, 0, 4841984},
         {.height = 1544, .width = 2068, .raw_width = 3136, .white = 0xF7C, .decoder = decode_packed}},
        {"Optio S4 by size",
         {"PENTAX", "Optio S4", 0, 0, 0, 0, 6114240},
         {.height = 1737, .width = 2324, .raw_width = 3520, .white = 0xF7A, .decoder = decode_packed}},
        {"S85 width from the size",
         {"SAMSUNG", "S85", 0, 0, 0, 0, 16098048},
         {.height = 2448, .width = 3264, .raw_width = 3288, .decoder = decode_unpacked}},
        {"SAMSUNG 4704",
         {"SAMSUNG", "NX100", 4704, 3144},
         {.height = 3136, .width = 4688, .top = 8, .left = 8, .flags = 32}},
        {"SAMSUNG 5632 at 12 bits",
         {"SAMSUNG", "NX200", 5632, 3728, 0, 0, 0, 0, 12},
         {.height = 3694, .width = 5530, .top = 2, .left = 44, .flags = 80}},
        {"SAMSUNG 5632 at 14 bits",
         {"SAMSUNG", "NX200", 5632, 3728, 0, 0, 0, 0, 14},
         {.width = 5528, .left = 46, .flags = 0}},
        {"EX1 narrow", {"SAMSUNG", "EX1", 3680, 2800}, {.height = 2780, .width = 3674, .top = 2}},
        {"EX1 wide loses more", {"SAMSUNG", "EX1", 3720, 2800}, {.height = 2770, .width = 3668, .top = 8}},
        {"WB2000 wide loses more", {"SAMSUNG", "WB2000", 3776, 2800}, {.height = 2769, .width = 3710, .top = 8}},
        {"WB550 by size",
         {"SAMSUNG", "WB550", 0, 0, 0, 0, 24000000},
         {.height = 3000, .width = 4000, .flags = 6, .white = 991, .decoder = decode_unpacked, .model = "WB550"}},
        {"EX2F",
         {"SAMSUNG", "EX2F", 4096, 3072},
         {.height = 3045, .width = 4070, .top = 3, .cfa = 0x49494949, .decoder = decode_unpacked}},
        {"STV680",
         {"ST Micro", "STV680 VGA"},
         {.height = 484, .width = 644, .cfa = 0x16161616, .black = 16, .orientation = 2, .decoder = decode_eight_bit}},
        {"N95", {"NOKIA", "N95", 2592, 1968}, {.height = 1966, .top = 2}},
        {"F-510C small",
         {"AVT", "F-510C", 0, 0, 0, 0, 5067316},
         {.height = 1958, .width = 2588, .white = 0xFFF0, .raw_data_offset = 12, .decoder = decode_eight_bit}},
        {"F-510C large", {"AVT", "F-510C", 0, 0, 0, 0, 10134620}, {.raw_data_offset = 12, .decoder = decode_unpacked}},
        {"XCD-SX910CR large",
         {"Sony", "XCD-SX910CR", 0, 0, 0, 0, 2818048},
         {.height = 1024,
          .width = 1375,
          .raw_width = 1376,
          .cfa = 0x49494949,
          .white = 0x3FF,
          .decoder = decode_unpacked}},
        {"A782 small",
         {"Pixelink", "A782", 0, 0, 0, 0, 6624000},
         {.height = 3000, .width = 2208, .decoder = decode_eight_bit}},
        {"2010",
         {"Micron", "2010"},
         {.height = 1207,
          .width = 1608,
          .cfa = 0x16161616,
          .white = 0x3FF,
          .raw_data_offset = 3212,
          .decoder = decode_unpacked}},
    };
    // Size keys can be checked against the expected frame. S85: 16098048 / 2448 rows / 2 bytes
    // gives 3288 stored columns. F-510C: 2588 x 1958 bytes plus 12 is 5067316, and twice the
    // samples plus 12 is 10134620, hence an 8-bit and a 16-bit decoder with the same offset of 12.
    // For the packed Optio S4, raw_width counts bytes at this stage: 3520 x 1737 = 6114240.
    for (const rule_case& c : cases) {
        auto e = prepared(c.in);
        run_rules(*e);
        expect(*e, c.out, c.name);
    }
}

// These rows go through the same two calls as the first table, but many of their rules rest on a
// fixed data offset or on a frame that belongs to the model alone.
TEST(CameraRules, SecondListRulesOfBacksAndCompacts) {
    // Some worked sizes: DCS200 has 1536 x 1024 bytes after an offset of 79872, together 1652736.
    // The two C603 rows hold one and a half bytes per pixel, 640 x 480 x 1.5 = 460800 and 2848 x
    // 2134 x 1.5 = 9116448. EX-Z1050 has 2752 rows of 5632 bytes, 15499264. Hasselblad 9044 loses
    // its margin on both sides: 9044 - 2 x 40 = 8964 and 6732 - 2 x 8 = 6716.
    const rule_case cases[] = {
        {"Hasselblad 9044",
         {"Hasselblad", "H3D", 9044, 6732},
         {.height = 6716, .width = 8964, .top = 8, .left = 40, .flags = 256, .white = 0x8101, .black = 256}},
        {"Hasselblad 4090",
         {"Hasselblad", "CFV", 4090, 4096},
         {.height = 4090, .width = 4080, .top = 6, .left = 3, .cfa = 0x61616161, .model = "V96C"}},
        {"Sinar without a Photoshop header", {"Sinar", "", 2048, 2048}, {.white = 0x3FFF, .decoder = decode_unpacked}},
        {"C770UZ",
         {"OLYMPUS", "C770UZ"},
         {.height = 1718, .width = 2304, .cfa = 0x16161616, .flags = 30, .decoder = decode_packed}},
        {"E-330", {"OLYMPUS", "E-330", 3360, 2511}, {.height = 2512, .width = 3330, .bits = 12}},
        {"E-1 4100 wide", {"OLYMPUS", "E-1", 4100, 3000}, {.width = 4096, .cfa = 0}},
        {"XZ-2", {"OLYMPUS", "XZ-2", 4000, 3000}, {.flags = 24, .decoder = decode_packed}},
        {"N Digital",
         {"Contax", "N Digital"},
         {.height = 2047, .width = 3072, .cfa = 0x61616161, .raw_data_offset = 0x1A00, .decoder = decode_packed}},
        {"DSC-F828",
         {"SONY", "DSC-F828", 3360, 2460},
         {.width = 3288,
          .left = 5,
          .cfa = 0x9C9C9C9C,
          .raw_data_offset = 862144,
          .colors = 4,
          .decoder = decode_sony_srf}},
        {"DSC-V3",
         {"SONY", "DSC-V3", 3200, 2400},
         {.width = 3109, .left = 59, .raw_data_offset = 787392, .decoder = decode_sony_srf}},
        {"SONY 3984", {"SONY", "DSC-R1", 3984, 2672}, {.width = 3925}},
        {"SONY 6048", {"SONY", "SLT-A77", 6048, 4024}, {.width = 6024}},
        {"DSLR-A100 3880 wide",
         {"SONY", "DSLR-A100", 3880, 2608},
         {.height = 2607, .width = 3881, .raw_width = 3881, .cfa = 0x61616161}},
        {"DSLR-A100 other", {"SONY", "DSLR-A100", 3872, 2592}, {.width = 3872, .cfa = 0x61616161, .flags = 2}},
        {"DSLR-A350", {"SONY", "DSLR-A350", 4672, 3200}, {.height = 3196}},
        {"PIXL", {"MOTOROLA", "PIXL", 1632, 1232}, {.height = 1228, .width = 1600, .top = 4, .left = 32}},
        {"C603v small",
         {"Kodak", "C603v", 0, 0, 0, 0, 460800},
         {.height = 480, .width = 640, .cfa = 0, .decoder = decode_kodak_c603}},
        {"C603y",
         {"Kodak", "C603y", 0, 0, 0, 0, 9116448},
         {.height = 2134, .width = 2848, .cfa = 0, .decoder = decode_kodak_c603}},
        {"EasyShare offset raised",
         {"KODAK", "EasyShare Z980", 0, 0, 0, 0, 0},
         {.raw_data_offset = 0x15000, .decoder = decode_packed}},
        {"DCS460 cut",
         {"KODAK", "DCS460 N", 3072, 2048},
         {.width = 3068, .left = 2, .cfa = 0x61616161, .model = "DCS460"}},
        {"DCS460A monochrome", {"KODAK", "DCS460A", 3072, 2048}, {.width = 3068, .cfa = 0, .colors = 1}},
        {"DCS660M", {"KODAK", "DCS660M", 3072, 2048}, {.cfa = 0, .black = 214, .colors = 1}},
        {"DC40",
         {"KODAK", "40"},
         {.height = 512, .width = 768, .raw_data_offset = 1152, .decoder = decode_kodak_radc, .model = "DC40"}},
        {"DC50",
         {"Kodak", "DIGITAL SCIENCE DC50"},
         {.height = 512, .width = 768, .raw_data_offset = 0x4D00, .decoder = decode_kodak_radc, .model = "DC50"}},
        {"DC120", {"KODAK", "DC120"}, {.height = 976, .width = 848, .decoder = decode_kodak_dc120}},
        {"DCS200",
         {"Kodak", "DCS200", 0, 0, 0, 0, 1652736},
         {.height = 1024, .width = 1536, .black = 17, .raw_data_offset = 79872, .decoder = decode_eight_bit}},
        {"Fotoman",
         {"Logitech", "Fotoman Pixtura"},
         {.height = 512, .width = 768, .cfa = 0x61616161, .raw_data_offset = 3632, .decoder = decode_kodak_radc}},
        {"Rollei 1316",
         {"Rollei", "d530flex", 1316, 1034},
         {.height = 1030, .width = 1300, .top = 1, .left = 6, .cfa = 0x16161616, .decoder = decode_rollei}},
        {"PC-CAM 600",
         {"Creative", "PC-CAM 600"},
         {.height = 768, .width = 1024, .cfa = 0x49494949, .raw_data_offset = 1024, .decoder = decode_eight_bit}},
        {"QV-3*00EX by size",
         {"CASIO", "QV-3*00EX", 0, 0, 0, 0, 3217760},
         {.height = 1546, .width = 2070, .raw_width = 2080, .white = 0xF7F, .decoder = decode_eight_bit}},
        {"QV-5700",
         {"CASIO", "QV-5700"},
         {.height = 1924, .width = 2576, .raw_width = 3232, .bits = 10, .decoder = decode_packed}},
        {"EX-S20", {"CASIO", "EX-S20"}, {.height = 1208, .width = 1620, .raw_width = 2432, .orientation = 3}},
        {"EX-Z8",
         {"CASIO", "EX-Z8"},
         {.height = 2467, .width = 3281, .raw_height = 2502, .raw_width = 4992, .white = 0xFFF}},
        {"EX-Z1050 by size",
         {"CASIO", "EX-Z1050", 0, 0, 0, 0, 15499264},
         {.height = 2752, .width = 3672, .raw_width = 5632}},
        {"EX-ZR100", {"CASIO", "EX-ZR100"}, {.height = 3044, .width = 4072, .raw_width = 4096, .flags = 80}},
    };
    for (const rule_case& c : cases) {
        auto e = prepared(c.in);
        // prepared picks no decoder, so the Hasselblad rows are given the one a container reader
        // would have chosen. Their outcomes leave the decoder unset, so what the rules do with it
        // is not checked here.
        if (std::strcmp(c.in.make, "Hasselblad") == 0)
            e->raw_decoder = decode_lossless_jpeg;
        run_rules(*e);
        expect(*e, c.out, c.name);
    }
}

// Guards against integer division in the rules: most of the ratios below would collapse to 0 or 1
// if their operands were divided as integers.
TEST(CameraRules, MultipliersAndRatiosAreRealQuotients) {
    auto d1 = prepared({"NIKON", "D1", 2012, 1324});
    // The inputs equal the divisors of the rule, so 527 x 256 / 527 and 317 x 256 / 317 both come
    // out as 256. An integer quotient 256 / 527 would give 0.
    d1->camera_multipliers[0] = 527, d1->camera_multipliers[2] = 317;
    run_rules(*d1);
    EXPECT_FLOAT_EQ(d1->camera_multipliers[0], 256);
    EXPECT_FLOAT_EQ(d1->camera_multipliers[2], 256);

    auto a5 = prepared({"Canon", "PowerShot A5"});
    run_rules(*a5);
    // About 1.089; as integers it would be 1 and the correction would be lost.
    EXPECT_DOUBLE_EQ(a5->pixel_aspect, 256 / 235.0);

    // The reference channel 1 keeps its value.
    auto e900 = prepared({"NIKON", "E900", 0, 0, 0, 0, 1581060});
    run_rules(*e900);
    const float expected[4] = {1.2085f, 1, 1.0943f, 1.1103f};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(e900->scale_multipliers[c], expected[c]) << c;
    EXPECT_EQ(e900->raw_color, 0);

    // One length for each of the two DC25 frame sizes. The aspects are 968 / 747, about 1.296, and
    // 119306 / 186873, about 0.638; the factors 4.0 and 493.0 keep the divisions real.
    for (auto [length, raw_width, width, aspect] : {std::tuple{50000, 256, 249, 4.0 * 242 / (3 * 249)},
                                                    std::tuple{150000, 512, 501, 493.0 * 242 / (373 * 501)}}) {
        auto dc25 = prepared({"KODAK", "DC25"});
        // The DC25 rule looks at the length of the file, which is zero after prepared because no
        // bytes were given.
        dc25->file_length = length;
        run_rules(*dc25);
        // The data offset depends on the frame as well: 15424 + 256 + 1 = 15681 for the narrow one
        // and 15424 + 512 + 1 = 15937 for the wide one.
        expect(*dc25,
               {.height = 242,
                .width = width,
                .raw_height = 242,
                .raw_width = raw_width,
                .cfa = 0x8D8D8D8D,
                .raw_data_offset = static_cast<uint32_t>(15424 + raw_width + 1),
                .colors = 4,
                .decoder = decode_eight_bit,
                .model = "DC25"},
               "DC25");
        EXPECT_DOUBLE_EQ(dc25->pixel_aspect, aspect);
        EXPECT_FLOAT_EQ(dc25->scale_multipliers[3], 1.036f);
    }
    auto dc120 = prepared({"KODAK", "DC120"});
    // With compression 7 the rule must leave no decoder. The DC120 row of the second table, which
    // does not set it, expects decode_kodak_dc120.
    dc120->compression = 7;
    run_rules(*dc120);
    EXPECT_EQ(dc120->raw_decoder, decode_none);
    // About 1.535; the aspect is set whichever way the decoder is chosen.
    EXPECT_DOUBLE_EQ(dc120->pixel_aspect, 976 / 0.75 / 848);
}

// A masked area is four numbers: top, left, bottom and right. It has to stay inside the margins,
// since its columns are taken as dark.
TEST(CameraRules, CanonMarginsMaskTheirDarkColumns) {
    auto sx220 = prepared({"Canon", "PowerShot SX220 HS"});
    run_rules(*sx220);
    // Compared as a block with the first area, so all four numbers must match.
    const int32_t sx220_area[4] = {16, 0, 3059, 92};
    EXPECT_EQ(std::memcmp(sx220->masked_areas[0], sx220_area, sizeof sx220_area), 0);
    expect(*sx220, {.flags = 8, .zeroes_are_bad = 1, .decoder = decode_packed}, "SX220 HS");

    auto wide = prepared({"Canon", "EOS 7D", 4176, 3060});
    run_rules(*wide);
    // The area starts at the top margin of 17 and ends at the stored height of 3060. Its right end
    // of 80 lies short of the left margin of 96, so no picture column is masked.
    const int32_t wide_area[4] = {17, 0, 3060, 80};
    EXPECT_EQ(std::memcmp(wide->masked_areas[0], wide_area, sizeof wide_area), 0);
    expect(*wide, {.height = 3045, .width = 4072, .top = 17, .left = 96, .cfa = 0x49494949}, "4176");
}

// Centring splits the difference between stored and visible size and rounds each margin down to an
// even number, so that the colour pattern keeps its phase at the visible origin.
TEST(CameraRules, FujiFramesAreCentredOnEvenMargins) {
    // The ordinary row gives (2624 - 2592) / 2 = 16 and (1956 - 1944) / 2 = 6. In the odd row half
    // of 1950 - 1944 is 3, which becomes 2. Two rows leave the centred value: the 3328-wide frame
    // loses 66 columns and starts at 34, and the 4952-wide one starts at 0 although half its
    // difference is 20.
    const struct {
        const char* name;
        camera in;
        // Only the last row has two exposures.
        uint32_t image_count;
        // Nonzero for the diagonal sensor. Together with two exposures it doubles the stored
        // width, 2 x 2208 = 4416.
        int32_t layout;
        outcome out;
    } cases[] = {
        {"S2Pro",
         {"FUJIFILM", "FinePixS2Pro", 2944, 2160, 2000, 2000},
         1,
         0,
         {.height = 2144, .width = 2880, .top = 8, .left = 32, .orientation = 6, .model = "S2Pro"}},
        {"ordinary", {"FUJIFILM", "S5600", 2624, 1956, 2592, 1944}, 1, 0, {.top = 6, .left = 16, .white = 0x3E00}},
        {"odd half margins round down to even", {"FUJIFILM", "X", 2600, 1950, 2592, 1944}, 1, 0, {.top = 2, .left = 4}},
        {"2848 wide", {"FUJIFILM", "F700", 2880, 2160, 2848, 2136}, 1, 0, {.cfa = 0x16161616}},
        {"3328 wide", {"FUJIFILM", "S5200", 3360, 2500, 3328, 2464}, 1, 0, {.width = 3262, .left = 34}},
        {"4952 wide uses the 6 x 6 layout",
         {"FUJIFILM", "X-Pro1", 4992, 3296, 4952, 3296},
         1,
         0,
         {.left = 0, .cfa = 2}},
        {"two exposures on a diagonal sensor",
         {"FUJIFILM", "S5Pro", 2208, 2944, 2200, 2900},
         2,
         1,
         {.raw_width = 4416, .white = 0x3E00}},
    };
    for (const auto& c : cases) {
        auto e = prepared(c.in);
        // Set after prepared, because camera has no field for the image count or the layout.
        e->raw_image_count = c.image_count;
        e->fuji_layout = c.layout;
        run_rules(*e);
        expect(*e, c.out, c.name);
    }
}

// The block format packs a row into raw_width x 8 / 7 bytes. The rule divides the data length by
// that and takes the block decoder when the result is the number of stored rows.
TEST(CameraRules, PanasonicChoosesTheBlockDecoderByTheDataLength) {
    const uint32_t offset = 4096;
    // 3770 x 8 / 7 is 4308 after integer division, and 2487 such rows plus the offset make
    // 10718092 bytes. The parentheses matter: the row length is rounded down before it is
    // multiplied by the rows.
    const int64_t block_length = offset + int64_t{2487} * (3770 * 8 / 7);
    // 5000 extra bytes are more than one row of 4308, so the division gives 2488 rows instead of
    // 2487 and the 16-bit decoder is expected.
    for (int64_t length : {block_length, block_length + 5000}) {
        auto e = prepared({"Panasonic", "DMC-FZ28", 3770, 2487});
        e->raw_data_offset = offset;
        e->file_length = length;
        run_rules(*e);
        const bool block = length == block_length;
        // The frame and the pattern are the same for both lengths; only the decoder and its flags
        // differ.
        expect(*e,
               {.height = 2506,
                .width = 3726,
                .top = 0,
                .left = 17,
                .cfa = 0x16161616,
                .flags = block ? 0u : 4u,
                .zeroes_are_bad = 1,
                .decoder = block ? decode_panasonic : decode_unpacked},
               block ? "block" : "16-bit");
    }
    // A row with a margin table entry of its own: the pattern follows the moved origin.
    auto lx = prepared({"LEICA", "D-LUX 4", 3690, 2751});
    // The starting pattern must be set here, because the rule derives the new one from it: a left
    // margin of 3, an odd number of columns, turns 0x94949494 into 0x49494949.
    lx->cfa_pattern = 0x94949494;
    // One byte cannot hold 2751 rows, so the block decoder is ruled out and the row tests the
    // margins alone.
    lx->file_length = 1;
    run_rules(*lx);
    expect(*lx, {.height = 2748, .width = 3682, .left = 3, .cfa = 0x49494949}, "margins");
    // A zero stored width gives no row length to divide by.
    auto empty = prepared({"Panasonic", "DMC-X"});
    run_rules(*empty);
    EXPECT_EQ(empty->raw_decoder, decode_unpacked);
}

// The camera rules come in two lists, and a match in the first must not end the search. Here the
// first list changes maker and model, and the second has to see the new names, not the NIKON E3700
// that the engine started with.
TEST(CameraRules, AFileMatchingTheFirstListStillRunsTheSecond) {
    // A real file of the full size is needed, since the probe reads it as well as the size key.
    std::vector<uint8_t> bytes(4775936, 0);
    bytes[3072 + 8] = 0x03, bytes[3072 + 20] = 0x03; // the C740UZ key
    auto e = prepared({"NIKON", "E3700", 0, 0, 0, 0, 4775936}, std::move(bytes));
    // The expected pattern is this value, so the rules must take it over from the Exif field.
    e->exif_cfa_pattern = 0x94949494;
    run_rules(*e);
    // First list: the size rule and the family probe; second list: the Olympus rule on the new maker.
    expect(*e,
           {.height = 1542,
            .width = 2064,
            .cfa = 0x94949494,
            .flags = 30,
            .bits = 12,
            .make = "OLYMPUS",
            .model = "C740UZ"},
           "C740UZ");
}

// Cameras of different makers wrote files of the same size. Each block runs the rules on a file
// that has the telltale bytes and on one that lacks them, or that carries a date, and expects
// different names.
TEST(CameraRules, SizeRulesProbeTheFileToNameTheCamera) {
    {
        // The E995's file ends in a test pattern of four byte values.
        std::vector<uint8_t> bytes(4771840, 0x10);
        // The values cycle through 0x00, 0x55, 0xAA and 0xFF, 500 of each in the last 2000 bytes.
        for (int i = 0; i < 2000; ++i)
            bytes[bytes.size() - 2000 + i] = static_cast<uint8_t>((i % 4) * 0x55);
        // bytes is copied, not moved, because the block below reuses it.
        auto e995 = prepared({"NIKON", "E990", 0, 0, 0, 0, 4771840}, bytes);
        run_rules(*e995);
        expect(*e995, {.height = 1540, .width = 2064, .cfa = 0xE1E1E1E1, .colors = 4, .model = "E995"}, "E995");
        EXPECT_EQ(e995->raw_color, 1);

        // The same size without the test pattern must keep the name E990 and take other colour
        // settings.
        bytes.assign(bytes.size(), 0x10);
        auto e990 = prepared({"NIKON", "E990", 0, 0, 0, 0, 4771840}, bytes);
        run_rules(*e990);
        expect(*e990, {.cfa = 0xB4B4B4B4, .model = "E990"}, "E990");
        EXPECT_FLOAT_EQ(e990->scale_multipliers[1], 1.246f);
    }
    {
        // Zeros apart from the last 30 bytes. Those nonzero bytes are what makes the file a DiMAGE
        // Z2; the all-zero file of the same size below stays an E4300.
        std::vector<uint8_t> bytes(5869568, 0);
        std::memset(bytes.data() + bytes.size() - 30, 7, 30);
        auto z2 = prepared({"NIKON", "E4300", 0, 0, 0, 0, 5869568}, bytes);
        run_rules(*z2);
        expect(*z2, {.height = 1710, .width = 2288, .flags = 30, .make = "Minolta", .model = "DiMAGE Z2"}, "Z2");
        auto e4300 = prepared({"NIKON", "E4300", 0, 0, 0, 0, 5869568}, std::vector<uint8_t>(5869568, 0));
        run_rules(*e4300);
        expect(*e4300, {.flags = 6, .make = "NIKON", .model = "E4300"}, "E4300");
        // A date from the file means the camera wrote it, and the probe is not needed.
        auto dated = prepared({"NIKON", "E4300", 0, 0, 0, 0, 5869568}, bytes);
        // The bytes still carry the DiMAGE tail, so the maker can only stay NIKON if the date
        // keeps the probe from deciding.
        dated->timestamp = 1;
        run_rules(*dated);
        EXPECT_STREQ(dated->make, "NIKON");
    }
    {
        // A file of zeros fails the E2100 probe, so the camera is renamed E2500, with 4 colours
        // and 1204 rows. With a date set, the same bytes stay an E2100 with 1206 rows.
        auto e2100 = prepared({"NIKON", "E2100"}, std::vector<uint8_t>(20000, 0));
        run_rules(*e2100);
        expect(*e2100, {.height = 1204, .width = 1616, .cfa = 0x4B4B4B4B, .colors = 4, .model = "E2500"}, "E2500");
        auto dated = prepared({"NIKON", "E2100"}, std::vector<uint8_t>(20000, 0));
        dated->timestamp = 1;
        run_rules(*dated);
        expect(*dated, {.height = 1206, .width = 1616, .flags = 30, .model = "E2100"}, "E2100");
    }
    // Two bytes, at 3080 and 3092, tell these cameras apart: 0 and 3 mean E3200, 0 and 0 mean
    // Optio 33WR. The pair 3 and 3 is the C740UZ of the test above.
    for (auto [byte8, byte20, model, cfa, orientation] :
         {std::tuple{0x00, 0x03, "E3200", 0x49494949u, -1}, std::tuple{0x00, 0x00, "Optio 33WR", 0x16161616u, 1}}) {
        // Built anew for each pair, as the vector is moved into the engine.
        std::vector<uint8_t> bytes(4775936, 0);
        bytes[3072 + 8] = static_cast<uint8_t>(byte8), bytes[3072 + 20] = static_cast<uint8_t>(byte20);
        auto e = prepared({"NIKON", "E3700", 0, 0, 0, 0, 4775936}, std::move(bytes));
        run_rules(*e);
        expect(*e, {.cfa = cfa, .orientation = orientation, .model = model}, model);
    }
}

// Both cameras share a file size, 2672 x 1968 samples at 10 bits = 6573120 bytes, so the content
// has to decide.
TEST(CameraRules, PowerShotA610FilesWithBrightMaskedBytesAreTheS2Is) {
    std::vector<uint8_t> bytes(6573120, 0);
    // A stored row is 2672 x 10 / 8 = 3340 bytes, so this byte lies near the end of the first row.
    // All other bytes are zero, and one bright byte is enough to rename the camera.
    bytes[3284] = 200;
    auto e = prepared({"Canon", "PowerShot A610", 0, 0, 0, 0, 6573120}, std::move(bytes));
    run_rules(*e);
    expect(*e,
           {.height = 1960,
            .width = 2616,
            .top = 8,
            .left = 12,
            .raw_height = 1968,
            .raw_width = 2672,
            .zeroes_are_bad = 1,
            .model = "PowerShot S2 IS"},
           "S2 IS");
}

// Covers two Kodak decisions: the C603 size shared with the KAI-0340, settled by the samples, and
// the C330, where the file size tells whether a header with a curve comes first.
TEST(CameraRules, KodakFilesByRowContentAndHeaderCurve) {
    // Rows whose greens sit on the other diagonal than the 8-bit coding's are 16-bit KAI-0340 data.
    byte_writer w;
    // Skips 3840 bytes, three rows of 640 two-byte samples, which is the data offset expected
    // below.
    w.fill(3840);
    // The first row has 100 in the odd columns and 10 in the even ones; the second has 100 in the
    // even columns and 20 in the odd ones. The equal, brighter values therefore stand on one
    // diagonal, where the rule looks for green.
    for (int c = 0; c < 640; ++c)
        w.u16(c & 1 ? 100 : 10);
    for (int c = 0; c < 640; ++c)
        w.u16(c & 1 ? 20 : 100);
    std::vector<uint8_t> bytes = w.take();
    // 614400 is 640 x 480 x 2. Less the 3840 skipped bytes it holds 477 rows of 1280 bytes, the
    // expected height.
    bytes.resize(614400, 0);
    auto kai = prepared({"Kodak", "C603v", 0, 0, 0, 0, 614400}, bytes);
    run_rules(*kai);
    expect(*kai,
           {.height = 477, .width = 640, .raw_data_offset = 3840, .decoder = decode_unpacked, .model = "KAI-0340"},
           "KAI-0340");
    EXPECT_EQ(kai->byte_order, 0x4949);

    // The longer C330 files carry a 256-entry curve at 168; the shorter ones are bare samples.
    byte_writer curve;
    // Puts the curve at its fixed position; the header before it is not used by the checks.
    curve.fill(168);
    for (int i = 0; i < 256; ++i)
        curve.u16(static_cast<uint16_t>(i * 10));
    // The real file has just 680 bytes. The frame follows from the size key, and the curve is the
    // part that is read. The key itself adds up: 2338 x 1779 + 3160 = 4162462.
    auto with_curve = prepared({"Kodak", "C330", 0, 0, 0, 0, 4162462}, curve.take());
    run_rules(*with_curve);
    expect(*with_curve,
           {.height = 1744,
            .width = 2336,
            .top = 33,
            .left = 1,
            .raw_height = 1779,
            .raw_width = 2338,
            .raw_data_offset = 3160,
            .decoder = decode_eight_bit},
           "C330 with curve");
    // Entry 255 is 255 x 10, which shows that the curve was read from the file and from the right
    // offset.
    EXPECT_EQ(with_curve->tone_curve[255], 2550);
    // 4159302 is exactly 2338 x 1779, which leaves no room for a header, so the data starts at 0.
    auto bare = prepared({"Kodak", "C330", 0, 0, 0, 0, 4159302});
    run_rules(*bare);
    EXPECT_EQ(bare->raw_data_offset, 0u);
    EXPECT_NE(bare->tone_curve[255], 255); // the gamma curve of the 8-bit coding
}

// The headers here are laid out byte by byte, since the rules seek to absolute positions. A change
// in the length of one fill moves everything after it.
TEST(CameraRules, FilesReadAtFixedOffsetsByTheirRules) {
    {
        byte_writer w(endian::big);
        // After the 6 leading bytes and 538 of fill, 640 and 480 stand at 544 and 546 as height
        // and width, so the picture is taller than wide and the rule has to swap them. The 30 at
        // 552 selects the data offset 738. The 1 in byte 5 turns the model into QuickTake 200.
        w.text("qktk").u8(0).u8(1).fill(538).u16(640).u16(480).u32(0).u16(30).fill(180);
        // Six bytes before the data offset: 738 - 6 = 732. The rule reads the orientation from
        // here once it has swapped the sides, and 3 gives orientation 6.
        w.patch_u16(732, 3);
        auto e = prepared({"Apple", "QuickTake 100"}, w.take());
        // prepared leaves little-endian order, which would read the 640 at 544 as 32770.
        e->byte_order = 0x4D4D;
        run_rules(*e);
        expect(*e,
               {.height = 480,
                .width = 640,
                .cfa = 0x61616161,
                .raw_data_offset = 738,
                .orientation = 6,
                .model = "QuickTake 200"},
               "QuickTake upright");
    }
    {
        byte_writer w(endian::big);
        // A Photoshop header holds the height at byte 14 and the width at byte 18, which is why 10
        // bytes follow the 4 of the signature.
        w.text("8BPS").fill(10).u32(3000).u32(4000).fill(100);
        auto e = prepared({"Sinar", ""}, w.take());
        // Photoshop files are big-endian, and the order must be set before the rules read the two
        // sizes.
        e->byte_order = 0x4D4D;
        run_rules(*e);
        expect(*e, {.height = 3000, .width = 4000, .cfa = 0x61616161, .white = 0x3FFF, .raw_data_offset = 68},
               "Sinar Photoshop");
    }
    {
        // Another camera wrote files of the RoverShot's size in big-endian order.
        byte_writer w(endian::big);
        // The byte-order probe starts reading at this offset, the middle of the 6291456-byte file.
        w.fill(0x300000);
        // The high byte stays at 0x01 while the low one counts up, so neighbours mostly differ by
        // 1 when read big-endian and by 256 when read little-endian. The smoother reading is taken
        // as the right one.
        for (int i = 0; i < 0x10000; ++i)
            w.u16(static_cast<uint16_t>(0x0100 + (i & 0xFF)));
        std::vector<uint8_t> bytes = w.take();
        // Zeros fill the file up to 2048 x 1536 x 2 bytes. The expected crop is 1536 - 16 = 1520
        // rows and 2048 - 28 = 2020 columns.
        bytes.resize(6291456, 0);
        auto e = prepared({"RoverShot", "3320AF", 0, 0, 0, 0, 6291456}, std::move(bytes));
        run_rules(*e);
        expect(*e, {.height = 1520, .width = 2020, .top = 16, .left = 28, .white = 0xF5C0, .make = "ISG", .model = ""},
               "ISG");
    }
}

// The model is chosen from the stored size together with the number of samples per pixel, so the
// two 2048 x 2048 rows end as different cameras.
TEST(CameraRules, LeafBacksAreNamedByTheirFrame) {
    const struct {
        const char* name;
        camera in;
        // Three samples mean three colour planes, which turns the 2048 x 2048 frame from a
        // CatchLight into a DCB2 with the Leaf decoder.
        int32_t samples;
        // The red balance of the file. For the Cantare, zero means that full colour is delivered
        // with a cfa of 0, while 1.5 keeps the mosaic pattern and makes each of the 3 planes a raw
        // image.
        float multiplier;
        // An expected value, unlike image_count in the Fuji table, where it is an input.
        uint32_t image_count;
        outcome out;
    } cases[] = {
        {"CatchLight",
         {"Leaf", "", 2048, 2048},
         1,
         0,
         1,
         {.height = 2032, .width = 2016, .top = 8, .left = 18, .cfa = 1, .white = 0x3FFF, .model = "CatchLight"}},
        {"DCB2 in three planes",
         {"Leaf", "", 2048, 2048},
         3,
         0,
         1,
         {.height = 2028, .width = 2022, .top = 10, .left = 16, .cfa = 0, .decoder = decode_leaf_hdr, .model = "DCB2"}},
        {"Cantare without balance delivers colour",
         {"Leaf", "", 3072, 2132},
         3,
         0,
         1,
         {.height = 2048, .width = 3072, .top = 6, .left = 32, .cfa = 0, .model = "Cantare"}},
        {"Cantare with balance keeps the mosaic, one raw sample per plane",
         {"Leaf", "", 2132, 3072},
         3,
         1.5f,
         3,
         {.height = 3072, .width = 2048, .top = 32, .left = 6, .cfa = 0x16161616, .model = "Cantare"}},
        {"Valeo 6",
         {"Leaf", "Valeo", 2116, 1500},
         1,
         0,
         1,
         {.height = 1440, .width = 2006, .top = 30, .left = 55, .cfa = 0x49494949, .model = "Valeo 6"}},
    };
    for (const auto& c : cases) {
        // The engine gets a small file of zeros, so a rule that looks into the data does not find
        // a JPEG frame there.
        auto e = prepared(c.in, std::vector<uint8_t>(64, 0));
        e->tiff_samples = c.samples;
        e->tile_width = e->tile_length = 0x7FFFFFFF; // a directory without tiles
        // Set after prepared, which resets the state and takes no multipliers.
        e->camera_multipliers[0] = c.multiplier;
        run_rules(*e);
        expect(*e, c.out, c.name);
        EXPECT_EQ(e->raw_image_count, c.image_count) << c.name;
    }
}

// The frame size picks the rule, but the white level comes from the JPEG header at the data
// offset, so a small stream is enough to test it.
TEST(CameraRules, LeafWhiteLevelFollowsThePrecisionOfItsJpegData) {
    for (int precision : {14, 15}) {
        test::ljpeg_settings settings;
        settings.precision = precision;
        settings.spare_byte_after_frame = true; // single-component frames carry one, as the reader expects
        // The 100 bytes in front keep the stream away from offset 0, so the rule must use
        // raw_data_offset, set to the same 100 below.
        std::vector<uint8_t> bytes(100, 0);
        // A 4 x 4 frame of equal samples. It need not match the 6668 x 4992 of the camera, because
        // the check depends on the precision alone.
        auto stream = test::encode_lossless_jpeg(std::vector<uint16_t>(16, 100), 4, 4, settings);
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        auto e = prepared({"Leaf", "Aptus 75", 6668, 4992}, bytes);
        e->raw_data_offset = 100;
        e->tiff_samples = 1;
        e->tile_width = e->tile_length = 0x7FFFFFFF;
        run_rules(*e);
        // A precision of 15 expects the lower level, 0x1FFF, and 14 expects 0x3FFF, so the level
        // does not simply grow with the number of bits.
        EXPECT_EQ(e->white_level, precision == 15 ? 0x1FFFu : 0x3FFFu);
    }
}

} // namespace
} // namespace tolvex
