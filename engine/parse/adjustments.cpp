// Camera knowledge applied after the container was read: the size fix-ups every raw file gets, and the
// first list of per-camera rules (Canon, Nikon, then the other makers), of which only the first fitting rule applies.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/engine.h"
#include "engine/parse/camera_tables.h"
#include "engine/parse/name_match.h"

namespace tolvex {

namespace {

// Older Canon compacts: 10-bit samples packed with a filler layout; wide frames have dead photosites.
void packed_ten_bit_tail(c_tolvex_core& e) {
    e.bits_per_sample = 10;
    e.raw_decoder = decoder_id::decode_packed;
    e.decoder_flags = 40;
    // Reads raw_width as the calling rule left it, so a rule that changes the raw width must do so
    // before this call. The A5 sets 992 first and keeps its earlier zeroes_are_bad; at 1601 and
    // above, zero samples are marked bad.
    if (e.raw_width > 1600)
        e.zeroes_are_bad = 1;
}

// Counterpart of packed_ten_bit_tail for table rows with decoder flags of their own: it leaves
// bits_per_sample as it was and marks zeroes bad at whatever width.
void packed_tail(c_tolvex_core& e, uint32_t flags) {
    e.raw_decoder = decoder_id::decode_packed;
    e.decoder_flags = flags;
    e.zeroes_are_bad = 1;
}

// Compares whole names and returns the first fitting row. The result points into the table, so the
// caller must not free it; nullptr sends apply_first_canon_rule on to its next branch.
const powershot_frame_row* find_powershot_frame(const char* model) {
    for (const powershot_frame_row& row : powershot_frame_table)
        if (text_is(model, row.model))
            return &row;
    return nullptr;
}

// Early Canon bodies whose frame width names the visible area; false for any other width.
bool apply_canon_frame_by_width(c_tolvex_core& e) {
    // The raw width alone picks the frame here, so a new body that shares one of these widths
    // would take the same crop. These cases are tried before canon_margin_table, which means a row
    // there with one of these seven widths would not be reached for a Canon file.
    switch (e.raw_width) {
    case 2144:
        e.height = 1550, e.width = 2088, e.top_margin = 8, e.left_margin = 4;
        // The G1 shares its frame size with other bodies of this width but has a four-colour
        // mosaic, so colors and cfa_pattern have to change together.
        if (text_is(e.model, "PowerShot G1")) {
            e.colors = 4;
            e.cfa_pattern = 0xB4B4B4B4;
        }
        return true;
    case 2224:
        e.height = 1448, e.width = 2176, e.top_margin = 6, e.left_margin = 48;
        return true;
    case 2376:
        e.height = 1720, e.width = 2312, e.top_margin = 6, e.left_margin = 12;
        return true;
    case 2672:
        e.height = 1960, e.width = 2616, e.top_margin = 6, e.left_margin = 12;
        return true;
    case 3152:
        e.height = 2056, e.width = 3088, e.top_margin = 12, e.left_margin = 64;
        // The frame holds for the whole width, while the colour matrix is replaced only for the
        // body with this id.
        if (e.unique_id == 0x80000170)
            e.lookup_camera_matrix("Canon", "EOS 300D");
        return true;
    case 3160:
        e.height = 2328, e.width = 3112, e.top_margin = 12, e.left_margin = 44;
        return true;
    case 3344:
        e.height = 2472, e.width = 3288, e.top_margin = 6, e.left_margin = 4;
        return true;
    default:
        return false;
    }
}

// Shared by two branches of the Nikon rule: files that already say E2500, and files that say E2100
// but fail its check. The name is rewritten so that later rules see the corrected model. Decoder
// and flags stay as apply_camera_rules set them.
void set_e2500(c_tolvex_core& e) {
    std::strcpy(e.model, "E2500");
    e.height = 1204, e.width = 1616;
    e.colors = 4;
    e.cfa_pattern = 0x4B4B4B4B;
}

bool model_is_one_of(const char* model, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (text_is(model, name))
            return true;
    return false;
}

} // namespace

// Fills in missing sizes, then trims known frames. The exact size tests work on untrimmed values,
// so this has to run before the camera rules start subtracting margins. No trimmed size meets a
// later test in this list, so at most one trim takes effect.
void c_tolvex_core::apply_size_fixups() {
    // A zero size means the container named no visible area; the full raw size stands in for it.
    // This comes first so that the comparisons below see a real number.
    if (!height)
        height = raw_height;
    if (!width)
        width = raw_width;
    if (height == 2624 && width == 3936)
        height = 2616, width = 3896;
    if (height == 3136 && width == 4864)
        height = 3124, width = 4688, cfa_pattern = 0x16161616;
    if (width == 4352 && (text_is(model, "K-r") || text_is(model, "K-x")))
        width = 4309, cfa_pattern = 0x16161616;
    // A prefix match, so longer names that start with K-5 are trimmed too. The lower bound lets
    // several raw widths end at the same 4950 columns behind a margin of 10.
    if (width >= 4960 && text_begins(model, "K-5"))
        left_margin = 10, width = 4950, cfa_pattern = 0x16161616;
    if (width == 4736 && text_is(model, "K-7"))
        height = 3122, width = 4684, cfa_pattern = 0x16161616, top_margin = 2;
    if (width == 7424 && text_is(model, "645D"))
        height = 5502, width = 7328, cfa_pattern = 0x61616161, top_margin = 29, left_margin = 48;
    if (height == 3014 && width == 4096)
        width = 4014;
}

// Sets decoder defaults by maker, then runs both rule lists. The defaults must come first, because
// the lists overwrite them for single cameras and also read them: the Fuji rule looks at
// raw_decoder, and the D100 rule looks at decoder_flags.
void c_tolvex_core::apply_camera_rules() {
    // The signature at byte 6 marks a CRW container; other Canon files start out with the lossless
    // JPEG decoder. PowerShot branches further on replace this choice with packed decoding.
    if (text_is(make, "Canon"))
        raw_decoder = std::memcmp(header_bytes + 6, "HEAPCCDR", 8) == 0 ? decoder_id::decode_canon_crw
                                                                        : decoder_id::decode_lossless_jpeg;
    if (text_is(make, "NIKON")) {
        // Fills a gap only: a decoder already chosen while the container was read is kept.
        if (raw_decoder == decoder_id::none)
            raw_decoder = decoder_id::decode_packed;
        // Coolpix rows are interlaced; without a data offset the odd field starts at half the file.
        if (model[0] == 'E')
            decoder_flags |= raw_data_offset ? 2 : 6;
    }
    if (text_is(make, "CASIO")) {
        raw_decoder = decoder_id::decode_packed;
        white_level = 0xF7F;
    }
    apply_first_rule_list();
    apply_second_rule_list();
}

// Foveon files are settled here by shape alone and return early, so the model rules below do not
// touch them.
void c_tolvex_core::apply_first_rule_list() {
    if (is_foveon) {
        // Corrects frames sampled at different densities in the two directions. A frame of 2640 by
        // 1200 has 1200 * 2 = 2400 < 2640 and gets 0.5; one that is taller than wide gets 2. Both
        // tests cannot hold for the same frame.
        if (height * 2 < width)
            pixel_aspect = 0.5;
        if (width < height)
            pixel_aspect = 2;
        cfa_pattern = 0;
        set_simple_matrix(0);
        return;
    }
    // The chain stops at the first rule that returns true, so each of these methods must return
    // false when nothing fitted. A stray true would keep the later makers from being tried.
    if (!apply_first_canon_rule() && !apply_first_nikon_rule())
        apply_first_other_rule();
}

// Returns true as soon as a branch fits, even one that changes little. Most model branches test
// the model name without the maker; the width and margin lookups require Canon, since a raw width
// alone would also match other makers' files.
bool c_tolvex_core::apply_first_canon_rule() {
    const bool canon = text_is(make, "Canon");
    // A sample depth of 15 marks the reduced-size files. They are tested before the width lookup,
    // where a raw width of 3344 would otherwise give them the frame of an unrelated body.
    if (canon && bits_per_sample == 15) {
        // Trims padding columns while the width is still the stored one. This must precede the
        // swap below, after which the compared value could sit in height.
        if (width == 3344)
            width = 3272;
        else if (width == 3872)
            width = 3866;
        if (width < height)
            std::swap(height, width);
        // These files carry no mosaic, so the pattern is cleared along with the switch of decoder.
        cfa_pattern = 0;
        raw_decoder = decoder_id::decode_canon_sraw;
    } else if (text_is(model, "PowerShot 600")) {
        height = 613, width = 854, raw_width = 896;
        pixel_aspect = 607 / 628.0;
        colors = 4;
        cfa_pattern = 0xE1E4E1E4;
        raw_decoder = decoder_id::decode_canon_600;
    } else if (text_is(model, "PowerShot A5") || text_is(model, "PowerShot A5 Zoom")) {
        height = 773, width = 960, raw_width = 992;
        pixel_aspect = 256 / 235.0;
        cfa_pattern = 0x1E4E1E4E;
        colors = 4;
        packed_ten_bit_tail(*this);
    } else if (text_is(model, "PowerShot A50")) {
        height = 968, width = 1290, raw_width = 1320;
        cfa_pattern = 0x1B4E4B1E;
        colors = 4;
        packed_ten_bit_tail(*this);
    } else if (text_is(model, "PowerShot Pro70")) {
        height = 1024, width = 1552;
        cfa_pattern = 0x1E4B4E1B;
        colors = 4;
        packed_ten_bit_tail(*this);
    } else if (const powershot_frame_row* row = find_powershot_frame(model)) {
        // The S2 IS writes files of the A610's size; only its brighter masked columns tell them apart.
        if (text_is(model, "PowerShot A610") && is_canon_s2is())
            std::strcpy(model + 10, "S2 IS");
        height = row->height, width = row->width, raw_height = row->raw_height, raw_width = row->raw_width;
        top_margin = row->top_margin, left_margin = row->left_margin;
        // A zero pattern in the row means that the table has nothing to say, and the pattern found
        // earlier stays.
        if (row->cfa_pattern)
            cfa_pattern = row->cfa_pattern;
        // Marks a strip of covered photosites next to the image: from row 16 down to height + 16,
        // and up to column 92. It uses the height just taken from the row, so it has to follow
        // that assignment.
        if (text_is(model, "PowerShot SX220 HS")) {
            masked_areas[0][0] = 16;
            masked_areas[0][2] = height + 16;
            masked_areas[0][3] = 92;
        }
        // Nonzero flags in the row select the plain packed layout with those flags; zero stands
        // for the ten-bit layout, which brings its own. Either way the raw width from the row is
        // already in place, as packed_ten_bit_tail needs.
        if (row->decoder_flags)
            packed_tail(*this, row->decoder_flags);
        else
            packed_ten_bit_tail(*this);
    } else if (text_is(model, "PowerShot Pro90 IS")) {
        width = 1896;
        colors = 4;
        cfa_pattern = 0xB4B4B4B4;
    } else if (canon && apply_canon_frame_by_width(*this)) {
    } else if (text_is(model, "EOS D2000C")) {
        cfa_pattern = 0x61616161;
        // The black level comes from entry 200 of the tone curve, so the curve has to be loaded
        // before the camera rules run.
        black_level = tone_curve[200];
    } else if (!canon || !apply_canon_margins()) {
        return false;
    }
    return true;
}

// Branch order matters: full names come before the prefixes they begin with, and names before most
// file sizes. Widths and heights are mostly reduced by a fixed amount, so running this twice on
// the same file would crop it twice.
bool c_tolvex_core::apply_first_nikon_rule() {
    if (text_is(model, "D1")) {
        // Scales the multipliers read from the file in place, red and blue by different factors,
        // and leaves green alone.
        camera_multipliers[0] *= 256 / 527.0;
        camera_multipliers[2] *= 256 / 317.0;
    } else if (text_is(model, "D1X")) {
        width -= 4;
        pixel_aspect = 0.5;
    } else if (model_is_one_of(model, {"D40X", "D60", "D80", "D3000"})) {
        height -= 3;
        width -= 4;
    } else if (model_is_one_of(model, {"D3", "D3S", "D700"})) {
        width -= 4;
        left_margin = 2;
    } else if (text_is(model, "D3100")) {
        width -= 28;
        left_margin = 6;
    } else if (model_is_one_of(model, {"D5000", "D90"})) {
        width -= 42;
    } else if (model_is_one_of(model, {"D5100", "D7000"})) {
        width -= 44;
    } else if (model_is_one_of(model, {"D3200", "D600", "D800"})) {
        width -= 46;
    } else if (text_is(model, "D4")) {
        width -= 52;
        left_margin = 2;
    } else if (text_begins(model, "D40") || text_begins(model, "D50") || text_begins(model, "D70")) {
        width -= 1;
    } else if (text_is(model, "D100")) {
        // Nonzero flags at this point come from the container. The raw width is derived from the
        // old width, so it must be computed first: a width of 3034 gives raw_width 3040, then
        // width 3037.
        if (decoder_flags) {
            raw_width = width + 6;
            width += 3;
        }
    } else if (text_is(model, "D200")) {
        left_margin = 1;
        width -= 4;
        cfa_pattern = 0x94949494;
    } else if (text_begins(model, "D2H")) {
        left_margin = 6;
        width -= 14;
    } else if (text_begins(model, "D2X")) {
        // Two frame sizes share this branch: the 3264-wide one loses 32 columns, other widths lose
        // 8.
        width = width == 3264 ? 3232 : width - 8;
    } else if (text_begins(model, "D300")) {
        width -= 32;
    } else if (text_is(make, "NIKON") && raw_width == 4032) {
        // Stands ahead of the COOLPIX P prefix test, so files with this raw width receive the
        // colour matrix and not the flags and pattern set there.
        lookup_camera_matrix("NIKON", "COOLPIX P7700");
    } else if (text_begins(model, "COOLPIX P")) {
        decoder_flags = 24;
        cfa_pattern = 0x94949494;
        // Character 9 is the first digit after "COOLPIX P", so this covers the models numbered
        // 7xxx, and these only from ISO 400 upwards.
        if (model[9] == '7' && iso_speed >= 400)
            black_level = 255;
    } else if (text_begins(model, "1 ")) {
        height -= 2;
    } else if (size_key == 1581060) {
        height = 963, width = 1287, raw_width = 1632;
        white_level = 1012;
        colors = 4;
        cfa_pattern = 0x1E1E1E1E;
        set_simple_matrix(3);
        // Channel 1 is the reference the others are balanced against.
        scale_multipliers[0] = 1.2085f;
        scale_multipliers[2] = 1.0943f;
        scale_multipliers[3] = 1.1103f;
        bits_per_sample = 10;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 6;
    } else if (size_key == 2465792) {
        height = 1203, width = 1616, raw_width = 2048;
        colors = 4;
        cfa_pattern = 0x4B4B4B4B;
        lookup_camera_matrix("NIKON", "E950");
        bits_per_sample = 10;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 6;
    } else if (size_key == 4771840) {
        height = 1540, width = 2064;
        colors = 4;
        cfa_pattern = 0xE1E1E1E1;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 6;
        // Files of this size come from more than one model. Without a timestamp the image data
        // decides, and the name is set before the next test, which gives the rest of the family
        // another pattern and fixed multipliers.
        if (!timestamp && is_nikon_e995())
            std::strcpy(model, "E995");
        if (!text_is(model, "E995")) {
            cfa_pattern = 0xB4B4B4B4;
            set_simple_matrix(3);
            scale_multipliers[0] = 1.196f;
            scale_multipliers[1] = 1.246f;
            scale_multipliers[2] = 1.018f;
        }
    } else if (text_is(model, "E2100")) {
        // A timestamp is enough to accept the name E2100; otherwise the data has to confirm it. A
        // file that fails is handled as an E2500, with a different height and a four-colour
        // mosaic.
        if (timestamp || is_nikon_e2100()) {
            height = 1206, width = 1616;
            decoder_flags = 30;
        } else {
            set_e2500(*this);
        }
    } else if (text_is(model, "E2500")) {
        set_e2500(*this);
    } else if (size_key == 4775936) {
        height = 1542, width = 2064;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 30;
        // Runs before the name tests below, so that they see the make and model as this call
        // leaves them.
        if (!timestamp)
            identify_3700_family();
        // Reads the number after the E: E885 gives 885 and takes this pattern, while E3700 gives
        // 3700 and does not.
        if (model[0] == 'E' && std::atoi(model + 1) < 3700)
            cfa_pattern = 0x49494949;
        if (text_is(model, "Optio 33WR")) {
            orientation = 1;
            cfa_pattern = 0x16161616;
        }
        if (make[0] == 'O') {
            // Probes two possible layouts. The first pair of offsets lies 2387968 bytes apart,
            // half of the 4775936-byte file; the second lies 3096 bytes apart, one row of 2064
            // samples at 12 bits. The stronger difference wins and sets the flags, and its sign
            // then picks the pattern.
            float i = green_difference(12, 32, 1188864, 3576832);
            float j = green_difference(12, 32, 2383920, 2387016);
            if (std::fabs(i) < std::fabs(j)) {
                decoder_flags = 24;
                i = j;
            }
            if (i < 0)
                cfa_pattern = 0x61616161;
        }
    } else if (size_key == 5869568) {
        height = 1710, width = 2288;
        cfa_pattern = 0x16161616;
        // The new make is written before decoder_flags is chosen below, so a file recognised here
        // gets 30 through its M. The branch returns true, which keeps it out of
        // apply_minolta_rule.
        if (!timestamp && is_minolta_z2()) {
            std::strcpy(make, "Minolta");
            std::strcpy(model, "DiMAGE Z2");
        }
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = make[0] == 'M' ? 30 : 6;
    } else if (text_is(model, "E4500")) {
        height = 1708, width = 2288;
        colors = 4;
        cfa_pattern = 0xB4B4B4B4;
    } else if (size_key == 7438336) {
        height = 1924, width = 2576;
        colors = 4;
        cfa_pattern = 0xB4B4B4B4;
    } else if (size_key == 8998912) {
        height = 2118, width = 2832;
        white_level = 0xF83;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 30;
    } else {
        return false;
    }
    return true;
}

// Tried last. RD175 and the two KD models stand ahead of the general Minolta test, so their own
// frames win whatever the make says. The return value tells whether a branch fitted.
bool c_tolvex_core::apply_first_other_rule() {
    if (text_is(make, "FUJIFILM")) {
        apply_fuji_rule();
    } else if (text_is(model, "RD175")) {
        height = 986, width = 1534;
        raw_data_offset = 513;
        cfa_pattern = 0x61616161;
        raw_decoder = decoder_id::decode_minolta_rd175;
    } else if (text_is(model, "KD-400Z")) {
        height = 1712, width = 2312, raw_width = 2336;
        apply_konica_tail();
    } else if (text_is(model, "KD-510Z")) {
        apply_konica_510_tail();
    } else if (text_is_any_case(make, "MINOLTA")) {
        // The make is compared without regard to case, as both spellings occur: the Z2 rule above
        // writes "Minolta".
        apply_minolta_rule();
    } else if (text_is(model, "*ist D")) {
        raw_decoder = decoder_id::decode_unpacked;
        data_error = -1;
    } else if (text_is(model, "*ist DS")) {
        height -= 2;
    } else if (text_is(model, "Optio S")) {
        // 3178560 is exactly 1540 * 2064, one byte per photosite, hence the eight-bit decoder.
        // Other sizes of this model are packed and have a slightly larger frame.
        if (size_key == 3178560) {
            height = 1540, width = 2064;
            raw_decoder = decoder_id::decode_eight_bit;
            camera_multipliers[0] *= 4;
            camera_multipliers[2] *= 4;
        } else {
            height = 1544, width = 2068, raw_width = 3136;
            raw_decoder = decoder_id::decode_packed;
            white_level = 0xF7C;
        }
    } else if (size_key == 6114240) {
        height = 1737, width = 2324, raw_width = 3520;
        raw_decoder = decoder_id::decode_packed;
        white_level = 0xF7A;
    } else if (text_is(model, "Optio 750Z")) {
        height = 2302, width = 3072;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 30;
    } else if (text_is(model, "DC-833m")) {
        height = 2448, width = 3264;
        byte_order = 0x4949;
        cfa_pattern = 0x61616161;
        raw_decoder = decoder_id::decode_unpacked;
        white_level = 0xFC00;
    } else if (text_begins(model, "S85")) {
        height = 2448, width = 3264;
        byte_order = 0x4D4D;
        raw_decoder = decoder_id::decode_unpacked;
        // The files hold two bytes per photosite, so the row length follows from the size:
        // 16058880 / 2448 / 2 = 3280. The height must be set before this division.
        raw_width = static_cast<uint16_t>(size_key / height / 2);
    } else if (text_is(make, "SAMSUNG") && raw_width == 4704) {
        height -= 8, width -= 16;
        top_margin = 8, left_margin = 8;
        decoder_flags = 32;
    } else if (text_is(make, "SAMSUNG") && raw_width == 5632) {
        byte_order = 0x4949;
        height = 3694;
        top_margin = 2;
        // Margin and width depend on the sample depth but add up to 5574: at 12 bits the margin is
        // 44 and the width 5530, at 14 bits 46 and 5528.
        left_margin = static_cast<uint16_t>(bits_per_sample + 32);
        width = static_cast<uint16_t>(5542 - bits_per_sample);
        if (bits_per_sample == 12)
            decoder_flags = 80;
    } else if (text_is(model, "EX1")) {
        byte_order = 0x4949;
        height -= 20;
        top_margin = 2;
        width -= 6;
        // Tests the width after the six columns are gone. A stored 3688 becomes 3682 and stays;
        // 3690 becomes 3684, counts as the larger frame and ends at 3638.
        if (width > 3682) {
            height -= 10;
            width -= 46;
            top_margin = 8;
        }
    } else if (text_is(model, "WB2000")) {
        byte_order = 0x4949;
        height -= 3;
        top_margin = 2;
        width -= 10;
        if (width > 3718) {
            height -= 28;
            width -= 56;
            top_margin = 8;
        }
    } else if (size_key == 20487168 || size_key == 24000000) {
        // Both sizes are width * height * 2, for example 3648 * 2808 * 2 = 20487168, so the size
        // names the frame exactly.
        if (size_key == 20487168)
            height = 2808, width = 3648;
        else
            height = 3000, width = 4000;
        std::strcpy(model, "WB550");
        byte_order = 0x4D4D;
        raw_decoder = decoder_id::decode_unpacked;
        decoder_flags = 6;
        white_level = 991;
    } else if (text_is(model, "EX2F")) {
        height = 3045, width = 4070, top_margin = 3;
        byte_order = 0x4949;
        cfa_pattern = 0x49494949;
        raw_decoder = decoder_id::decode_unpacked;
    } else if (text_is(model, "STV680 VGA")) {
        height = 484, width = 644;
        raw_decoder = decoder_id::decode_eight_bit;
        orientation = 2;
        cfa_pattern = 0x16161616;
        black_level = 16;
    } else if (text_is(model, "N95")) {
        top_margin = 2;
        height = static_cast<uint16_t>(raw_height - 2);
    } else if (text_is(model, "531C")) {
        height = 1200, width = 1600;
        raw_decoder = decoder_id::decode_unpacked;
        cfa_pattern = 0x49494949;
    } else if (text_is(model, "640x480")) {
        height = 480, width = 640;
        raw_decoder = decoder_id::decode_eight_bit;
        build_tone_curve(0.45, 4.5, 1, 255);
    } else if (text_is(model, "F-080C")) {
        height = 768, width = 1024;
        raw_decoder = decoder_id::decode_eight_bit;
    } else if (text_is(model, "F-145C")) {
        height = 1040, width = 1392;
        raw_decoder = decoder_id::decode_eight_bit;
    } else if (text_is(model, "F-201C")) {
        height = 1200, width = 1600;
        raw_decoder = decoder_id::decode_eight_bit;
    } else if (text_is(model, "F-510C")) {
        height = 1958, width = 2588;
        // One frame of 2588 * 1958 is 5067304 samples, so the limit of 7500000 separates one-byte
        // files from two-byte files.
        raw_decoder = size_key < 7500000 ? decoder_id::decode_eight_bit : decoder_id::decode_unpacked;
        // Finds the data by counting back from the end of the file. The shift yields the bytes per
        // sample: 5067304 >> 22 is 1 and 10134608 >> 22 is 2. Header bytes are what remains in
        // front.
        raw_data_offset = size_key - width * height * (size_key >> 22);
        white_level = 0xFFF0;
    } else if (text_is(model, "F-810C")) {
        height = 2469, width = 3272;
        raw_decoder = decoder_id::decode_unpacked;
        white_level = 0xFFF0;
    } else if (text_is(model, "XCD-SX910CR")) {
        height = 1024, width = 1375, raw_width = 1376;
        cfa_pattern = 0x49494949;
        white_level = 0x3FF;
        raw_decoder = size_key < 2000000 ? decoder_id::decode_eight_bit : decoder_id::decode_unpacked;
    } else if (text_is(model, "2010")) {
        height = 1207, width = 1608;
        byte_order = 0x4949;
        cfa_pattern = 0x16161616;
        raw_data_offset = 3212;
        white_level = 0x3FF;
        raw_decoder = decoder_id::decode_unpacked;
    } else if (text_is(model, "A782")) {
        height = 3000, width = 2208;
        cfa_pattern = 0x61616161;
        // The frame has 6624000 photosites, so two-byte files are over 13 million bytes and
        // one-byte files stay under the limit.
        raw_decoder = size_key < 10000000 ? decoder_id::decode_eight_bit : decoder_id::decode_unpacked;
        white_level = 0xFFC0;
    } else if (text_is(model, "3320AF")) {
        height = 1536, width = 2048, raw_width = 2048;
        cfa_pattern = 0x61616161;
        raw_decoder = decoder_id::decode_unpacked;
        white_level = 0x3FF;
        // Files of this size in the other byte order come from another camera with its own frame.
        seek_file(0x300000);
        byte_order = guess_byte_order(0x10000);
        if (byte_order == 0x4D4D) {
            // The margins are taken off the 2048 by 1536 frame, leaving 2020 by 1520 photosites.
            height -= 16, width -= 28;
            top_margin = 16, left_margin = 28;
            white_level = 0xF5C0;
            std::strcpy(make, "ISG");
            model[0] = 0;
        }
    } else {
        return false;
    }
    return true;
}

} // namespace tolvex
