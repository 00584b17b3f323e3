// Seeds for the TIFF target: DNG-, NEF-, CR2-, ORF- and SR2-like structures with their maker notes, a
// Kodak directory, Leaf packets, MRW blocks, a JPEG with an Exif segment and bare maker notes.
#include <string>

#include "fuzz/seeds/seed_registry.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::fuzz {
namespace {

using namespace test;

// Selector bits as the target reads them: maker index, entry point.
constexpr uint8_t nikon = 1, canon = 2, pentax = 3, konica = 4, olympus = 7, sony = 9, leaf = 10;
// The target takes the entry point from selector >> 5 & 3, so 0x20 gives 1 and 0x40 gives 2. These
// bits stay clear of the low four, which hold the maker index, so the two can be joined with |.
constexpr uint8_t tiff_walk = 0x00, jpeg_walk = 0x20, mrw_walk = 0x40;

// The target strips these two bytes before it builds its engine, so offsets inside body still
// count from its own first byte. The second byte picks an allocation to fail; 0 picks none, so a
// seed itself runs the undisturbed path.
std::vector<uint8_t> behind(uint8_t selector, std::vector<uint8_t> body) {
    body.insert(body.begin(), {selector, 0});
    return body;
}

tiff_ifd exif_with(const maker_note& note) {
    tiff_ifd exif;
    exif.add_reals(33434, tiff_rational, {1.0 / 125}).add_reals(33437, tiff_rational, {5.6});
    exif.add_ascii(36867, "2005:03:18 02:55:18").add(34855, tiff_short, {400});
    exif.add_reals(37377, tiff_srational, {7}).add_reals(37386, tiff_rational, {50});
    // A 2 x 2 repeat as two high-byte-first shorts, then the four cell colours. They go in as
    // single bytes, so their order is fixed here and not by the byte order of the file.
    exif.add_bytes(41730, tiff_undefined, {0, 2, 0, 2, 0, 1, 1, 2});
    return exif.add_maker_note(note);
}

std::vector<uint8_t> dng() {
    tiff_ifd raw;
    raw.add_image(64, 48, 16, 1, 7).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    raw.add(50713, tiff_short, {2, 2}).add_reals(50714, tiff_rational, {128, 129, 130, 131});
    // Rectangles are top, left, bottom, right. 2, 2, 46, 62 leaves 44 rows of 60 columns inside
    // the 64 x 48 image, and 0, 0, 2, 64 is the pair of full-width rows above them.
    raw.add(50829, tiff_long, {2, 2, 46, 62}).add(50830, tiff_long, {0, 0, 2, 64});
    raw.add_reals(50718, tiff_rational, {1, 1}).add(50717, tiff_short, {4095});
    // Tiles of 32 x 48 cover the 64 x 48 image as two columns and one row, hence two data blocks.
    // A change of image or tile size has to change their number too.
    raw.add_tiles(32, 48, {std::vector<uint8_t>(40, 7), std::vector<uint8_t>(40, 9)});
    tiff_ifd ifd0;
    ifd0.add_image(8, 6, 8, 3, 1, 2).add_ascii(271, "Canon").add_ascii(272, "Canon EOS 350D DIGITAL");
    ifd0.add_dng_version().add(50710, tiff_byte, {0, 1, 2});
    ifd0.add_dng_matrix(50721, {0.6, -0.1, -0.05, -0.5, 1.3, 0.2, -0.1, 0.2, 0.6});
    ifd0.add_dng_matrix(50722, {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.7});
    ifd0.add_dng_matrix(50723, {1, 0, 0, 0, 1, 0, 0, 0, 1}).add_reals(50727, tiff_rational, {1, 1, 1});
    ifd0.add_reals(50728, tiff_rational, {0.5, 1, 0.6}).add_reals(50729, tiff_rational, {0.3457, 0.3585});
    // 8 x 6 pixels of three 8-bit samples make the 144 bytes. The raw image hangs below this small
    // picture, so the directory choice has two candidates.
    ifd0.add_strip(std::vector<uint8_t>(144, 0x80)).add_directories(330, {raw});
    tiff_ifd exif;
    exif.add_reals(33434, tiff_rational, {0.01});
    ifd0.add_directories(34665, {exif});
    return tiff_file(ifd0);
}

std::vector<uint8_t> nef_like() {
    tiff_ifd preview;
    preview.add(0x201, tiff_long, {0}).add(0x202, tiff_long, {0});
    tiff_ifd note;
    note.add_bytes(1, tiff_undefined, {'0', '2', '1', '0'}).add(2, tiff_short, {0, 800});
    note.add_ascii(0x1D, "3001006");
    std::vector<uint8_t> balance = {'0', '2', '1', '0'};
    // resize keeps the four version characters and fills only the new bytes, giving 328 in total.
    balance.resize(4 + 324, 0x5A);
    note.add_bytes(0x97, tiff_undefined, balance).add_bytes(0xA7, tiff_undefined, {1, 2, 3, 4});
    note.add(0xC, tiff_rational, {2, 1, 1, 1}).add_directories(0x11, {preview});
    note.add_bytes(0x8C, tiff_undefined, std::vector<uint8_t>(16, 1));
    tiff_ifd thumb;
    // Only the JPEG start and end markers, with nothing between them.
    thumb.add_image(160, 120, 8, 3, 6, 6).add_strip({0xFF, 0xD8, 0xFF, 0xD9});
    tiff_ifd raw;
    raw.add_image(96, 64, 12, 1, 34713).add_strip(std::vector<uint8_t>(200, 0x11));
    tiff_ifd ifd0;
    ifd0.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D2Hs").add(274, tiff_short, {1});
    ifd0.add_directories(330, {thumb, raw}).add_directories(34665, {exif_with(nikon_maker_note(note))});
    return tiff_file(ifd0, endian::big);
}

std::vector<uint8_t> cr2_like() {
    tiff_ifd note;
    // All 582 entries are equal, so the reader gets 1024 from whichever positions it uses.
    note.add(0x4001, tiff_short, std::vector<int64_t>(582, 1024)).add_ascii(9, "Owner");
    // 0x80000170 has its top bit set; it stays positive here because the values are passed as
    // 64-bit integers.
    note.add(0x10, tiff_long, {0x80000170}).add(0xC, tiff_long, {1, 2, 3, 4});
    ljpeg_settings two;
    two.precision = 12;
    two.components = 2;
    // The chain is built from its tail, since next() is given a directory that is already filled.
    // The file then links ifd0, ifd1, ifd2, ifd3.
    tiff_ifd ifd3;
    // 16 x 8 positions with two components need 256 samples, and 500 fits the 12-bit precision.
    // This directory has no size entries of its own; the dimensions are in the JPEG stream.
    ifd3.add(259, tiff_short, {6}).add_strip(encode_lossless_jpeg(std::vector<uint16_t>(16 * 8 * 2, 500), 16, 8, two));
    ifd3.add(50752, tiff_short, {1, 8, 8});
    tiff_ifd ifd2;
    ifd2.add_image(384, 256, 8, 3, 6, 2).add_strip({0xFF, 0xD8}).next(ifd3);
    tiff_ifd ifd1;
    ifd1.add(513, tiff_long, {0}).add(514, tiff_long, {0}).next(ifd2);
    tiff_ifd ifd0;
    ifd0.add_image(1536, 1024, 8, 3, 6).add_ascii(271, "Canon").add_ascii(272, "Canon EOS 350D DIGITAL");
    ifd0.add_ascii(306, "2005:08:03 18:59:18").add_strip({0xFF, 0xD8, 0xFF, 0xD9});
    ifd0.add_directories(34665, {exif_with(headed_maker_note("", note, endian::little))}).next(ifd1);
    return tiff_file(ifd0);
}

std::vector<uint8_t> orf_like() {
    tiff_ifd processing;
    // Each matrix row sums to 256, for example 356 - 34 - 66, so equal inputs give equal outputs.
    // The negative entries need the signed type.
    processing.add(0x100, tiff_short, {400, 300}).add(0x200, tiff_sshort, {356, -34, -66, -22, 308, -30, 6, -126, 376});
    processing.add(0x600, tiff_short, {64, 64, 64, 65});
    tiff_ifd camera_settings;
    camera_settings.add(257, tiff_long, {100}).add(258, tiff_long, {20});
    tiff_ifd note;
    // The two nested directories are referred to through different field types, so both forms of
    // the reference are walked.
    note.add_directories(0x2040, {processing}, tiff_ifd_type).add_directories(0x2020, {camera_settings}, tiff_long);
    note.add(0x2010, tiff_long, {0}).add(0x1017, tiff_short, {420}).add(0x1018, tiff_short, {300});
    note.add(0x1012, tiff_short, {60, 60, 60, 61}).add(0x1011, tiff_sshort, {256, 0, 0, 0, 256, 0, 0, 0, 256});
    tiff_ifd ifd0;
    ifd0.add_image(64, 48, 12, 1, 1).add_ascii(271, "OLYMPUS IMAGING CORP.").add_strip(std::vector<uint8_t>(32));
    ifd0.add_directories(34665, {exif_with(olympus_maker_note(note))});
    // 0x4F52 takes the place of the usual 42. Written low byte first, it makes the file begin with
    // the characters IIRO.
    return tiff_file(ifd0, tiff_header{endian::little, 0x4F52});
}

std::vector<uint8_t> sr2_like() {
    tiff_ifd hidden;
    hidden.add(0x7303, tiff_short, {500, 400, 600, 700}).add(0x7313, tiff_short, {1024, 1024, 600, 700});
    // The offsets inside this block are computed for a start at 1024, so it must end up exactly
    // there in the file; tag 0x7200 below names the same position.
    std::vector<uint8_t> area = tiff_directory_bytes(hidden, endian::little, 1024, 0);
    tiff_ifd sr2_private;
    sr2_private.add(0x7200, tiff_long, {1024}).add(0x7201, tiff_long, {static_cast<int64_t>(area.size())});
    sr2_private.add(0x7221, tiff_long, {0x1234567}).add(0x7010, tiff_short, {2048, 4096, 8192, 16380});
    tiff_ifd ifd0;
    ifd0.add_image(3872, 2592, 12, 1, 32767).add_ascii(271, "SONY").add_ascii(272, "DSLR-A100");
    ifd0.add_strip(std::vector<uint8_t>(64)).add_directories(50740, {sr2_private}, tiff_byte);
    ifd0.add_directories(330, {tiff_ifd().add(256, tiff_long, {10})});
    std::vector<uint8_t> file = tiff_file(ifd0);
    // Pads the file so that the block lands at 1024. The directories before it must fit in 1024
    // bytes, because resize would cut off anything longer.
    file.resize(1024);
    file.insert(file.end(), area.begin(), area.end());
    return file;
}

std::vector<uint8_t> private_tags() {
    tiff_ifd kodak_ifd;
    kodak_ifd.add(1020, tiff_long, {2}).add(2118, tiff_long, {5200}).add_reals(2132, tiff_rational, {1, 1.1, 0.9});
    // Three groups of four, which differ only in their second entry: 0.5, 0.4, 0.3.
    kodak_ifd.add_reals(2142, tiff_rational, {1, 0.5, 0.1, 0.01, 1, 0.4, 0.1, 0.01, 1, 0.3, 0.1, 0.01});
    kodak_ifd.add(64019, tiff_short, {3000}).add(64020, tiff_short, {1999}).add(2317, tiff_short, {1, 2, 3, 4});
    kodak_ifd.add(64013, tiff_byte, {0}).add(64037, tiff_long, {300, 256, 400});
    std::string mos;
    // Appends one packet to mos: 4 bytes of mark, 4 zeros, the name padded to 40 and a 4-byte
    // length, so 52 bytes stand before the value. A name may have at most 40 characters; beyond
    // that the unsigned padding count wraps and the string constructor throws.
    auto packet = [&](const std::string& name, const std::string& value) {
        std::string p = "PKTS" + std::string(4, '\0') + name + std::string(40 - name.size(), '\0');
        uint32_t n = static_cast<uint32_t>(value.size());
        // The braces build the string from exactly four characters, zeros included. The value "1 "
        // gives 0, 0, 0, 2, high byte first.
        p += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        mos += p + value;
    };
    packet("CaptProf_number_of_planes", "1 ");
    packet("CaptProf_mosaic_pattern", "0 1 0 0 ");
    packet("NeutObj_neutrals", "1000 2000 1000 1500 ");
    packet("ShootObj_back_type", "13 ");
    packet("CaptProf_color_matrix", "1 0 0 0 1 0 0 0 1 ");
    tiff_ifd ifd0;
    ifd0.add_ascii(271, "Leaf").add_directories(33424, {kodak_ifd});
    ifd0.add_bytes(34310, tiff_undefined, std::vector<uint8_t>(mos.begin(), mos.end()));
    // After the heading line come twelve numbers, three rows of four: an identity matrix with a
    // column of zeros added.
    ifd0.add_bytes(34307, tiff_ascii, {'M', 'A', 'T', 'R', 'I', 'X', '\n', '1', ' ', '0', ' ', '0', ' ', '0', ' ', '0',
                                       ' ', '1', ' ', '0', ' ', '0', ' ',  '0', ' ', '0', ' ', '1', ' ', '0', 0});
    // The second line makes the reader get past text that is not a neutral entry.
    ifd0.add_ascii(50454, "Neutral 0.5 1 0.7\nOther line\n").add(34306, tiff_short, {4096, 2048, 1024, 512});
    ifd0.add(46275, tiff_undefined, std::vector<int64_t>(16, 0));
    ifd0.add_bytes(46274, tiff_undefined, std::vector<uint8_t>(400, 2));
    ifd0.add(280, tiff_long, {8}).add(61446, tiff_long, {1}).add(61454, tiff_short, {300, 256, 400});
    test::byte_writer hassel(endian::big);
    // The header takes 2 + 2 + 4 = 8 bytes, so the offset 8 points at the directory right behind
    // it. Its single long fits inside the entry and needs no offset.
    hassel.text("MM").u16(0).u32(8).raw(tiff_directory_bytes(tiff_ifd().add(256, tiff_long, {9}), endian::big, 0, 0));
    ifd0.add_bytes(50459, tiff_undefined, hassel.bytes());
    return tiff_file(ifd0, endian::big);
}

std::vector<uint8_t> mrw() {
    tiff_ifd inner;
    inner.add_ascii(271, "Minolta").add_ascii(272, "DiMAGE A200");
    std::vector<uint8_t> tiff = tiff_file(inner, endian::big);
    byte_writer w(endian::big);
    w.u8(0).text("MRM").u32(0);
    // The explicit length 4 keeps the leading zero, at which a plain literal would end. The block
    // size counts what follows it: 8 + 2 + 2 + 12 = 24.
    w.text(std::string("\0PRD", 4)).u32(24).text("21810002").u16(2456).u16(3272).fill(12);
    // Size 12 is one long and four shorts.
    w.text(std::string("\0WBG", 4)).u32(12).u32(0).u16(400).u16(256).u16(256).u16(500);
    w.text(std::string("\0TTW", 4)).u32(static_cast<uint32_t>(tiff.size())).raw(tiff);
    // The total is known only now, so it replaces the zero written at offset 4. It leaves out the
    // 8-byte file header: 32 for PRD, 20 for WBG and 8 plus the TIFF size for TTW.
    w.patch_u32(4, static_cast<uint32_t>(w.size() - 8));
    return w.take();
}

std::vector<uint8_t> jpeg_with_exif() {
    std::vector<uint8_t> tiff = tiff_file(tiff_ifd().add_ascii(271, "Canon").add_ascii(272, "PowerShot"));
    byte_writer w(endian::big);
    // A segment length includes its own two bytes: 2 + 1 + 2 + 2 + 10 = 17. Height comes before
    // width.
    w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC0).u16(17).u8(8).u16(480).u16(640).fill(10);
    // The 8 covers the length field, the four letters and two zeros. The length has 16 bits, so
    // the TIFF part may have at most 65527 bytes.
    w.u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(8 + tiff.size())).text("Exif", true).u8(0).raw(tiff);
    w.u8(0xFF).u8(0xDA).u16(2);
    return w.take();
}

// A file whose EXIF directory holds only the given note.
std::vector<uint8_t> with_note(const maker_note& note) {
    tiff_ifd exif;
    exif.add_maker_note(note);
    tiff_ifd ifd0;
    ifd0.add_directories(34665, {exif});
    return tiff_file(ifd0);
}

// The target sets the maker from the selector before the walk starts. Maker rules can therefore
// apply to the with_note files as well, which have no maker tag.
seed_list tiff_seeds() {
    seed_list seeds;
    seeds.push_back(behind(tiff_walk | canon, dng()));
    seeds.push_back(behind(tiff_walk | nikon, nef_like()));
    seeds.push_back(behind(tiff_walk | canon, cr2_like()));
    seeds.push_back(behind(tiff_walk | olympus, orf_like()));
    // The selector is 0x19: index 9 for the maker, and bit 4, which sets the model DSLR-A100 and
    // with it the SubIFD rules.
    seeds.push_back(behind(tiff_walk | sony | 0x10, sr2_like()));
    // Bit 7 turns the camera white balance on. It lies above the entry-point bits, so this still
    // runs the TIFF walk.
    seeds.push_back(behind(tiff_walk | leaf | 0x80, private_tags()));
    seeds.push_back(behind(mrw_walk, mrw()));
    seeds.push_back(behind(jpeg_walk, jpeg_with_exif()));
    // One note body serves the four seeds below; they differ in header, byte order and selector.
    tiff_ifd note;
    note.add(4, tiff_short, std::vector<int64_t>(30, 0x100)).add(0x29, tiff_byte, std::vector<int64_t>(200, 1));
    note.add_bytes(0xD, tiff_undefined, {0xAA, 0xAA, 1, 0xBB, 0xBB, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0});
    note.add_bytes(0xE01, tiff_undefined, std::vector<uint8_t>(80, 4)).add(0x201, tiff_short, {1, 2, 3, 4});
    // The length 6 keeps the zero inside the header and the two letters after it.
    seeds.push_back(
        behind(tiff_walk | pentax, with_note(headed_maker_note(std::string("AOC\0II", 6), note, endian::little))));
    seeds.push_back(behind(tiff_walk | nikon, with_note(nikon_maker_note(note, endian::little))));
    seeds.push_back(behind(tiff_walk | konica, with_note(headed_maker_note("KC", note, endian::big))));
    // The header is 8 letters and the number 12, low byte first, which is also the header's
    // length, so the directory follows directly. No maker is selected, which leaves the header as
    // the only sign of one.
    seeds.push_back(behind(
        tiff_walk, with_note(headed_maker_note(std::string("FUJIFILM\x0c\0\0\0", 12), note, endian::little, 0))));
    return seeds;
}

// The constructor runs during static initialisation and hands over the function under the target's
// name. Nothing else here refers to tiff_seeds, so without this object the seeds would not be
// produced.
seed_generator registered("tiff_fuzz", tiff_seeds);

} // namespace
} // namespace tolvex::fuzz
