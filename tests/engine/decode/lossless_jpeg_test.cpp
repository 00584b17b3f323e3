// The lossless-JPEG header reader, the row decoder against the encoder's samples and against a
// byte-wise reference on damaged streams, and the generic decoder's placement (slices, fields, shift).
#include <gtest/gtest.h>

#include <random>

#include "engine/core/bit_readers.h"
#include "tests/engine/decoder_buffers.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

using test::engine_over_bytes;
using test::ljpeg_settings;

// Camera files put a spare byte after a one-component frame header; the decoder skips it outside DNG.
std::vector<uint8_t> encode(const std::vector<uint16_t>& samples, int line_width, int line_count, ljpeg_settings s) {
    // This overrides the caller's setting. Streams meant for a DNG engine have to call
    // test::encode_lossless_jpeg directly or they would carry the spare byte.
    s.spare_byte_after_frame = s.components == 1;
    return test::encode_lossless_jpeg(samples, line_width, line_count, s);
}

// line_count lines of line_width column positions of `per_position` samples, from a synthetic frame.
std::vector<uint16_t> stream_samples(int line_width, int line_count, int per_position, int bits, uint32_t seed = 7) {
    // The samples of one position lie next to each other, so the stream is built as a frame that
    // is per_position times as wide.
    return test::synthetic_frame(line_width * per_position, line_count, bits, seed);
}

// Decodes every line of a stream with the row decoder and returns them back to back.
std::vector<uint16_t> decode_rows(c_tolvex_core& e, ljpeg_descriptor& d) {
    // Needs a descriptor filled with info_only 0, as the row buffer and tables don't exist
    // otherwise. Lines have to be requested in order from 0 because the coded data is sequential,
    // and each is copied at once because the decoder reuses its row buffer.
    std::vector<uint16_t> out;
    size_t jwide = static_cast<size_t>(d.line_width) * static_cast<size_t>(d.components);
    for (int jrow = 0; jrow < d.line_count; ++jrow) {
        const uint16_t* rp = e.decode_ljpeg_row(jrow, d);
        out.insert(out.end(), rp, rp + jwide);
    }
    return out;
}

TEST(ReadLjpegHeader, FillsTheGeometryInBothModes) {
    ljpeg_settings s;
    s.precision = 14;
    s.components = 2;
    s.predictor = 6;
    s.point_transform = 2;
    s.restart_interval = 5 * 3;
    auto bytes = encode(stream_samples(5, 4, 2, 12), 5, 4, s);
    // With info_only set the reader reports the geometry but builds no tables or row buffer and
    // leaves jpeg_stuffing off; the full mode prepares for entropy decoding.
    for (int info_only : {1, 0}) {
        auto e = engine_over_bytes(bytes);
        ljpeg_descriptor d;
        ASSERT_EQ(e->read_ljpeg_header(d, info_only), 1);
        // The reported precision is already reduced by the point transform: 14 - 2 = 12.
        EXPECT_EQ(d.precision, 12);
        EXPECT_EQ(d.line_count, 4);
        EXPECT_EQ(d.line_width, 5);
        EXPECT_EQ(d.components, 2);
        EXPECT_EQ(d.subsampling, 0);
        EXPECT_EQ(d.predictor, 6);
        // The interval counts column positions, not lines: three lines of five.
        EXPECT_EQ(d.restart_interval, 15);
        EXPECT_EQ(e->jpeg_stuffing, info_only ? 0 : 1);
        EXPECT_EQ(d.tables[0] != nullptr, !info_only);
        EXPECT_EQ(d.row_buffer != nullptr, !info_only);
    }
}

// A block has two or four luma samples and two chroma samples. Subsampling is reported as the
// number of luma samples minus one, so 1 or 3, and components as the samples per block, so 4 or 6.
TEST(ReadLjpegHeader, ReadsCanonBlockSamplingAsSubsampling) {
    for (int v0 : {1, 2}) {
        ljpeg_settings s;
        s.components = 3;
        s.h0 = 2;
        s.v0 = v0;
        s.table_of = {0, 1, 1};
        int per_position = 2 * v0 + 2;
        auto e = engine_over_bytes(encode(stream_samples(3, 2, per_position, 12), 3, 2, s));
        ljpeg_descriptor d;
        ASSERT_EQ(e->read_ljpeg_header(d, 0), 1);
        EXPECT_EQ(d.subsampling, v0 == 1 ? 1 : 3);
        EXPECT_EQ(d.components, per_position);
        // The stream was built from three blocks per line; the header's width counts luma columns,
        // two per block.
        EXPECT_EQ(d.line_width, 6);
        // Every luma sample codes with table 0, both chroma samples with table 1.
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(d.tables[c], c <= d.subsampling ? d.owned_tables[0].get() : d.owned_tables[1].get()) << c;
    }
}

TEST(ReadLjpegHeader, RefusesWhatIsNotALosslessHeader) {
    auto valid = encode(stream_samples(4, 2, 1, 12), 4, 2, ljpeg_settings{});
    // Finds the scan header, so that one case can end the file right before it. Entropy-coded 0xFF
    // bytes are followed by a stuffed zero and can't be mistaken for it.
    size_t sos = 0;
    for (size_t i = 0; i + 1 < valid.size(); ++i)
        if (valid[i] == 0xFF && valid[i + 1] == 0xDA)
            sos = i;
    struct refusal {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Bytes 0 and 1 are the start marker, 2 and 3 the first segment's marker, 4 and 5 its length.
    // The length counts its own two bytes, so 1 is impossible.
    std::vector<uint8_t> no_soi = valid, not_a_marker = valid, short_length = valid;
    no_soi[1] = 0xD9;
    not_a_marker[2] = 0x12;
    short_length[4] = 0;
    short_length[5] = 1;
    const refusal cases[] = {
        {"second byte not 0xD8", no_soi},
        {"non-marker where a marker is due", not_a_marker},
        {"length field below 2", short_length},
        {"end of file before the scan header",
         std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(sos))},
        {"empty file", {}},
    };
    for (const refusal& r : cases) {
        auto e = engine_over_bytes(r.bytes);
        ljpeg_descriptor d;
        EXPECT_EQ(e->read_ljpeg_header(d, 0), 0) << r.what;
        // A refused header must not leave the bit reader in the mode that treats 0xFF bytes
        // specially.
        EXPECT_EQ(e->jpeg_stuffing, 0) << r.what;
    }
    // The first byte is not examined.
    std::vector<uint8_t> odd_first = valid;
    odd_first[0] = 0x00;
    auto e = engine_over_bytes(odd_first);
    ljpeg_descriptor d;
    EXPECT_EQ(e->read_ljpeg_header(d, 0), 1);
}

TEST(ReadLjpegHeader, TableRulesAndTheSpareFrameByte) {
    // A DHT segment defining tables 0x00 and 0x10 builds only table 0; with only table 0, every
    // component uses it.
    ljpeg_settings s;
    s.components = 3;
    s.table_of = {0, 0, 0};
    // The high half of the identifier 0x10 is the table class and the low half its number. The
    // entry has to be passed over without replacing table 0 or ending the header.
    s.extra_dht_entries = {{0x10, test::optimal_table({1, 1, 1})}};
    auto samples = stream_samples(4, 3, 3, 12);
    auto e = engine_over_bytes(encode(samples, 4, 3, s));
    ljpeg_descriptor d;
    ASSERT_EQ(e->read_ljpeg_header(d, 0), 1);
    EXPECT_NE(d.owned_tables[0], nullptr);
    for (int id = 1; id < 4; ++id)
        EXPECT_EQ(d.owned_tables[id], nullptr) << id;
    // All six table slots are filled, although the stream has three components.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(d.tables[c], d.owned_tables[0].get()) << c;
    EXPECT_EQ(decode_rows(*e, d), samples);

    // A one-component frame header followed by a spare byte: skipped in camera files, not in DNG.
    ljpeg_settings spare;
    spare.spare_byte_after_frame = true;
    auto one = stream_samples(4, 2, 1, 12);
    auto bytes = encode(one, 4, 2, spare);
    auto camera = engine_over_bytes(bytes);
    ASSERT_EQ(camera->read_ljpeg_header(d, 0), 1);
    EXPECT_EQ(decode_rows(*camera, d), one);
    auto dng = engine_over_bytes(bytes);
    // With a DNG version set the spare byte is not skipped. It then stands where a marker is due,
    // so the header is refused.
    dng->dng_version = 0x1040000;
    EXPECT_EQ(dng->read_ljpeg_header(d, 0), 0);

    // A restart interval of 0 means none; a stream without table 0 cannot be decoded.
    test::byte_writer w(test::endian::big);
    w.u16(0xFFD8).u16(0xFFDD).u16(4).u16(0);
    w.u16(0xFFC3).u16(11).u8(12).u16(1).u16(1).u8(1).u8(1).u8(0x11).u8(0).u8(0);
    w.u16(0xFFC4).u16(2 + 17 + 1).u8(1).fill(15).u8(1).u8(0);
    w.u16(0xFFDA).u16(8).u8(1).u8(1).u8(0x10).u8(1).u8(0).u8(0);
    auto t = engine_over_bytes(w.take());
    EXPECT_EQ(t->read_ljpeg_header(d, 1), 1);
    EXPECT_EQ(d.restart_interval, 0x7FFFFFFF);
    // The same bytes are read again from the start. Information mode accepted them because it
    // builds no tables; the full mode needs table 0 and refuses, even though the scan names table
    // 1.
    t->seek_file(0);
    EXPECT_EQ(t->read_ljpeg_header(d, 0), 0);
}

// restart_lines counts whole lines and is multiplied by the line width to get the header's
// interval; 0 means no restarts.
struct round_trip_case {
    int precision, components, predictor, point_transform, restart_lines, line_width, line_count;
};

TEST(DecodeLjpegRow, ReproducesTheEncodedSamples) {
    const round_trip_case cases[] = {
        {2, 1, 1, 0, 0, 9, 5},   {8, 1, 2, 0, 0, 16, 6},  {12, 2, 1, 0, 0, 31, 9}, {14, 2, 1, 0, 2, 40, 10},
        {14, 3, 3, 0, 0, 12, 7}, {16, 4, 4, 0, 0, 10, 6}, {16, 1, 5, 0, 0, 20, 8}, {12, 3, 6, 0, 0, 11, 5},
        {15, 4, 7, 0, 0, 13, 6}, {14, 1, 6, 2, 3, 17, 9}, {16, 2, 7, 4, 1, 8, 8},  {10, 4, 1, 1, 4, 5, 12},
        {16, 3, 2, 0, 2, 7, 7},
    };
    for (const round_trip_case& c : cases) {
        ljpeg_settings s;
        s.precision = c.precision;
        s.components = c.components;
        s.predictor = c.predictor;
        s.point_transform = c.point_transform;
        s.restart_interval = c.restart_lines * c.line_width;
        // Streams of two components use tables 0 and 1, and wider ones a separate table for each
        // component.
        if (c.components > 1)
            s.table_of = {0, 1, c.components > 2 ? 2 : 1, 3};
        auto samples =
            stream_samples(c.line_width, c.line_count, c.components, c.precision, c.precision * 31 + c.predictor);
        // Full-scale jumps make the largest categories (16 at 16 bits) occur too.
        samples[3] = static_cast<uint16_t>((1 << c.precision) - 1);
        samples[4] = 0;
        auto e = engine_over_bytes(encode(samples, c.line_width, c.line_count, s));
        ljpeg_descriptor d;
        ASSERT_EQ(e->read_ljpeg_header(d, 0), 1);
        // The decoder returns samples without the bits dropped by the point transform and does not
        // scale them back. With 16 bits and a transform of 4, 65535 comes back as 4095.
        for (uint16_t& v : samples)
            v = static_cast<uint16_t>(v >> c.point_transform);
        EXPECT_EQ(decode_rows(*e, d), samples) << "P " << c.precision << " predictor " << c.predictor;
        EXPECT_EQ(e->data_error, 0) << "P " << c.precision << " predictor " << c.predictor;
    }
}

// Prediction starts at 32768, so all samples but 0x1234 differ from their prediction by 32768 one
// way or the other. Both signs give the same result modulo 65536, which is why category 16 needs
// no extra bits.
TEST(DecodeLjpegRow, CategorySixteenFollowsTheDngVersion) {
    // Differences of 32768 at 16 bits: early DNG writers put 16 extra bits after the category.
    std::vector<uint16_t> samples = {0, 0x8000, 0, 0x8000, 0x1234, 0x9234};
    struct version_case {
        uint32_t dng_version;
        bool extra_bits;
    };
    for (version_case v : {version_case{0, false}, version_case{0x1010000, false}, version_case{0x1000000, true}}) {
        ljpeg_settings s;
        s.precision = 16;
        s.extra_bits_after_category16 = v.extra_bits;
        // Set by hand here instead of through encode(), which would add the spare byte to the DNG
        // streams too.
        s.spare_byte_after_frame = v.dng_version == 0;
        auto e = engine_over_bytes(test::encode_lossless_jpeg(samples, 6, 1, s));
        e->dng_version = v.dng_version;
        ljpeg_descriptor d;
        ASSERT_EQ(e->read_ljpeg_header(d, 0), 1);
        EXPECT_EQ(decode_rows(*e, d), samples) << std::hex << v.dng_version;
    }
}

TEST(DecodeLjpegRow, SignalsSamplesBeyondThePrecision) {
    // A point transform of 2 makes a 14-bit frame a 12-bit one; a stream coded without it then starts
    // from 2048 instead of 8192 and produces samples above 4095, which are kept and signalled.
    auto samples = stream_samples(8, 2, 1, 14);
    auto bytes = encode(samples, 8, 2, ljpeg_settings{});
    for (int point_transform : {0, 2}) {
        // Writes the transform into the scan header. With one component it is the tenth byte from
        // the marker: two marker bytes, two of length, the count, two for the component, the
        // predictor and one more come before it.
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
                bytes[i + 9] = static_cast<uint8_t>(point_transform);
                break;
            }
        auto e = engine_over_bytes(bytes);
        ljpeg_descriptor d;
        ASSERT_EQ(e->read_ljpeg_header(d, 0), 1);
        EXPECT_EQ(d.precision, 14 - point_transform);
        // The lower starting value carries through each prediction, so all samples are 8192 - 2048
        // = 6144 too low. 8192 becomes 2048, and 5000 wraps to 64392 in sixteen bits.
        std::vector<uint16_t> expected = samples;
        for (uint16_t& v : expected)
            v = static_cast<uint16_t>(v - (point_transform ? 6144 : 0));
        EXPECT_EQ(decode_rows(*e, d), expected);
        EXPECT_EQ(e->data_error, point_transform ? 1 : 0);
    }
}

// The row decoder exactly as the byte-wise bit reader runs it, for comparison with the fast one.
const uint16_t* reference_row(c_tolvex_core& e, int jrow, ljpeg_descriptor& d) {
    const int comps = d.components;
    const int64_t jwide = int64_t{d.line_width} * comps;
    bool restart = int64_t{jrow} * d.line_width % d.restart_interval == 0;
    if (restart) {
        // Predictions go back to half the range, 2048 for twelve bits. The mask keeps the shift
        // count within 0 to 31 whatever precision a damaged header gives.
        for (int32_t& p : d.dc_predictors)
            p = static_cast<int32_t>(1u << ((d.precision - 1) & 31));
        if (jrow) {
            // The search starts two bytes back because the bit reader may already have passed the
            // marker. A 16-bit window then slides on until it holds 0xFFD0 to 0xFFDF, or the file
            // ends and get_byte returns a negative value.
            e.seek_file(-2, io::seek_origin::current);
            uint32_t mark = 0;
            int c;
            do
                mark = (mark << 8 | static_cast<uint32_t>(c = e.get_byte())) & 0xFFFF;
            while (c >= 0 && mark >> 4 != 0xFFD);
        }
        // Resets the bit reader after the search, so that bits left over from the previous
        // interval don't run into the new one.
        e.read_bits(-1);
    }
    uint16_t* cur = d.row_buffer.get() + (jrow & 1) * jwide;
    const uint16_t* prev = d.row_buffer.get() + (~jrow & 1) * jwide;
    bool above = jrow > 0 && !restart;
    int32_t luma = 0;
    for (int64_t x = 0, i = 0; x < d.line_width; ++x)
        for (int c = 0; c < comps; ++c, ++i) {
            int len = static_cast<int>(e.read_huffman_code(d.tables[c]));
            int32_t diff;
            // Category 16 stands for -32768 without further bits, except for DNG versions below
            // 0x1010000, where sixteen bits follow and are read like those of the other
            // categories.
            if (len == 16 && (e.dng_version == 0 || e.dng_version >= 0x1010000)) {
                diff = -32768;
            } else {
                uint32_t v = e.read_bits(len);
                // A clear top bit marks a negative difference. With three bits, 101 stays 5, while
                // 010 becomes 2 - 7 = -5. Category 0 reads nothing and leaves 0.
                if (len && !(v & (1u << ((len - 1) & 31))))
                    v -= (1u << (len & 31)) - 1;
                diff = static_cast<int32_t>(v);
            }
            int32_t pred;
            // In block-sampled streams a luma sample is predicted from the luma sample decoded
            // just before it, across block borders too. Chroma, and the first sample of a line,
            // take the ordinary routes below.
            if (d.subsampling && c <= d.subsampling && (x | c))
                pred = luma;
            else if (x > 0)
                pred = cur[i - comps];
            else {
                // The first column is predicted from the first column of the line above, which
                // dc_predictors carries along. At twelve bits a first difference of 10 gives 2058,
                // and the next line starts from there.
                pred = d.dc_predictors[c];
                d.dc_predictors[c] = static_cast<int32_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(diff));
            }
            if (above && x > 0) {
                int32_t a = pred, b = prev[i], cc = prev[i - comps];
                // a is the left neighbour, b the one above and cc the one above left. For 100, 120
                // and 110, predictors 4 to 7 give 110, 105, 115 and 110. Numbers outside 1 to 7
                // predict 0.
                const int32_t p[8] = {0, a, b, cc, a + b - cc, a + ((b - cc) >> 1), b + ((a - cc) >> 1), (a + b) >> 1};
                pred = d.predictor >= 1 && d.predictor <= 7 ? p[d.predictor] : 0;
            }
            // The sum is taken unsigned and cut to sixteen bits, since samples are defined modulo
            // 65536: 0 with a difference of -32768 gives 32768.
            uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(diff));
            cur[i] = value;
            // At sixteen bits no stored value can be out of range, so the check applies to smaller
            // precisions. The value is kept even when it is signalled.
            if (d.precision >= 0 && d.precision < 16 && value >> d.precision)
                e.signal_data_error();
            if (c <= d.subsampling)
                luma = value;
        }
    return cur;
}

// Decodes lines of bytes with the row decoder and the reference side by side: values, data errors, the bit
// reader's state and the file position (a restart search starts two bytes before it) after every line
// must be those of byte-wise reading. decoded says whether the header was read.
void expect_byte_wise_lines(const std::vector<uint8_t>& bytes, uint32_t dng_version, int lines, bool& decoded) {
    auto fast = engine_over_bytes(bytes), slow = engine_over_bytes(bytes);
    fast->dng_version = slow->dng_version = dng_version;
    ljpeg_descriptor fd, sd;
    decoded = fast->read_ljpeg_header(fd, 0) != 0;
    if (!decoded)
        return;
    ASSERT_EQ(slow->read_ljpeg_header(sd, 0), 1);
    size_t jwide = static_cast<size_t>(fd.line_width) * static_cast<size_t>(fd.components);
    for (int jrow = 0; jrow < lines; ++jrow) {
        const uint16_t* f = fast->decode_ljpeg_row(jrow, fd);
        const uint16_t* r = reference_row(*slow, jrow, sd);
        SCOPED_TRACE(testing::Message() << "line " << jrow);
        ASSERT_EQ(std::vector<uint16_t>(f, f + jwide), std::vector<uint16_t>(r, r + jwide));
        ASSERT_EQ(fast->tell_file(), slow->tell_file());
        ASSERT_EQ(fast->file->at_end(), slow->file->at_end());
        ASSERT_EQ(fast->bit_count, slow->bit_count);
        ASSERT_EQ(fast->marker_flag, slow->marker_flag);
        ASSERT_EQ(fast->data_error, slow->data_error);
        if (fast->bit_count > 0) {
            uint32_t mask = fast->bit_count >= 32 ? ~0u : (1u << fast->bit_count) - 1;
            ASSERT_EQ(fast->bit_buffer & mask, slow->bit_buffer & mask);
        }
    }
}

TEST(DecodeLjpegRow, MatchesByteWiseReadingOnDamagedStreams) {
    // Whatever the bytes.
    std::mt19937 random(2024);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        ljpeg_settings s;
        s.components = 1 + trial % 4;
        s.precision = 8 + trial % 9;
        s.predictor = 1 + trial % 7;
        bool blocks = trial % 11 == 0;
        if (blocks) {
            s.components = 3;
            s.predictor = 1;
            s.h0 = 2;
            s.v0 = 1 + trial % 2;
            s.table_of = {0, 1, 1};
        }
        int per_position = s.h0 * s.v0 + s.components - 1;
        // Long lines give the reader runs of bytes free of 0xFF to read whole words from, between damage.
        int line_width = trial % 8 == 0 ? 300 : trial % 4 == 0 ? 41 : 3 + trial % 5, line_count = 8;
        s.restart_interval = trial % 3 ? line_width * (1 + trial % 3) : 0;
        auto bytes =
            encode(stream_samples(line_width, line_count, per_position, s.precision, trial), line_width, line_count, s);
        switch (trial % 5) {
        case 0: // cut short
            bytes.resize(bytes.size() * (40 + random() % 60) / 100);
            break;
        case 1: // bytes overwritten, markers and stuffing among them
            for (int n = 0; n < 4; ++n)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(n & 1 ? 0xFF : random() % 256);
            break;
        case 2: // a stray 0xFF as the very last byte
            bytes.back() = 0xFF;
            break;
        case 3: // garbage entropy data
            for (size_t i = bytes.size() / 2; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(random() % 7 == 0 ? 0xFF : random() % 256);
            break;
        default: // intact
            break;
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        bool decoded = false;
        expect_byte_wise_lines(bytes, trial % 6 == 5 ? 0x1000000 : 0, line_count + 2,
                               decoded); // category 16 then 16 bits
        if (HasFatalFailure())
            return;
        compared += decoded;
    }
    EXPECT_GT(compared, 300);
}

TEST(DecodeLjpegRow, MatchesByteWiseReadingWhereverAMarkerCutsTheData) {
    // A marker at every position of long lines: the reader reads whole words only where no 0xFF is
    // among them, and meets the marker exactly as byte-wise reading does.
    ljpeg_settings s;
    s.precision = 14;
    s.components = 2;
    s.table_of = {0, 1};
    const auto bytes = encode(stream_samples(160, 2, 2, 14), 160, 2, s);
    size_t data = 0;
    for (size_t i = 0; i + 3 < bytes.size() && !data; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            data = i + 2 + static_cast<size_t>(bytes[i + 2] << 8 | bytes[i + 3]);
    ASSERT_GT(data, 0u);
    for (size_t at = data; at + 1 < bytes.size(); ++at) {
        auto cut = bytes;
        cut[at] = 0xFF;
        cut[at + 1] = 0xD3;
        SCOPED_TRACE(testing::Message() << "marker at " << at);
        bool decoded = false;
        expect_byte_wise_lines(cut, 0, 3, decoded);
        ASSERT_TRUE(decoded);
        if (HasFatalFailure())
            return;
    }
}

using test::decoder_engine;
using test::stored_frame;

TEST(DecodeLosslessJpeg, StoresTheFrameWithAndWithoutSlices) {
    struct slice_case {
        int raw_width, raw_height, components;
        uint16_t slices[3];
    };
    // Slices hold the number of leading strips, their width and the width of the last one. Each
    // sliced case adds up to the frame: 2 * 8 + 6 = 22, 12 + 20 = 32 and 3 * 4 + 5 = 17. A first
    // entry of 0 means no slices.
    const slice_case cases[] = {
        {24, 6, 2, {0, 0, 0}},
        {22, 5, 2, {2, 8, 6}},
        {32, 7, 4, {1, 12, 20}},
        {17, 4, 1, {3, 4, 5}},
    };
    for (const slice_case& c : cases) {
        auto frame = test::synthetic_frame(c.raw_width, c.raw_height, 14, static_cast<uint32_t>(c.raw_width));
        // The stream holds one strip from top to bottom before the next one begins, so its lines
        // don't match the rows of the frame.
        auto stream = test::canon_slice_order(frame, c.raw_width, c.raw_height, c.slices);
        ljpeg_settings s;
        s.components = c.components;
        s.table_of = {0, 1, 1, 1};
        // A line of the stream has fewer positions than the frame has columns: 22 columns in two
        // components make 11.
        int line_width = c.raw_width / c.components;
        auto e = decoder_engine(encode(stream, line_width, c.raw_height, s), c.raw_width, c.raw_height);
        std::copy(c.slices, c.slices + 3, e->canon_slices);
        e->decode_lossless_jpeg();
        EXPECT_EQ(stored_frame(*e), frame) << c.raw_width;
        EXPECT_EQ(e->data_error, 0);
    }
}

TEST(DecodeLosslessJpeg, PlacesTheFirstSampleOfTheSecondStrip) {
    // Slices (2, 1728, 1904) over 2612 lines: stored sample 1728 x 2612 is row 0, column 1728. A frame
    // of that width but two rows keeps the test small while the arithmetic stays the same.
    const uint16_t slices[3] = {2, 1728, 1904};
    const int width = 2 * 1728 + 1904, rows = 2;
    auto frame = test::synthetic_frame(width, rows, 12);
    auto stream = test::canon_slice_order(frame, width, rows, slices);
    auto e = decoder_engine(encode(stream, width / 2, rows,
                                   [] {
                                       ljpeg_settings s;
                                       s.components = 2;
                                       return s;
                                   }()),
                            width, rows);
    std::copy(slices, slices + 3, e->canon_slices);
    e->decode_lossless_jpeg();
    EXPECT_EQ(stored_frame(*e), frame);
    // The first strip takes 1728 samples in each of the two rows, so stream sample 3456 opens the
    // second strip at the top of column 1728.
    EXPECT_EQ(e->raw_image[1728], stream[1728 * rows]);
}

TEST(DecodeLosslessJpeg, ShiftsThreeThousandNineHundredEightyFourColumnFramesLeft) {
    // Samples move two columns left; those of columns 0 and 1 go to the end of the row above, and
    // row 0's are dropped.
    const uint16_t slices[3] = {1, 1992, 1992};
    const int width = 3984, rows = 3;
    auto frame = test::synthetic_frame(width, rows, 12, 5);
    auto stream = test::canon_slice_order(frame, width, rows, slices);
    ljpeg_settings s;
    s.components = 2;
    auto e = decoder_engine(encode(stream, width / 2, rows, s), width, rows);
    std::copy(slices, slices + 3, e->canon_slices);
    e->decode_lossless_jpeg();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) {
            // Column 0 takes the sample of column 2, and the last two columns take columns 0 and 1
            // of the next row. The last row has no successor, so its last two samples keep the 0
            // they were allocated with.
            int from_row = c >= width - 2 ? r + 1 : r, from_col = (c + 2) % width;
            uint16_t expected = from_row < rows ? frame[static_cast<size_t>(from_row * width + from_col)] : 0;
            ASSERT_EQ(e->raw_image[static_cast<size_t>(r * width + c)], expected) << r << "," << c;
        }
}

TEST(DecodeLosslessJpeg, InterlacedFieldsAndTheToneCurve) {
    // Bit 0x01: even lines fill rows from the top, odd lines from the bottom up.
    const int width = 10, rows = 6;
    auto frame = test::synthetic_frame(width, rows, 12, 9);
    std::vector<uint16_t> stream;
    for (int jrow = 0; jrow < rows; ++jrow) {
        int row = jrow & 1 ? rows - 1 - jrow / 2 : jrow / 2;
        stream.insert(stream.end(), frame.begin() + row * width, frame.begin() + (row + 1) * width);
    }
    ljpeg_settings s;
    s.precision = 12;
    auto e = decoder_engine(encode(stream, width, rows, s), width, rows);
    e->decoder_flags = 1;
    // Any curve other than the identity shows that samples pass through it. Twelve-bit samples
    // reach at most 4095 * 3 / 2 = 6142, so the expected values don't wrap.
    for (int i = 0; i < 0x10000; ++i)
        e->tone_curve[i] = static_cast<uint16_t>(i * 3 / 2);
    e->decode_lossless_jpeg();
    for (uint16_t& v : frame)
        v = static_cast<uint16_t>(v * 3 / 2);
    EXPECT_EQ(stored_frame(*e), frame);
}

TEST(DecodeLosslessJpeg, DropsWhatLiesOutsideTheFrame) {
    // Streams larger than the frame, strips wider than it and a frame narrower than a slice: only
    // what fits is stored (the sanitizers watch the rest), nothing else is touched.
    struct outside_case {
        int raw_width, raw_height, line_width, line_count;
        uint16_t slices[3];
    };
    // Besides oversized streams these include strips wider than the frame, strips of width 0 and a
    // stream of fewer samples than its frame's buffer.
    const outside_case cases[] = {
        {8, 3, 40, 30, {0, 0, 0}}, {8, 3, 20, 30, {2, 30, 40}}, {5, 2, 9, 9, {1, 7, 9}},
        {6, 4, 12, 50, {0, 0, 0}}, {6, 4, 12, 50, {1, 0, 3}},   {6, 4, 3, 5, {4, 1, 0}},
    };
    for (const outside_case& c : cases) {
        auto stream = stream_samples(c.line_width, c.line_count, 1, 12);
        auto e =
            decoder_engine(encode(stream, c.line_width, c.line_count, ljpeg_settings{}), c.raw_width, c.raw_height);
        std::copy(c.slices, c.slices + 3, e->canon_slices);
        e->decode_lossless_jpeg();
        // Without slices the samples run on across row ends, whatever the stream's line width: a
        // line of 40 fills five rows of 8. The seven spare rows are filled as well, so 8 * 10 = 80
        // samples are compared in the first case.
        if (!c.slices[0]) {
            EXPECT_TRUE(
                std::equal(stream.begin(), stream.begin() + c.raw_width * (c.raw_height + 7), e->raw_image.get()))
                << c.raw_width;
        }
    }
    // A header that does not read stores nothing and signals nothing.
    auto e = decoder_engine({0xFF, 0xD8, 0x00}, 4, 4);
    e->decode_lossless_jpeg();
    EXPECT_EQ(stored_frame(*e), std::vector<uint16_t>(16, 0));
    EXPECT_EQ(e->data_error, 0);
}

} // namespace
} // namespace tolvex
