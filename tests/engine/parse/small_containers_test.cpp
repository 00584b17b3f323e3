// RED, Rollei, Sinar IA, SMaL and Cine headers written by the tests, read into the engine.
// Each header is built field by field, so a reader that misplaces one field fails its own case.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/container_builders.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;
using test::engine_over_bytes;

// Dates are local time; the tests pin the zone so that their expectations are exact.
class SmallContainers : public ::testing::Test {
  protected:
    // Runs before each test. tzset makes the C library pick up the new TZ value, so the epoch
    // seconds expected below hold whatever zone the machine is set to.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// A RIFF chunk: tag, size, body.
std::vector<uint8_t> riff_chunk(const char* tag, const std::vector<uint8_t>& body) {
    // The size counts the body alone, not the eight bytes of tag and size in front of it, so a
    // reader reaches the next sibling by adding it to the body's start.
    byte_writer w(endian::little);
    w.text(tag).u32(static_cast<uint32_t>(body.size())).raw(body);
    return w.take();
}

std::vector<uint8_t> riff_list(const char* tag, const std::vector<std::vector<uint8_t>>& children) {
    byte_writer body(endian::little);
    // The form type belongs to the body, so the list's size includes these four bytes: a list
    // without children has size 4. RIFF and LIST chunks are both built this way.
    body.text("AVI ");
    for (auto& child : children)
        body.raw(child);
    return riff_chunk(tag, body.take());
}

// No terminating zero is added; the chunk size is then the exact text length, 25 for the first
// date with its newline.
std::vector<uint8_t> text_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(SmallContainers, RiffDatesFromTheIditTextAndTheMakerRecord) {
    // The date sits one list down and behind an unrelated chunk, so the reader must both step over
    // JUNK by its size and descend into LIST.
    auto idit = riff_list("RIFF", {riff_chunk("JUNK", std::vector<uint8_t>(10, 1)),
                                   riff_list("LIST", {riff_chunk("IDIT", text_bytes("Mon Mar 03 10:20:30 2008\n"))})});
    auto e = engine_over_bytes(idit, 0x4D4D);
    e->read_riff();
    EXPECT_EQ(e->timestamp, 1204539630);
    EXPECT_EQ(e->byte_order, 0x4949);

    // An unknown month is month 12: December's successor, January of the next year.
    auto odd = engine_over_bytes(riff_chunk("IDIT", text_bytes("Sun Xyz 01 00:00:00 2008")));
    odd->read_riff();
    EXPECT_EQ(odd->timestamp, 1230768000); // 2009-01-01

    byte_writer record(endian::little);
    // Two records, each a number, a byte length and a value: number 5 with two bytes to be passed
    // over, then number 20 with 20 bytes, the 19 date characters and their closing zero.
    record.u16(5).u16(2).u16(0).u16(20).u16(20).text("2010:06:07 08:09:10").u8(0);
    auto maker = engine_over_bytes(riff_list("RIFF", {riff_chunk("nctg", record.take())}));
    maker->read_riff();
    EXPECT_EQ(maker->timestamp, 1275898150);

    // Self-nesting lists end at the depth bound instead of recursing without end.
    std::vector<uint8_t> deep = riff_chunk("IDIT", text_bytes("Mon Jan 01 00:00:00 2001"));
    // The innermost date is valid, so a timestamp still at 0 shows that the reader stopped before
    // reaching it.
    for (int i = 0; i < 40; ++i)
        deep = riff_list("LIST", {deep});
    auto nested = engine_over_bytes(deep);
    nested->read_riff();
    EXPECT_EQ(nested->timestamp, 0);
}

TEST_F(SmallContainers, RedTailGivesTheFrameTable) {
    byte_writer w(endian::big);
    // Width lands at byte 52 and height at byte 56; the filler then puts the frame table at 260.
    w.fill(52).u32(4096).u32(2160).fill(200);
    uint32_t table = static_cast<uint32_t>(w.size());
    // Two words precede the frame offsets, so frame n is at table + 8 + 4n: frame 1 is read from
    // 272 and gives 6000.
    w.u32(0).u32(0).u32(5000).u32(6000).u32(7000);
    // The last (length mod 512) bytes hold the tail record.
    w.align(512);
    const uint32_t tail = 100;
    // The record opens with its own length and holds the frame count at byte 24. The 28 bytes
    // written up to there are taken off the final filler, making exactly 100.
    w.u32(tail).u32(0x52454F42).u32(table).fill(12).u32(3).fill(tail - 28);
    // Guards the fixture itself: 512 + 100 = 612 bytes, and 612 mod 512 is 100. Any change to the
    // tail's fields must keep this equality.
    ASSERT_EQ(w.size() & 511, tail);
    auto e = engine_over_bytes(w.take(), 0x4949);
    e->shot_select = 1;
    e->read_red_header();
    EXPECT_EQ(e->width, 4096);
    EXPECT_EQ(e->height, 2160);
    EXPECT_EQ(e->raw_image_count, 3u);
    EXPECT_EQ(e->raw_data_offset, 6000u);
}

TEST_F(SmallContainers, RedWithoutTailWalksFramesFromTheHead) {
    byte_writer w(endian::big);
    w.u32(64).text("RED1").fill(56); // 64-byte header chunk, not a frame
    w.u32(32).text("REDV").fill(24); // frame 0 at 64
    w.u32(40).text("REDA").fill(32); // audio
    w.u32(32).text("REDV").fill(24); // frame 1 at 136
    w.u32(0xFFFFFFFF);
    // The file comes to 175 bytes, less than 512, so a tail would have to begin at byte 0, where
    // the first word is 64 and not 175.
    w.fill(3); // keeps the tail check from finding anything
    std::vector<uint8_t> bytes = w.take();
    // Big-endian 4096 and 2160, written into the filler of the first chunk so that the chunk sizes
    // stay intact. The length is given explicitly because the literal contains zero bytes.
    std::memcpy(bytes.data() + 52, "\0\0\x10\0\0\0\x08\x70", 8);
    // Shot 5 lies past both frames: the count is still 2, but no data offset is set.
    for (int shot : {0, 1, 5}) {
        auto e = engine_over_bytes(bytes);
        e->shot_select = shot;
        e->read_red_header();
        EXPECT_EQ(e->raw_image_count, 2u);
        EXPECT_EQ(e->raw_data_offset, shot == 0 ? 64u : shot == 1 ? 136u : 0u) << shot;
        EXPECT_EQ(e->width, 4096);
    }
    // A chunk claiming less than its own header ends the walk instead of looping.
    byte_writer loop(endian::big);
    loop.u32(0).text("REDV").fill(70);
    auto f = engine_over_bytes(loop.take());
    f->read_red_header();
    EXPECT_EQ(f->raw_image_count, 0u);
}

TEST_F(SmallContainers, RolleiTextHeader) {
    // Keys are padded to three characters before the equals sign. NOVALUE has no equals sign and
    // must be passed over, and the X after EOHD must not replace 1024.
    std::string text = "DSC-Image\nDAT=24.12.2003\nTIM=13:45:10\nHDR=512\nX  =1024\nY  =768\nTX =80\n"
                       "TY =60\nNOVALUE\nEOHD\nX  =9\n";
    auto e = engine_over_bytes(std::vector<uint8_t>(text.begin(), text.end()));
    e->read_rollei();
    EXPECT_EQ(e->thumbnail_offset, 512u);
    EXPECT_EQ(e->raw_width, 1024);
    EXPECT_EQ(e->raw_height, 768);
    // The raw data follows the thumbnail, which takes two bytes per pixel: 512 + 9600 = 10112.
    EXPECT_EQ(e->raw_data_offset, 512u + 80 * 60 * 2);
    EXPECT_EQ(e->timestamp, 1072273510);
    EXPECT_STREQ(e->make, "Rollei");
    EXPECT_STREQ(e->model, "d530flex");
    EXPECT_EQ(e->thumbnail_extractor, extractor_id::extract_rollei_thumbnail);

    // Without an end mark the reader stops at the end of the file, keeping what it read.
    std::string open_ended = "X  =640\n" + std::string(300, 'a');
    auto f = engine_over_bytes(std::vector<uint8_t>(open_ended.begin(), open_ended.end()));
    f->read_rollei();
    EXPECT_EQ(f->raw_width, 640);
}

TEST_F(SmallContainers, SinarIaDirectoryAndMetadata) {
    byte_writer w(endian::little);
    // The directory starts at 16 with three 16-byte entries: offset, size and a name padded with
    // zeros to eight bytes.
    w.text("PWAD").u32(3).u32(16).fill(4);
    w.u32(200).u32(0).text("META").fill(4);
    w.u32(300).u32(0).text("THUMB").fill(3);
    w.u32(400).u32(0).text("RAW0").fill(4);
    // Pads from the directory's end at 64 up to 220, as the name field starts 20 bytes into the
    // META block at 200.
    w.fill(200 + 20 - w.size());
    std::string name = "Sinar eMotion 75";
    // The name fills a fixed 64 bytes, which places the dimensions at 284. Its first word becomes
    // the make and the rest the model.
    w.text(name).fill(64 - name.size());
    w.u16(4992).u16(6668).u32(0).u16(200).u16(150);
    auto e = engine_over_bytes(w.take(), 0x4D4D);
    e->read_sinar_ia();
    EXPECT_EQ(e->meta_offset, 200u);
    EXPECT_EQ(e->thumbnail_offset, 300u);
    EXPECT_EQ(e->raw_data_offset, 400u);
    EXPECT_STREQ(e->make, "Sinar");
    EXPECT_STREQ(e->model, "eMotion 75");
    EXPECT_EQ(e->raw_width, 4992);
    EXPECT_EQ(e->raw_height, 6668);
    EXPECT_EQ(e->thumbnail_width, 200);
    EXPECT_EQ(e->thumbnail_height, 150);
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_unpacked);
    EXPECT_EQ(e->thumbnail_extractor, extractor_id::extract_ppm_thumbnail);
    EXPECT_EQ(e->white_level, 0x3FFFu);
}

TEST_F(SmallContainers, SmalVersionsChooseTheirDecoder) {
    struct row {
        int version;
        decoder_id decoder;
        uint32_t data_offset;
        const char* model;
    };
    // Version 7 shares the layout of version 9 but has no decoder, while its size, make and model
    // are still filled in.
    const row rows[] = {{6, decoder_id::decode_smal_v6, 0, "v6 640x480"},
                        {9, decoder_id::decode_smal_v9, 2048, "v9 640x480"},
                        {7, decoder_id::none, 2048, "v7 640x480"}};
    for (const row& r : rows) {
        byte_writer w(endian::little);
        w.fill(2).u8(static_cast<uint8_t>(r.version));
        if (r.version == 6)
            w.fill(5);
        // The length field is at byte 8 in version 6 and at byte 3 in the later ones, where the
        // data offset follows it.
        size_t length_at = w.size();
        w.u32(0);
        if (r.version > 6)
            w.u32(2048);
        w.u16(480).u16(640).fill(100);
        // The stored length must equal the length passed to read_smal, and it is known only once
        // everything is written.
        w.patch_u32(length_at, static_cast<uint32_t>(w.size()));
        uint32_t length = static_cast<uint32_t>(w.size());
        auto e = engine_over_bytes(w.take());
        e->read_smal(0, length);
        EXPECT_EQ(e->raw_decoder, r.decoder) << r.version;
        EXPECT_EQ(e->raw_data_offset, r.data_offset) << r.version;
        EXPECT_EQ(e->height, 480);
        EXPECT_EQ(e->raw_width, 640);
        EXPECT_STREQ(e->make, "SMaL");
        EXPECT_STREQ(e->model, r.model);

        // Here the stored length is 0 against a passed 40, so the header is refused and the make
        // stays empty.
        auto wrong = engine_over_bytes(std::vector<uint8_t>(40, 0));
        wrong->read_smal(0, 40);
        EXPECT_EQ(wrong->make[0], 0);
    }
}

TEST_F(SmallContainers, CineHeaderSetupAndImageTable) {
    auto e = engine_over_bytes(test::cine_file(3, 90, 16));
    e->shot_select = 1;
    e->read_cine();
    EXPECT_EQ(e->raw_image_count, 4u);
    EXPECT_EQ(e->timestamp, 22222);
    EXPECT_EQ(e->raw_width, 1280);
    EXPECT_EQ(e->raw_height, 800);
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_unpacked);
    EXPECT_STREQ(e->make, "CINE");
    EXPECT_STREQ(e->model, "650");
    EXPECT_EQ(e->cfa_pattern, 0x94949494u);
    EXPECT_EQ(e->orientation, 7);
    // 1.5 and 2.5 have exact binary forms, so plain equality works; the shutter's 0.002 has none
    // and needs the tolerant comparison.
    EXPECT_EQ(e->camera_multipliers[0], 1.5f);
    EXPECT_EQ(e->camera_multipliers[2], 2.5f);
    EXPECT_EQ(e->white_level, 4095u);
    EXPECT_FLOAT_EQ(e->shutter, 0.002f);
    EXPECT_EQ(e->raw_data_offset, 9008u);

    struct row {
        uint32_t sensor, rotation;
        uint32_t images;
        int orientation;
    };
    // A rotation of 630 wraps to 270 and gives orientation 4. Sensor 7 leaves no images, yet its
    // orientation is still set.
    const row rows[] = {{4, 0, 4, 2}, {3, 180, 4, 1}, {4, 270 + 360, 4, 4}, {7, 90, 0, 7}};
    for (const row& r : rows) {
        // Eight bits per sample select decode_eight_bit, where the 16-bit file above selected
        // decode_unpacked.
        auto f = engine_over_bytes(test::cine_file(r.sensor, r.rotation, 8));
        f->read_cine();
        EXPECT_EQ(f->raw_image_count, r.images) << r.sensor;
        EXPECT_EQ(f->orientation, r.orientation) << r.rotation;
        EXPECT_EQ(f->raw_decoder, decoder_id::decode_eight_bit);
    }
}

} // namespace
} // namespace tolvex
